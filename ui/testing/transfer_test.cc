// The Transfer command and the browse buttons of the real program: every outcome of a
// transfer with its message boxes in order (text, title, icon, buttons), the file written
// (compared byte for byte with what tabrel-csv writes from the same input), the HotSync install
// flag and the remembered settings; and the Open and Save As dialogs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/regional_settings.h"
#include "tests/temp_dir.h"
#include "ui/message_titles.h"
#include "ui/testing/converter_fixture.h"
#include "ui/warning_cases.h"

namespace tabrel::ui::testing {
namespace {

using tabrel::testing::FileExists;
using tabrel::testing::ReadFileBytes;
using tabrel::testing::TempDir;
using tabrel::testing::WriteFileBytes;

// Text, a decimal number and a formula in three rows of two columns. SetUp writes it as
// budget.csv, the source of every test that does not put a text of its own there.
constexpr char kCsvText[] = "\"Item\",\"Cost\"\r\n\"Rent\",\"1.5\"\r\n\"Food\",\"=2/0\"\r\n";

// One expected message box and the button that answers it.
struct Box {
    // WaitForDialog finds the box by this title alone. A question and a warnings box share
    // kQuestionTitle, so the icon, text and buttons checked afterwards tell the two apart.
    std::string title;
    std::string text;
    // Compared by content with what IconName gives for the box's icon: "error", "question",
    // "warning" or "information".
    const char* icon;
    // Compared as a whole list, so a missing, extra or reordered button fails the test.
    std::vector<std::string> buttons;
    std::string answer;
    // The box's text begins with text and goes on (the system's reason for a failure, the
    // list of warnings).
    bool textGoesOn = false;
};

// For a field left empty. A refused or failed conversion has another title, see
// ConversionErrorBox.
Box ErrorBox(const std::string& text) {
    return {kErrorTitle, text, "error", {"OK"}, "OK"};
}
// Asked for a database that would not go straight into the Install folder. The output path opens
// the text exactly as it stands in the field, upper-case letters included.
Box QuestionBox(const std::string& output, const std::string& answer) {
    return {kQuestionTitle,
            output + " output file will need manual installation. Do you want to continue?",
            "question",
            {"Yes", "No"},
            answer};
}
// Pass true for textGoesOn when the end of the text varies, as a system reason does. ExpectBoxes
// then checks the beginning and that something follows it.
Box ConversionErrorBox(const std::string& text, bool textGoesOn = false) {
    return {kConversionErrorTitle, text, "error", {"OK"}, "OK", textGoesOn};
}
// The question whether to keep a result with warnings.
Box WarningsBox(const std::string& input, const std::string& answer) {
    // The fixed text stops before the number of warnings, so the same box serves any input. Tests
    // that care about the warnings themselves look into m_texts afterwards.
    return {kQuestionTitle, input + " was converted with ", "warning", {"Yes", "No"}, answer, true};
}
Box DoneBox(const std::string& text) {
    return {kDoneTitle, text, "information", {"OK"}, "OK"};
}
// Ends a transfer to CSV, to a workbook, or to a database outside the Install folder. One into the
// Install folder ends with kHotSyncBox instead.
Box ConvertedBox(const std::string& input, const std::string& output) {
    return DoneBox(input + " converted to " + output);
}
const Box kHotSyncBox = DoneBox("Please hotsync your Pilot to complete conversion");

// Runs the real program against a temporary Palm user folder. A test calls Start, then Transfer
// with the boxes it expects, closes the dialog, and compares files and registry values. The file
// comparisons take their expected bytes from Reference, which runs the command line tool on the
// same input.
class TransferTest : public ConverterTest {
protected:
    // The base class prepares first. Then come the user's folder with empty Install and Backup
    // folders and the CSV source, so tests can name targets inside or outside Install.
    void SetUp() override {
        ConverterTest::SetUp();
        m_userPath = m_dir.File("Smith");
        m_install = m_userPath + "\\Install";
        ::CreateDirectoryA(m_userPath.c_str(), nullptr);
        ::CreateDirectoryA(m_install.c_str(), nullptr);
        ::CreateDirectoryA((m_userPath + "\\Backup").c_str(), nullptr);
        m_csv = m_dir.File("budget.csv");
        WriteFileBytes(m_csv, kCsvText);
    }

    // Starts with one user (ID id) in the given direction and fills the four fields.
    HWND Start(bool csvToPdb, const std::string& csvIn, const std::string& pdbOut,
               const std::string& pdbIn, const std::string& csvOut, const std::string& id = "3") {
        // The user and the direction go into the registry before the program starts, because the
        // start is what reads them. Changing them afterwards would not choose the direction of the
        // dialog returned here.
        AddUser(0, "Smith", m_userPath, id);
        WriteText(kSettingsKey, "Func", csvToPdb ? "1" : "0");
        HWND dialog = StartToMainDialog();
        // Start returns a value, so gtest's ASSERT macros cannot be used in it. A dialog that did
        // not come is passed on as nullptr, and each caller asserts on the result.
        if (dialog != nullptr) {
            // Both directions' fields are filled, the hidden pair too, so that a test can show
            // which pair the transfer uses. Empty arguments clear the field, including a pattern
            // that the start put there.
            SetControlText(dialog, IDC_CSV_IN, csvIn);
            SetControlText(dialog, IDC_PDB_OUT, pdbOut);
            SetControlText(dialog, IDC_PDB_IN, pdbIn);
            SetControlText(dialog, IDC_CSV_OUT, csvOut);
        }
        // Starting wrote Func only through this test: remove it, so a save shows.
        ::RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Marlowen\\Tabrel\\CSV Converter",
                             "Func");
        return dialog;
    }

    // Presses Transfer and goes through the boxes, expecting exactly these in this order.
    void Transfer(HWND dialog, const std::vector<Box>& boxes) {
        // The press has to return while the first box is still open, since the boxes are read and
        // answered in ExpectBoxes after it.
        PressButton(dialog, IDC_TRANSFER);
        ExpectBoxes(dialog, boxes);
    }

    // Separate from Transfer for tests that start the command in another way, such as with Enter
    // or with two presses. A failed ASSERT in here leaves this function only: the calling test
    // goes on to its next statement.
    void ExpectBoxes(HWND dialog, const std::vector<Box>& boxes) {
        for (const Box& expected : boxes) {
            // Names the expected box in each failure below, which would otherwise not tell which
            // box of the sequence was wrong.
            SCOPED_TRACE("box \"" + expected.title + "\": " + expected.text);
            HWND box = m_program->WaitForDialog(expected.title);
            ASSERT_NE(box, nullptr)
                << "visible: " << ::testing::PrintToString(m_program->VisibleWindowTitles());
            EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog) << "owned by the main dialog";
            BoxContent content = ReadBox(box);
            // With textGoesOn the beginning must match and the text must be strictly longer, so a
            // box that lost its reason or its list of warnings fails. Otherwise the whole text
            // must match.
            if (expected.textGoesOn) {
                EXPECT_EQ(content.text.substr(0, expected.text.size()), expected.text)
                    << content.text;
                EXPECT_GT(content.text.size(), expected.text.size()) << content.text;
            } else {
                EXPECT_EQ(content.text, expected.text);
            }
            // Kept even when a check above failed, and not emptied between calls. A test that
            // reads m_texts[0] after an earlier transfer has to clear the list first.
            m_texts.push_back(content.text);
            EXPECT_STREQ(IconName(content.icon), expected.icon);
            EXPECT_EQ(content.buttons, expected.buttons);
            AnswerBox(box, expected.answer);
            // The next expected box can have the same title. Without this wait, WaitForDialog
            // could find the box that was just answered and read it a second time.
            ASSERT_TRUE(WaitForWindowGone(box));
        }
        // Also catches a box too many: after the last expected one, the main dialog must be alone
        // and enabled.
        ExpectIdle(dialog);
    }

    // Expects the command to have ended with no further box: once the program's thread has
    // answered a message, only the main dialog is shown and it takes input.
    void ExpectIdle(HWND dialog) {
        DWORD_PTR ignored = 0;
        // WM_NULL does nothing, but its answer shows that the program's thread is handling
        // messages again. If an unexpected box is open, its message loop answers as well, and the
        // list of titles below then shows it.
        ASSERT_TRUE(
            ::SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &ignored));
        EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kMainTitle});
        // A modal box disables its owner, so a dialog still disabled would mean that a box is open
        // or that the dialog was not enabled again.
        EXPECT_TRUE(::IsWindowEnabled(dialog));
    }

    // What tabrel-csv writes from input ("to-pdb" or "to-csv"), in a folder of its own under
    // the same file name.
    std::string Reference(const char* command, const std::string& input,
                          const std::string& outputName) {
        // The folder is made on the first call; later calls find it there, and the failure to
        // create it again does no harm. It then appears among the entries of m_dir, which matters
        // to a test that lists them.
        std::string folder = m_dir.File("reference");
        ::CreateDirectoryA(folder.c_str(), nullptr);
        std::string output = folder + "\\" + outputName;
        // The tool runs under the regional settings of the moment. Call this after setting the
        // separators that the comparison needs, and before setting ones that the tool refuses.
        Program tool(WindowsPath(TABREL_CSV_EXE),
                     std::string(command) + " \"" + input + "\" \"" + output + "\"");
        // EXPECT and not ASSERT, since the function returns a string. A failed run therefore marks
        // the test as failed and still returns whatever the output file holds.
        EXPECT_TRUE(tool.WaitForExit());
        EXPECT_EQ(tool.ExitCode(), 0u) << command << " " << input;
        // The bytes are returned as a copy, so a later call with the same output name can
        // overwrite the file without touching an earlier result.
        return ReadFileBytes(output);
    }

    // The value's name is "Install" followed by the user's ID: "Install3" for the ID that Start
    // uses by default, plain "Install" for an empty one.
    bool FlagWritten(const char* name, DWORD* value) {
        return ReadNumber(kHotSyncKey, name, value);
    }

    // Func stands for the remembered settings here. The check works because Start removes the Func
    // that it wrote itself; after a successful transfer in the same test it would fail, since that
    // one saves Func.
    void ExpectNothingSaved() {
        EXPECT_EQ(ReadText(kSettingsKey, "Func"), "<missing>");
        EXPECT_FALSE(KeyExists(kHotSyncKey));
    }

    std::vector<std::string> m_texts;  // of the boxes that ExpectBoxes read, in order
    TempDir m_dir;
    std::string m_userPath;
    std::string m_install;
    std::string m_csv;
};

// In each case one field of the active direction is empty and the other three are filled. The box
// must therefore name that very field, and the filled fields of the other direction must not make
// up for it.
TEST_F(TransferTest, AMissingFieldShowsItsErrorAndDoesNothingElse) {
    struct Case {
        bool csvToPdb;
        const char* csvIn;
        const char* pdbOut;
        const char* pdbIn;
        const char* csvOut;
        const char* text;
    } cases[] = {
        {true, "", "C:\\x.pdb", "C:\\in.pdb", "C:\\out.csv", "No CSV input file"},
        {true, "C:\\in.csv", "", "C:\\in.pdb", "C:\\out.csv", "No PDB output file"},
        {false, "C:\\in.csv", "C:\\x.pdb", "", "C:\\out.csv", "No PDB input file"},
        {false, "C:\\in.csv", "C:\\x.pdb", "C:\\in.pdb", "", "No CSV output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND dialog = Start(c.csvToPdb, c.csvIn, c.pdbOut, c.pdbIn, c.csvOut);
        ASSERT_NE(dialog, nullptr);
        // One error box and no question, although C:\x.pdb lies outside the Install folder: the
        // empty field is noticed first.
        Transfer(dialog, {ErrorBox(c.text)});
        CloseMainDialog(dialog);
        // Checked once the dialog is closed, so that settings written on closing would be noticed
        // too.
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, OutsideTheInstallFolderNoStopsBeforeConverting) {
    std::string target = m_dir.File("budget.pdb");
    // A field is taken with at most 511 characters, and a path that long is refused before
    // the question.
    std::string tooLong = "C:\\" + std::string(600, 'x') + ".pdb";
    struct Case {
        std::string field;
        Box box;
    } cases[] = {
        {target, QuestionBox(target, "No")},
        {tooLong, ConversionErrorBox(tooLong.substr(0, 511) +
                                     ": the path has 511 characters, more than the 259 that "
                                     "Windows programs such as this one reach: choose a "
                                     "shorter folder or file name")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.size());
        HWND dialog = Start(true, m_csv, c.field, "", "");
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {c.box});
        // Checked in both cases: neither the answer No nor the refused path may leave a database
        // at the target.
        EXPECT_FALSE(FileExists(target));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, OutsideTheInstallFolderYesConvertsAndSaves) {
    // Beside the user's folder and not in its Install folder, so the question comes first and no
    // HotSync flag may be set.
    std::string target = m_dir.File("budget.pdb");
    HWND dialog = Start(true, m_csv, target, "D:\\in.pdb", "");
    ASSERT_NE(dialog, nullptr);
    // Enter presses Transfer, the default button.
    PressKey(dialog, VK_RETURN);
    // ExpectBoxes is called directly because the key press has already started the command;
    // Transfer would press the button again.
    ExpectBoxes(dialog, {QuestionBox(target, "Yes"), ConvertedBox(m_csv, target)});
    ASSERT_TRUE(FileExists(target));
    EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", m_csv, "budget.pdb"));
    CloseMainDialog(dialog);
    EXPECT_FALSE(KeyExists(kHotSyncKey));
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "1");
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameI"), m_csv);
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameO"), target);
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameI"), "D:\\in.pdb");  // hidden fields are saved too
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameO"), "<missing>");    // empty ones are not
}

TEST_F(TransferTest, IntoTheInstallFolderSetsTheHotSyncFlag) {
    // The folder is compared without regard to case.
    std::string target = m_install + "\\budget.pdb";
    std::string shouted = target;
    // Changes the user's folder alone, so "...\Smith\Install\budget.pdb" becomes
    // "...\SMITH\Install\budget.pdb". The ending must stay in lower case:
    // TargetsNotRecognisedAsInstallFolderAsk shows that a name ending in ".PDB" brings the
    // question.
    for (size_t i = 0; i < m_userPath.size(); ++i) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char above 0x7F can have.
        shouted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouted[i])));
    }
    HWND dialog = Start(true, m_csv, shouted, "", "");
    ASSERT_NE(dialog, nullptr);
    // No question and no "converted to" box: the HotSync box is the whole dialogue for a target in
    // the Install folder.
    Transfer(dialog, {kHotSyncBox});
    // Read by the original spelling, which names the same file since Windows ignores case in file
    // names. The setting checked below keeps the spelling that was typed.
    EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", m_csv, "budget.pdb"));
    DWORD flag = 0;
    EXPECT_TRUE(FlagWritten("Install3", &flag));
    EXPECT_EQ(flag, 1u);
    CloseMainDialog(dialog);
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "1");
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameO"), shouted);
}

TEST_F(TransferTest, AnEmptyIdGivesTheFlagInstall) {
    // The last argument is the user's ID. Empty, it leaves nothing to append to the flag's name.
    HWND dialog = Start(true, m_csv, m_install + "\\b.pdb", "", "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    DWORD flag = 0;
    EXPECT_TRUE(FlagWritten("Install", &flag));
    EXPECT_EQ(flag, 1u);
    CloseMainDialog(dialog);
}

TEST_F(TransferTest, TargetsNotRecognisedAsInstallFolderAsk) {
    std::string sub = m_install + "\\sub";
    ::CreateDirectoryA(sub.c_str(), nullptr);
    // Three near misses: the extension in upper case, a name that is nothing but the extension,
    // and a folder below Install. Each must ask, convert after Yes, and leave the HotSync flag
    // unset.
    const std::string targets[] = {m_install + "\\Budget.PDB", m_install + "\\.pdb",
                                   sub + "\\b.pdb"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        HWND dialog = Start(true, m_csv, target, "", "");
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {QuestionBox(target, "Yes"), ConvertedBox(m_csv, target)});
        EXPECT_TRUE(FileExists(target));
        CloseMainDialog(dialog);
        // The whole key must be absent. This holds on each pass because no earlier pass wrote a
        // flag either.
        EXPECT_FALSE(KeyExists(kHotSyncKey));
    }
}

TEST_F(TransferTest, TheHomeFolderPatternsAskForAFileName) {
    HWND dialog = Start(true, m_csv, "", "", "");
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_HOME_FOLDER);
    std::string pattern = m_install + "\\*.pdb";
    // The button's effect is awaited, not assumed, since the press may return before the program
    // has filled the field.
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_PDB_OUT) == pattern; }));
    Transfer(dialog, {ConversionErrorBox(
                         pattern + ": \"*.pdb\" is a pattern, not a file name: choose a file name "
                                   "for the sheet database, such as budget.pdb (the Tabrel button "
                                   "beside the field opens the Save As dialog), and transfer "
                                   "again.")});
    // The other direction's source, the Backup folder's pattern.
    PressButton(dialog, IDC_DIRECTION);
    ASSERT_TRUE(WaitUntil([&] { return ControlVisible(dialog, IDC_CSV_OUT); }));
    // This field has to be filled, or the transfer would stop at "No CSV output file" before it
    // looks at the pattern in the source field.
    SetControlText(dialog, IDC_CSV_OUT, m_dir.File("out.csv"));
    PressButton(dialog, IDC_HOME_FOLDER);
    const std::string backup = m_userPath + "\\Backup\\*.pdb";
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_PDB_IN) == backup; }));
    Transfer(dialog, {ConversionErrorBox(backup + ": \"*.pdb\" is a pattern, not a file name: "
                                                  "choose the sheet database to convert",
                                         true)});
    CloseMainDialog(dialog);
    ExpectNothingSaved();
    EXPECT_FALSE(FileExists(m_dir.File("out.csv")));
}

TEST_F(TransferTest, AFailedConversionShowsItsStatusAndSavesNothing) {
    std::string missing = m_dir.File("missing.csv");
    std::string notTbRl = m_dir.File("not-a-sheet.pdb");
    // 88 bytes that can be opened and read but are no sheet database, so the failure comes from
    // the content and not from opening the file.
    WriteFileBytes(notTbRl, std::string(78, '\0') + std::string(10, 'x'));
    std::string csvOut = m_dir.File("out.csv");
    {
        SCOPED_TRACE("CSV to sheet database");
        std::string target = m_dir.File("x.pdb");
        HWND dialog = Start(true, missing, target, "", "");
        ASSERT_NE(dialog, nullptr);
        // The question comes first even though the source does not exist: the input is opened
        // after Yes.
        Transfer(dialog, {QuestionBox(target, "Yes"),
                          ConversionErrorBox(missing + ": CSV input file: can not open (", true)});
        EXPECT_FALSE(FileExists(target));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
    {
        SCOPED_TRACE("sheet database to CSV");
        // This direction writes a CSV file, so no manual-installation question comes before the
        // error.
        HWND dialog = Start(false, "", "", notTbRl, csvOut);
        ASSERT_NE(dialog, nullptr);
        // The status's text as it stands, then what to do.
        Transfer(dialog, {ConversionErrorBox(notTbRl + ": PDB input file: not a TbRl file\n\n"
                                                       "Choose a sheet database of Tabrel, such as "
                                                       "one of the Palm user's Backup folder, and "
                                                       "transfer again.")});
        EXPECT_FALSE(FileExists(csvOut));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

// The status text as it stands, with the system's reason, and then what to do: here, the Palm
// user has no Install folder yet.
TEST_F(TransferTest, AMissingInstallFolderIsNamedWithWhatToDo) {
    // RemoveDirectoryA removes empty folders only. It works here because SetUp leaves Install
    // empty and nothing has been written into it yet.
    ASSERT_TRUE(::RemoveDirectoryA(m_install.c_str()));
    const std::string target = m_install + "\\budget.pdb";
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    m_texts.clear();
    // No question, though the folder is gone: the target is recognised as the Install folder by
    // its path, not by what is on the disk.
    Transfer(dialog, {ConversionErrorBox(target + ": PDB output file: can not open (", true)});
    // ExpectBoxes can return early without reading a box. This stops the test before m_texts[0]
    // would reach into an empty list.
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_NE(m_texts[0].find(")\n\nThe folder " + m_install +
                              ", the Palm user's Install folder, does not exist: create it"),
              std::string::npos)
        << m_texts[0];
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

TEST_F(TransferTest, DatabaseToCsvConvertsAndSaves) {
    std::string pdb = m_dir.File("sheet.pdb");
    // The tool makes the source database, so the test does not depend on the dialog's other
    // direction.
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "sheet.pdb"));
    std::string csvOut = m_dir.File("back.csv");
    // The fields of the other direction do not matter, empty or not.
    HWND dialog = Start(false, "", "", pdb, csvOut);
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {ConvertedBox(pdb, csvOut)});
    EXPECT_EQ(ReadFileBytes(csvOut), Reference("to-csv", pdb, "back.csv"));
    CloseMainDialog(dialog);
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "0");
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameI"), pdb);
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameO"), csvOut);
    // The empty fields of the other direction leave no values behind, as an empty field is not
    // saved.
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameI"), "<missing>");
    EXPECT_FALSE(KeyExists(kHotSyncKey));
}

TEST_F(TransferTest, AReadErrorIsShownNamingTheFileAndLeavesTheTargetAlone) {
    // A file that opens but cannot be read: under Wine, Linux's memory file of the reading
    // process itself, whose first bytes are never mapped, so the read fails with an I/O error.
    const std::string unreadable = "Z:\\proc\\self\\mem";
    if (::GetFileAttributesA(unreadable.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "needs Wine on Linux for a file whose read fails";
    }
    // In the Install folder, so no question comes between the press and the error.
    std::string target = m_install + "\\budget.pdb";
    WriteFileBytes(target, "the old database");
    HWND dialog = Start(true, unreadable, target, "", "");
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_TRANSFER);
    HWND box = m_program->WaitForDialog(kConversionErrorTitle);
    ASSERT_NE(box, nullptr) << ::testing::PrintToString(m_program->VisibleWindowTitles());
    BoxContent content = ReadBox(box);
    // "path: reason", with the system's reason for the failed read.
    EXPECT_EQ(content.text.rfind(unreadable + ": ", 0), 0u) << content.text;
    EXPECT_GT(content.text.size(), unreadable.size() + 2) << content.text;
    EXPECT_STREQ(IconName(content.icon), "error");
    EXPECT_EQ(content.buttons, std::vector<std::string>{"OK"});
    AnswerBox(box, "OK");
    ASSERT_TRUE(WaitForWindowGone(box));
    ExpectIdle(dialog);
    EXPECT_EQ(ReadFileBytes(target), "the old database");
    // Reference is not called in this test, so its folder is not in the list. Any further entry
    // would be something that the failed transfer left behind.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"Smith", "budget.csv"}));
    EXPECT_TRUE(m_program->Running());
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // A folder that does not exist gives an empty list, the same as one without files.
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileA has already delivered the first entry, so the body runs before the first
    // FindNextFileA.
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    // Sorted by byte value: a leading "." comes before letters, and upper case before lower case.
    // Expected lists have to be written in that order.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the time of the last write of the file at path to an hour ago.
void MakeAnHourOld(const std::string& path) {
    // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime, so the file is not opened for
    // writing its contents.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // A FILETIME is two 32-bit halves. They are joined into one 64-bit number so that the
    // subtraction borrows across them; an hour is 36,000,000,000 ticks, more than 32 bits hold.
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 3600ull * 10000000ull;  // 100 ns each
    FILETIME old{ticks.LowPart, ticks.HighPart};
    // The null pointers leave the times of creation and last access as they are.
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &old));
    ::CloseHandle(file);
}

// Widens each char by itself, which is right for ASCII only. Characters beyond that need a wide
// literal, as in AUserFolderBeyondTheAnsiCodePageIsNamed.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST_F(TransferTest, AnUnmatchedQuotationMarkIsNamedWithItsLine) {
    WriteFileBytes(m_csv, "\"a\"\r\n\"b\r\n");
    std::string target = m_install + "\\budget.pdb";
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {ConversionErrorBox(
                         m_csv + ":2: CSV input file: unmatched quotation mark (the quoted field "
                                 "that begins on this line does not end with a quotation mark "
                                 "followed by the list separator or a line end)\n\nAdd the "
                                 "missing quotation mark in the CSV file, or remove the extra "
                                 "one, and transfer again.")});
    EXPECT_FALSE(FileExists(target));
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

// A workbook in the CSV fields: written when the target's name says so, read by its content;
// the bytes are tabrel-csv's, the boxes, the HotSync flag and the settings the dialog's.
TEST_F(TransferTest, WorkbooksGoBothWaysWithTheToolsBytes) {
    const std::string pdb = m_dir.File("budget.pdb");
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "budget.pdb"));
    const std::string xlsx = m_dir.File("budget.xlsx");
    // The CSV output field takes the workbook's path; its ".xlsx" ending selects the format.
    HWND dialog = Start(false, "", "", pdb, xlsx);
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {ConvertedBox(pdb, xlsx)});
    const std::string workbook = ReadFileBytes(xlsx);
    // Compares two separate runs byte for byte, so it also requires that a workbook holds nothing
    // that changes from run to run, such as the time of writing.
    EXPECT_EQ(workbook, Reference("to-xlsx", pdb, "budget.xlsx"));
    // The signature at the start of a ZIP archive, which an .xlsx file is. It shows that a
    // workbook was written and not CSV text under that name.
    EXPECT_EQ(workbook.substr(0, 4), "PK\x03\x04");
    CloseMainDialog(dialog);
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameO"), xlsx);

    const std::string target = m_install + "\\budget.pdb";
    dialog = Start(true, xlsx, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", xlsx, "budget.pdb"));
    // The way back from the workbook gives the very database that the workbook was made from, so
    // nothing was lost on the way.
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(pdb));
    CloseMainDialog(dialog);
    DWORD flag = 0;
    EXPECT_TRUE(FlagWritten("Install3", &flag));
    EXPECT_EQ(ReadText(kSettingsKey, "CSVNameI"), xlsx);
}

TEST_F(TransferTest, ADatabaseAsTheCsvSourceIsRefusedBeforeAnythingIsWritten) {
    const std::string pdb = m_dir.File("sheet.pdb");
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "sheet.pdb"));
    const std::string target = m_install + "\\budget.pdb";
    // An old file stands at the target, so the checks below can tell "left alone" from "written
    // and removed again".
    WriteFileBytes(target, "the old database");
    HWND dialog = Start(true, pdb, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {ConversionErrorBox(pdb + ": this is a sheet database, not a CSV file or a "
                                               "workbook: press Direction to convert it",
                                         true)});
    EXPECT_EQ(ReadFileBytes(target), "the old database");
    EXPECT_EQ(FolderEntries(m_install), std::vector<std::string>{"budget.pdb"});
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

TEST_F(TransferTest, LongTargetsConvertAndTooLongOnesNameTheLimit) {
    // Short file names in long folders: the temporary file beside the target has a longer name.
    for (size_t length : {252u, 255u, 259u, 260u}) {
        SCOPED_TRACE(length);
        const std::string name = "b.pdb";
        std::string folder = m_dir.path() + "\\";
        // Fills the folder name so that the whole path has the wanted length. With a temporary
        // folder of 40 characters and length 252, it takes 252 - 41 - 1 - 5 = 205 letters: the
        // folder has 246 characters, and "\b.pdb" adds 6. The folder is then created with the
        // "\\?\" prefix because the plain call refuses folder paths this close to the limit.
        folder += std::string(length - folder.size() - 1 - name.size(), 'd');
        ::CreateDirectoryW((L"\\\\?\\" + Widen(folder)).c_str(), nullptr);
        const std::string target = folder + "\\" + name;
        ASSERT_EQ(target.size(), length);
        HWND dialog = Start(true, m_csv, target, "", "");
        ASSERT_NE(dialog, nullptr);
        if (length <= 259) {
            Transfer(dialog, {QuestionBox(target, "Yes"), ConvertedBox(m_csv, target)});
            EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", m_csv, name));
            // The target must be the only file left, so the temporary file with the longer name is
            // gone.
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});
        } else {
            // Refused before the manual-installation question.
            Transfer(dialog,
                     {ConversionErrorBox(target + ": the path has 260 characters, more than the "
                                                  "259 that Windows programs such as this one "
                                                  "reach: choose a shorter folder or file name")});
        }
        CloseMainDialog(dialog);
    }
}

TEST_F(TransferTest, DeviceNamesAreRefusedByName) {
    std::string pdb = m_dir.File("sheet.pdb");
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "sheet.pdb"));
    struct Case {
        bool csvToPdb;
        std::string input;
        std::string output;
        std::string refused;  // the path named
        // The last part of the path as typed, extension included: "nul.pdb" is a device's name in
        // any folder, in any case and with any extension.
        std::string device;
    } cases[] = {
        {true, "NUL", m_install + "\\b.pdb", "NUL", "NUL"},
        {true, m_csv, m_install + "\\nul.pdb", m_install + "\\nul.pdb", "nul.pdb"},
        {false, "CON", m_dir.File("x.csv"), "CON", "CON"},
        {false, pdb, m_dir.File("COM1"), m_dir.File("COM1"), "COM1"},
        {false, pdb, "c:\\lpt1.csv", "c:\\lpt1.csv", "lpt1.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        // Start takes the fields in a fixed order, so the two directions put input and output in
        // different places.
        HWND dialog = c.csvToPdb ? Start(true, c.input, c.output, "", "")
                                 : Start(false, "", "", c.input, c.output);
        ASSERT_NE(dialog, nullptr);
        // Neither a question nor a conversion comes before this box, whether the device stands in
        // the input or in the output field.
        Transfer(dialog, {ConversionErrorBox(c.refused + ": \"" + c.device +
                                                 "\" is the name of a device of Windows, not of a "
                                                 "file (",
                                             true)});
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, AUserFolderBeyondTheAnsiCodePageIsNamed) {
    // "Иван": the registry holds it, the ANSI program reads "????".
    const std::wstring user = Widen(m_dir.path()) + L"\\\x0418\x0432\x0430\x043D";
    ASSERT_TRUE(::CreateDirectoryW(user.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((user + L"\\Install").c_str(), nullptr));
    // AddUser takes narrow text, which cannot carry these characters. It creates the user with an
    // empty path, and the wide call below then writes the real one.
    AddUser(0, "Ivan", "", "4");
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Marlowen\\Tabrel\\User0", L"Path", REG_SZ,
                          user.c_str(), static_cast<DWORD>((user.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    // Start is not used here, as it would register Smith's folder and fill the fields. Func
    // therefore stays in the registry, and the test checks the HotSync key instead of calling
    // ExpectNothingSaved.
    WriteText(kSettingsKey, "Func", "1");
    HWND dialog = StartToMainDialog();
    ASSERT_NE(dialog, nullptr);
    // One "?" for each of the four characters of the folder's name.
    const std::string shownFolder = m_dir.path() + "\\????";
    const std::string pattern = shownFolder + "\\Install\\*.pdb";
    ASSERT_EQ(ControlText(dialog, IDC_PDB_OUT), pattern);
    const std::string target = shownFolder + "\\Install\\b.pdb";
    SetControlText(dialog, IDC_PDB_OUT, target);
    SetControlText(dialog, IDC_CSV_IN, m_csv);
    Transfer(dialog, {ConversionErrorBox(target + ": the Palm user's folder " + shownFolder +
                                             " has characters that this program cannot reach",
                                         true)});
    CloseMainDialog(dialog);
    EXPECT_FALSE(KeyExists(kHotSyncKey));
    WIN32_FIND_DATAW found;
    // Searched with the wide function, since a narrow path could not name this folder.
    HANDLE search = ::FindFirstFileW((user + L"\\Install\\*.pdb").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "nothing written into the user's folder";
    if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
    }
}

TEST_F(TransferTest, StaleTemporaryFilesOfKilledTransfersGoFromTheTargetFolder) {
    // The one file of the five that must go: six lower-case letters and digits after the prefix,
    // and an hour old. Each of the others misses one condition: new123 is too young, abc1234 has a
    // character too many, ABCDEF is in upper case, and notes.txt lacks the prefix.
    const std::string stale = m_install + "\\.tabrel-abc123";
    const std::string fresh = m_install + "\\.tabrel-new123";
    const std::string otherName = m_install + "\\.tabrel-abc1234";
    // Upper-case letters: no name that this program makes.
    const std::string upperCase = m_install + "\\.tabrel-ABCDEF";
    const std::string notes = m_install + "\\notes.txt";
    for (const std::string& file : {stale, fresh, otherName, upperCase, notes}) {
        WriteFileBytes(file, "scrap");
    }
    // Leaves out fresh, which keeps the time of its writing and stands for a transfer that may
    // still be running.
    for (const std::string& file : {stale, otherName, upperCase, notes}) {
        MakeAnHourOld(file);
    }
    HWND dialog = Start(true, m_csv, m_install + "\\budget.pdb", "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(FolderEntries(m_install),
              (std::vector<std::string>{".tabrel-ABCDEF", ".tabrel-abc1234", ".tabrel-new123",
                                        "budget.pdb", "notes.txt"}));
    CloseMainDialog(dialog);
}

TEST_F(TransferTest, TwoClicksOnTransferGiveOneTransfer) {
    std::string target = m_dir.File("budget.pdb");
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_TRANSFER);
    PressButton(dialog, IDC_TRANSFER);
    // The second press happens while the first command is at work. If it were kept for later,
    // another question would follow the last box, and the idle check at the end of ExpectBoxes
    // would find it.
    ExpectBoxes(dialog, {QuestionBox(target, "Yes"), ConvertedBox(m_csv, target)});
    EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", m_csv, "budget.pdb"));
    // The program still takes the next one.
    Transfer(dialog, {QuestionBox(target, "No")});
    CloseMainDialog(dialog);
}

// Transfers under regional settings of the test's own; the earlier ones are put back after it.
class RegionalTransferTest : public TransferTest {
protected:
    static constexpr char kInternational[] = "Control Panel\\International";

    void SetUp() override {
        TransferTest::SetUp();
        // The user's values are read before SetRegional overwrites them. From there on each test
        // starts from "," and ".", whatever the machine uses.
        m_savedList = Regional("sList");
        m_savedDecimal = Regional("sDecimal");
        SetRegional(",", ".");
    }
    // gtest calls this after a failed ASSERT in the test body too, so the settings, which belong
    // to the whole user account, are put back in that case as well.
    void TearDown() override {
        Restore("sList", m_savedList);
        Restore("sDecimal", m_savedDecimal);
        TransferTest::TearDown();
    }

    static std::optional<std::string> Regional(const char* name) {
        char data[512] = "";
        DWORD size = sizeof data;
        if (::RegGetValueA(HKEY_CURRENT_USER, kInternational, name, RRF_RT_REG_SZ, nullptr, data,
                           &size) != ERROR_SUCCESS) {
            // An absent value is not the same as an empty one: Restore deletes the first and
            // writes the second back.
            return std::nullopt;
        }
        return std::string(data);
    }
    // Sets a value from UTF-8 text, in UTF-16 as the Control Panel writes it.
    static void SetValue(const char* name, const std::string& value) {
        tabrel::testing::SetRegionalText(name, value);
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            SetValue(name, *value);
        } else {
            ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kInternational, name);
        }
    }
    // Sets "sList" and "sDecimal"; an empty text is written as an empty value.
    static void SetRegional(const std::string& list, const std::string& decimal) {
        SetValue("sList", list);
        SetValue("sDecimal", decimal);
    }

    // How tabrel-csv ends for one conversion under the same regional settings.
    DWORD ToolExit(const char* command, const std::string& input, const std::string& output) {
        // Unlike Reference, this does not demand success, so that a test can expect the tool to
        // refuse.
        Program tool(WindowsPath(TABREL_CSV_EXE),
                     std::string(command) + " \"" + input + "\" \"" + output + "\"");
        EXPECT_TRUE(tool.WaitForExit());
        return tool.ExitCode();
    }

    std::optional<std::string> m_savedList;
    std::optional<std::string> m_savedDecimal;
};

TEST_F(RegionalTransferTest, SeparatorsThatTheToolRefusesStopBothDirections) {
    const std::string start = "The regional settings cannot be used for CSV files: ";
    struct Case {
        const char* list;
        const char* decimal;
        // The part of the message after the common beginning. It must name the setting at fault,
        // or both when the two are equal and neither alone is wrong.
        std::string named;
    } cases[] = {
        {",", ",",
         "the list separator (\"sList\") holds \",\", and the decimal symbol (\"sDecimal\") "
         "holds \",\": "},
        {";", ";",
         "the list separator (\"sList\") holds \";\", and the decimal symbol (\"sDecimal\") "
         "holds \";\": "},
        {".", ".",
         "the list separator (\"sList\") holds \".\", and the decimal symbol (\"sDecimal\") "
         "holds \".\": "},
        {",", "\"", "the decimal symbol (\"sDecimal\") holds '\"', a quotation mark, "},
        {"\"", ",", "the list separator (\"sList\") holds '\"', a quotation mark, "},
        // Characters that Windows-1252 lacks, which the ANSI read of the registry gave as "?".
        {"\xD0\x96", ".",
         "the list separator (\"sList\") holds U+0416, a character that Windows-1252, the "
         "handheld's character set, lacks: "},
        {";", "\xF0\x9F\x98\x80",
         "the decimal symbol (\"sDecimal\") holds U+1F600, a character that Windows-1252, the "
         "handheld's character set, lacks: "},
        {"\xC5\x82", ",",  // l with stroke, of Windows-1250 but not of Windows-1252
         "the list separator (\"sList\") holds U+0142, a character that Windows-1252, the "
         "handheld's character set, lacks: "},
    };
    const std::string pdb = m_dir.File("sheet.pdb");
    // Made before the loop, while the separators are still usable: Reference expects exit code 0,
    // which the tool does not give under the settings below.
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "sheet.pdb"));
    const std::string pdbTarget = m_install + "\\budget.pdb";
    const std::string csvTarget = m_dir.File("back.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.decimal);
        WriteFileBytes(pdbTarget, "the old database");
        WriteFileBytes(csvTarget, "the old CSV file");
        SetRegional(c.list, c.decimal);
        // The tool must refuse the same settings, in both directions, as the dialog does below.
        // That keeps the two programs in step.
        EXPECT_EQ(ToolExit("to-pdb", m_csv, m_dir.File("tool.pdb")), 1u);
        EXPECT_EQ(ToolExit("to-csv", pdb, m_dir.File("tool.csv")), 1u);
        // The fields of both directions are filled at once, so after Direction is pressed the
        // second transfer has its paths ready.
        HWND dialog = Start(true, m_csv, pdbTarget, pdb, csvTarget);
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {ConversionErrorBox(start + c.named, true)});
        PressButton(dialog, IDC_DIRECTION);
        ASSERT_TRUE(WaitUntil([&] { return ControlVisible(dialog, IDC_CSV_OUT); }));
        Transfer(dialog, {ConversionErrorBox(start + c.named, true)});
        CloseMainDialog(dialog);
        EXPECT_EQ(ReadFileBytes(pdbTarget), "the old database");
        EXPECT_EQ(ReadFileBytes(csvTarget), "the old CSV file");
        EXPECT_FALSE(FileExists(m_dir.File("tool.pdb")));
        ExpectNothingSaved();
    }
}

TEST_F(RegionalTransferTest, AnEmptyListSeparatorIsTheDefaultAlsoAfterAnother) {
    // "1,5" is a number with "," as decimal symbol, so no note of the decimal symbol in a text
    // stands between the transfers.
    WriteFileBytes(m_csv, "a;1,5\r\n");
    const std::string target = m_install + "\\budget.pdb";
    SetRegional(";", ",");
    // The two references are taken from the same file under different settings. With ";" the row
    // is cut between a and 1,5.
    const std::string bySemicolon = Reference("to-pdb", m_csv, "budget.pdb");
    SetRegional("", "");
    const std::string byDefault = Reference("to-pdb", m_csv, "budget.pdb");
    // Guards the test itself: if both settings gave the same bytes, the comparisons below could
    // not show which one the dialog used.
    ASSERT_NE(bySemicolon, byDefault);

    SetRegional(";", ",");
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), bySemicolon);
    // The same session, with empty values now.
    SetRegional("", "");
    // The program is not started again, so this passes only if the settings are read anew for each
    // transfer and the earlier ";" is not kept for an empty value.
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), byDefault);
    CloseMainDialog(dialog);
}

TEST_F(RegionalTransferTest, WarningsOfTheToolAreShownAndNoKeepsTheTarget) {
    const std::string target = m_install + "\\budget.pdb";
    for (const WarningCase& c : WarningCases()) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(m_csv, c.csv);
        // Reference also checks for exit code 0, so these warnings must not make the tool's run
        // count as failed.
        const std::string converted = Reference("to-pdb", m_csv, "budget.pdb");
        WriteFileBytes(target, "the old database");
        ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\U.S. Robotics");  // the last case's flag
        // A new start for each case also removes the Func that the previous case's Yes saved;
        // without that, the ExpectNothingSaved below would fail from the second case on.
        HWND dialog = Start(true, m_csv, target, "", "");
        ASSERT_NE(dialog, nullptr);
        m_texts.clear();
        Transfer(dialog, {WarningsBox(m_csv, "No")});
        ASSERT_EQ(m_texts.size(), 1u);
        // A blank line separates the opening sentence from the warnings, and the case's own
        // warning must stand right after one.
        EXPECT_NE(m_texts[0].find("\n\n" + c.warning), std::string::npos) << m_texts[0];
        // The tool's advice can name command line options, which mean nothing to someone who sits
        // before a dialog.
        EXPECT_EQ(m_texts[0].find("--"), std::string::npos) << "an option of the tool";
        EXPECT_EQ(ReadFileBytes(target), "the old database");
        // No must also remove what was converted: nothing but the old database may be in the
        // folder.
        EXPECT_EQ(FolderEntries(m_install), std::vector<std::string>{"budget.pdb"});
        ExpectNothingSaved();
        // Yes keeps what the tool writes, and the HotSync box comes after the warnings.
        Transfer(dialog, {WarningsBox(m_csv, "Yes"), kHotSyncBox});
        EXPECT_EQ(ReadFileBytes(target), converted);
        CloseMainDialog(dialog);
        EXPECT_EQ(ReadText(kSettingsKey, "Func"), "1");
    }
}

// The euro sign is a character of Windows-1252, which the files are cut at.
TEST_F(RegionalTransferTest, TheEuroSignSeparatesAsTheToolsDoes) {
    // The setting holds the euro sign in UTF-8, three bytes. In the CSV file it is the single byte
    // 0x80 of Windows-1252, so the two forms have to be matched by character and not by byte.
    SetRegional("\xE2\x82\xAC", ",");
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows:
    // "\x801" would be read as one number.
    WriteFileBytes(m_csv,
                   "\"a\"\x80"
                   "1,5\x80\"b\"\r\n");
    const std::string target = m_install + "\\budget.pdb";
    const std::string converted = Reference("to-pdb", m_csv, "budget.pdb");
    // The length 4 takes in the zero byte, which a plain literal would lose. The zero right after
    // "1.5" shows that the cell ends there, with the decimal comma turned into a point.
    EXPECT_NE(converted.find(std::string("1.5\0", 4)), std::string::npos) << "a cell of its own";
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), converted);
    CloseMainDialog(dialog);
}

// A database's text that holds the list separator ";" comes back from the CSV file with ","
// in its place: the warnings box names it before the CSV file is kept.
TEST_F(RegionalTransferTest, DatabaseToCsvNamesTheTextsThatComeBackOtherwise) {
    WriteFileBytes(m_csv, "\"a;b\",\"c\"\r\n");
    const std::string pdb = m_dir.File("sheet.pdb");
    // Converted while "," is still the list separator, so that "a;b" goes into the database as one
    // text. The separator changes to ";" on the next line, for the way back.
    WriteFileBytes(pdb, Reference("to-pdb", m_csv, "sheet.pdb"));
    SetRegional(";", ",");
    const std::string csvOut = m_dir.File("back.csv");
    WriteFileBytes(csvOut, "the old CSV file");
    HWND dialog = Start(false, "", "", pdb, csvOut);
    ASSERT_NE(dialog, nullptr);
    m_texts.clear();
    Transfer(dialog, {WarningsBox(pdb, "No")});
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_NE(m_texts[0].find("\n\n1 text holds the list separator \";\" (A1), which comes back "
                              "from the CSV file as \",\": "),
              std::string::npos)
        << m_texts[0];
    // The last sentence must tell what No does and name the file that it spares.
    EXPECT_TRUE(m_texts[0].ends_with("No leaves " + csvOut + " as it was.")) << m_texts[0];
    EXPECT_EQ(ReadFileBytes(csvOut), "the old CSV file");
    ExpectNothingSaved();
    Transfer(dialog, {WarningsBox(pdb, "Yes"), ConvertedBox(pdb, csvOut)});
    // The dialog's Yes and the tool give the same CSV file, and the tool ends with exit code 0
    // although a text comes back changed.
    EXPECT_EQ(ReadFileBytes(csvOut), Reference("to-csv", pdb, "back.csv"));
    CloseMainDialog(dialog);
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "0");
}

TEST_F(RegionalTransferTest, AByteOrderMarkedFileIsReadAsUtf8AsTheToolReadsIt) {
    const std::string mark = "\xEF\xBB\xBF";
    // The bytes C3 AB are one character in UTF-8. In the database it must be the single byte EB,
    // and the mark itself must not turn up in the first cell.
    WriteFileBytes(m_csv, mark + "\"Name\"\r\n\"Zo\xC3\xAB\"\r\n");
    const std::string target = m_install + "\\budget.pdb";
    const std::string converted = Reference("to-pdb", m_csv, "budget.pdb");
    EXPECT_NE(converted.find("Zo\xEB"), std::string::npos) << "in Windows-1252";
    EXPECT_EQ(converted.find(mark), std::string::npos);
    HWND dialog = Start(true, m_csv, target, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), converted);

    // A character that Windows-1252 lacks stops the conversion, named with its place.
    WriteFileBytes(m_csv, mark + "\"Name\"\r\n\"x\",\"\xD0\x96\"\r\n");
    // The character stands in the second field of the second row, hence "row 2, column 2". The
    // database of the transfer before must survive the failure.
    Transfer(dialog,
             {ConversionErrorBox(m_csv + ": row 2, column 2: U+0416 has no Windows-1252 "
                                         "form: the handheld's character set lacks it; "
                                         "replace it in the CSV file, and transfer again")});
    EXPECT_EQ(ReadFileBytes(target), converted);
    CloseMainDialog(dialog);
}

// The file name field of a common file dialog.
HWND FileNameField(HWND fileDialog) {
    // Tries the explorer style's field first and falls back to the plain edit field; the first one
    // present is used. Callers have to expect nullptr from a dialog that has neither.
    for (int id : {0x47C, 0x480}) {  // cmb13 (explorer style), edt1
        if (HWND field = ::GetDlgItem(fileDialog, id)) {
            return field;
        }
    }
    return nullptr;
}

// The file type list of a file dialog (cmb1).
constexpr int kFileTypes = 0x470;

// The entries of a file dialog's file type list.
std::vector<std::string> FileTypes(HWND fileDialog) {
    HWND types = ::GetDlgItem(fileDialog, kFileTypes);
    std::vector<std::string> entries;
    DWORD_PTR count = 0;
    // A missing list or a program that does not answer gives an empty result, which the comparison
    // with the expected types then reports.
    if (types == nullptr ||
        !::SendMessageTimeoutA(types, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) {
        return entries;
    }
    for (DWORD_PTR i = 0; i < count; ++i) {
        // CB_GETLBTEXT is not told the size of the buffer, so it has to be larger than any entry;
        // the entries expected here have fewer than 30 characters.
        wchar_t text[256] = L"";
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text),
                              SMTO_ABORTIFHUNG, 5000, &ignored);
        std::string narrow;
        for (const wchar_t* c = text; *c != L'\0'; ++c) {
            // Characters outside ASCII become "?", which is enough for comparing with the ASCII
            // entries expected here.
            narrow += static_cast<char>(*c < 0x80 ? *c : '?');
        }
        entries.push_back(narrow);
    }
    return entries;
}

// Chooses the entry index (from 0) of a file dialog's file type list, as a click there does.
void ChooseFileType(HWND fileDialog, int index) {
    HWND types = ::GetDlgItem(fileDialog, kFileTypes);
    ASSERT_NE(types, nullptr);
    // CB_SETCURSEL changes the selection without telling the dialog. The CBN_SELCHANGE sent after
    // it is what a click would cause, and it makes the dialog take up the new type.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(types, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                          5000, &ignored);
    ::SendMessageTimeoutA(fileDialog, WM_COMMAND, MAKEWPARAM(kFileTypes, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(types), SMTO_ABORTIFHUNG, 5000, &ignored);
}

// Both CSV buttons list workbooks beside CSV files, and a workbook's name keeps its extension
// whichever type is chosen (the rule for a name without one is browse_rule's, tested there).
TEST_F(TransferTest, TheCsvButtonsOfferWorkbooks) {
    HWND dialog = Start(false, "", "", "", "");
    ASSERT_NE(dialog, nullptr);
    // The order matters as well: ChooseFileType selects by position, so 0 means CSV files and 1
    // means workbooks.
    const std::vector<std::string> types = {"CSV Files (*.csv)", "Workbooks (*.xlsx)",
                                            "All Files (*.*)"};
    struct Case {
        int type;  // the file type chosen: 0 CSV files, 1 workbooks
        std::string typed;
        std::string field;
    } cases[] = {
        {1, m_dir.File("Plan.xlsx"), m_dir.File("plan.xlsx")},
        {0, m_dir.File("Plan.xlsx"), m_dir.File("plan.xlsx")},
        {0, m_dir.File("Sheet.csv"), m_dir.File("sheet.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " " + std::to_string(c.type));
        PressButton(dialog, IDC_BROWSE_CSV_OUT);
        HWND save = m_program->WaitForDialog("CSV Files");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(FileTypes(save), types);
        ChooseFileType(save, c.type);
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutA(FileNameField(save), WM_SETTEXT, 0,
                              reinterpret_cast<LPARAM>(c.typed.c_str()), SMTO_ABORTIFHUNG, 5000,
                              &ignored);
        PostCommand(save, IDOK);
        ASSERT_TRUE(WaitForWindowGone(save));
        std::string expected = c.field;
        // The program puts the whole path into the field in lower case, so the temporary folder's
        // part has to be lowered here too, not just the file name.
        for (char& ch : expected) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_CSV_OUT) == expected; }))
            << ControlText(dialog, IDC_CSV_OUT);
    }
    // The Open dialog of the other direction lists them too.
    PressButton(dialog, IDC_DIRECTION);
    ASSERT_TRUE(WaitUntil([&] { return ControlVisible(dialog, IDC_CSV_IN); }));
    PressButton(dialog, IDC_BROWSE_CSV_IN);
    HWND open = m_program->WaitForDialog("CSV Files");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(FileTypes(open), types);
    PostCommand(open, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(open));
    CloseMainDialog(dialog);
}

TEST_F(TransferTest, BrowseButtonsUseTheOpenAndSaveAsDialogs) {
    // Windows ignores case in file names, so this names SetUp's budget.csv again, and the same
    // text is written to it. The capitals are there to show that the program lowers them.
    std::string chosenCsv = m_dir.File("Budget.CSV");
    WriteFileBytes(chosenCsv, kCsvText);
    HWND dialog = Start(true, "", "", "", "");
    ASSERT_NE(dialog, nullptr);

    // Open, CSV input: the chosen path comes back in lower case.
    PressButton(dialog, IDC_BROWSE_CSV_IN);
    HWND open = m_program->WaitForDialog("CSV Files");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(FileNameField(open), nullptr);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(FileNameField(open), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(chosenCsv.c_str()), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
    PostCommand(open, IDOK);
    ASSERT_TRUE(WaitForWindowGone(open));
    std::string lowered = chosenCsv;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_CSV_IN) == lowered; }))
        << ControlText(dialog, IDC_CSV_IN);

    // Save As, database output: the extension is added.
    std::string chosenPdb = m_dir.File("Out");
    PressButton(dialog, IDC_BROWSE_PDB_OUT);
    HWND save = m_program->WaitForDialog("Tabrel Files");
    ASSERT_NE(save, nullptr);
    // It starts from the field's string, the install folder's pattern.
    EXPECT_EQ(WindowText(FileNameField(save)), "*.pdb");
    ::SendMessageTimeoutA(FileNameField(save), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(chosenPdb.c_str()), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
    PostCommand(save, IDOK);
    ASSERT_TRUE(WaitForWindowGone(save));
    // "Out" was typed without an extension; the field must show the full path in lower case with
    // ".pdb" added.
    std::string expectedPdb = m_dir.File("out") + ".pdb";
    for (char& c : expectedPdb) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_PDB_OUT) == expectedPdb; }))
        << ControlText(dialog, IDC_PDB_OUT);

    // Cancel leaves the field, typed text included, and the string as they were: the next
    // dialog still starts from the string.
    SetControlText(dialog, IDC_CSV_IN, "typed");
    PressButton(dialog, IDC_BROWSE_CSV_IN);
    open = m_program->WaitForDialog("CSV Files");
    ASSERT_NE(open, nullptr);
    PostCommand(open, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(open));
    ExpectIdle(dialog);
    EXPECT_EQ(ControlText(dialog, IDC_CSV_IN), "typed");
    PressButton(dialog, IDC_BROWSE_CSV_IN);
    open = m_program->WaitForDialog("CSV Files");
    ASSERT_NE(open, nullptr);
    // Read before the dialog is cancelled, as the field is gone with it. The check waits until the
    // dialog is closed, so a failure does not leave it open.
    std::string initial = WindowText(FileNameField(open));
    PostCommand(open, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(open));
    EXPECT_EQ(initial, "budget.csv") << "the dialog shows the file name of the string";
    CloseMainDialog(dialog);
    // Choosing files changes the fields only. The settings are saved by a transfer, and none took
    // place here.
    ExpectNothingSaved();
}

}  // namespace
}  // namespace tabrel::ui::testing
