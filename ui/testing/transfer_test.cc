// The Transfer command and the browse buttons of the real program: every outcome of a
// transfer with its message boxes in order (text, title, icon, buttons), the file written
// (compared byte for byte with what tabrel-csv writes from the same input), the HotSync install
// flag and the remembered settings; and the Open and Save As dialogs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"
#include "ui/message_titles.h"
#include "ui/testing/converter_fixture.h"

namespace tabrel::ui::testing {
namespace {

using tabrel::testing::FileExists;
using tabrel::testing::ReadFileBytes;
using tabrel::testing::TempDir;
using tabrel::testing::WriteFileBytes;

constexpr char kCsvText[] = "\"Item\",\"Cost\"\r\n\"Rent\",\"1.5\"\r\n\"Food\",\"=2/0\"\r\n";

// One expected message box and the button that answers it.
struct Box {
    std::string title;
    std::string text;
    const char* icon;
    std::vector<std::string> buttons;
    std::string answer;
};

Box ErrorBox(const std::string& text) {
    return {kErrorTitle, text, "error", {"OK"}, "OK"};
}
Box QuestionBox(const std::string& output, const std::string& answer) {
    return {kQuestionTitle,
            output + " output file will need manual installation. Do you want to continue?",
            "question",
            {"Yes", "No"},
            answer};
}
Box ConversionErrorBox(const std::string& text) {
    return {kConversionErrorTitle, text, "error", {"OK"}, "OK"};
}
Box DoneBox(const std::string& text) {
    return {kDoneTitle, text, "information", {"OK"}, "OK"};
}
Box ConvertedBox(const std::string& input, const std::string& output) {
    return DoneBox(input + " converted to " + output);
}
const Box kHotSyncBox = DoneBox("Please hotsync your Pilot to complete conversion");

class TransferTest : public ConverterTest {
protected:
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
        AddUser(0, "Smith", m_userPath, id);
        WriteText(kSettingsKey, "Func", csvToPdb ? "1" : "0");
        HWND dialog = StartToMainDialog();
        if (dialog != nullptr) {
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
        PressButton(dialog, IDC_TRANSFER);
        ExpectBoxes(dialog, boxes);
    }

    void ExpectBoxes(HWND dialog, const std::vector<Box>& boxes) {
        for (const Box& expected : boxes) {
            SCOPED_TRACE("box \"" + expected.title + "\": " + expected.text);
            HWND box = m_program->WaitForDialog(expected.title);
            ASSERT_NE(box, nullptr)
                << "visible: " << ::testing::PrintToString(m_program->VisibleWindowTitles());
            EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog) << "owned by the main dialog";
            BoxContent content = ReadBox(box);
            EXPECT_EQ(content.text, expected.text);
            EXPECT_STREQ(IconName(content.icon), expected.icon);
            EXPECT_EQ(content.buttons, expected.buttons);
            AnswerBox(box, expected.answer);
            ASSERT_TRUE(WaitForWindowGone(box));
        }
        ExpectIdle(dialog);
    }

    // Expects the command to have ended with no further box: once the program's thread has
    // answered a message, only the main dialog is shown and it takes input.
    void ExpectIdle(HWND dialog) {
        DWORD_PTR ignored = 0;
        ASSERT_TRUE(
            ::SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &ignored));
        EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kMainTitle});
        EXPECT_TRUE(::IsWindowEnabled(dialog));
    }

    // What tabrel-csv writes from input ("to-pdb" or "to-csv"), in a folder of its own under
    // the same file name.
    std::string Reference(const char* command, const std::string& input,
                          const std::string& outputName) {
        std::string folder = m_dir.File("reference");
        ::CreateDirectoryA(folder.c_str(), nullptr);
        std::string output = folder + "\\" + outputName;
        Program tool(WindowsPath(TABREL_CSV_EXE),
                     std::string(command) + " \"" + input + "\" \"" + output + "\"");
        EXPECT_TRUE(tool.WaitForExit());
        EXPECT_EQ(tool.ExitCode(), 0u) << command << " " << input;
        return ReadFileBytes(output);
    }

    bool FlagWritten(const char* name, DWORD* value) {
        return ReadNumber(kHotSyncKey, name, value);
    }

    void ExpectNothingSaved() {
        EXPECT_EQ(ReadText(kSettingsKey, "Func"), "<missing>");
        EXPECT_FALSE(KeyExists(kHotSyncKey));
    }

    TempDir m_dir;
    std::string m_userPath;
    std::string m_install;
    std::string m_csv;
};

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
        Transfer(dialog, {ErrorBox(c.text)});
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, OutsideTheInstallFolderNoStopsBeforeConverting) {
    std::string target = m_dir.File("budget.pdb");
    // A field is taken with at most 511 characters.
    std::string tooLong = "C:\\" + std::string(600, 'x') + ".pdb";
    struct Case {
        std::string field;
        std::string asked;
    } cases[] = {{target, target}, {tooLong, tooLong.substr(0, 511)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.size());
        HWND dialog = Start(true, m_csv, c.field, "", "");
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {QuestionBox(c.asked, "No")});
        EXPECT_FALSE(FileExists(target));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, OutsideTheInstallFolderYesConvertsAndSaves) {
    std::string target = m_dir.File("budget.pdb");
    HWND dialog = Start(true, m_csv, target, "D:\\in.pdb", "");
    ASSERT_NE(dialog, nullptr);
    // Enter presses Transfer, the default button.
    PressKey(dialog, VK_RETURN);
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
    for (size_t i = 0; i < m_userPath.size(); ++i) {
        shouted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouted[i])));
    }
    HWND dialog = Start(true, m_csv, shouted, "", "");
    ASSERT_NE(dialog, nullptr);
    Transfer(dialog, {kHotSyncBox});
    EXPECT_EQ(ReadFileBytes(target), Reference("to-pdb", m_csv, "budget.pdb"));
    DWORD flag = 0;
    EXPECT_TRUE(FlagWritten("Install3", &flag));
    EXPECT_EQ(flag, 1u);
    CloseMainDialog(dialog);
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "1");
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameO"), shouted);
}

TEST_F(TransferTest, AnEmptyIdGivesTheFlagInstall) {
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
    const std::string targets[] = {m_install + "\\Budget.PDB", m_install + "\\.pdb",
                                   sub + "\\b.pdb"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        HWND dialog = Start(true, m_csv, target, "", "");
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {QuestionBox(target, "Yes"), ConvertedBox(m_csv, target)});
        EXPECT_TRUE(FileExists(target));
        CloseMainDialog(dialog);
        EXPECT_FALSE(KeyExists(kHotSyncKey));
    }
}

TEST_F(TransferTest, TheHomeFolderPatternAsTargetCannotBeCreated) {
    HWND dialog = Start(true, m_csv, "", "", "");
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_HOME_FOLDER);
    std::string pattern = m_install + "\\*.pdb";
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_PDB_OUT) == pattern; }));
    Transfer(dialog, {ConversionErrorBox("PDB output file: can not open")});
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

TEST_F(TransferTest, AFailedConversionShowsItsStatusAndSavesNothing) {
    std::string missing = m_dir.File("missing.csv");
    std::string notTbRl = m_dir.File("not-a-sheet.pdb");
    WriteFileBytes(notTbRl, std::string(78, '\0') + std::string(10, 'x'));
    std::string csvOut = m_dir.File("out.csv");
    {
        SCOPED_TRACE("CSV to sheet database");
        std::string target = m_dir.File("x.pdb");
        HWND dialog = Start(true, missing, target, "", "");
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog,
                 {QuestionBox(target, "Yes"), ConversionErrorBox("CSV input file: can not open")});
        EXPECT_FALSE(FileExists(target));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
    {
        SCOPED_TRACE("sheet database to CSV");
        HWND dialog = Start(false, "", "", notTbRl, csvOut);
        ASSERT_NE(dialog, nullptr);
        Transfer(dialog, {ConversionErrorBox("PDB input file: not a TbRl file")});
        EXPECT_FALSE(FileExists(csvOut));
        CloseMainDialog(dialog);
        ExpectNothingSaved();
    }
}

TEST_F(TransferTest, DatabaseToCsvConvertsAndSaves) {
    std::string pdb = m_dir.File("sheet.pdb");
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
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"Smith", "budget.csv"}));
    EXPECT_TRUE(m_program->Running());
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

// The file name field of a common file dialog.
HWND FileNameField(HWND fileDialog) {
    for (int id : {0x47C, 0x480}) {  // cmb13 (explorer style), edt1
        if (HWND field = ::GetDlgItem(fileDialog, id)) {
            return field;
        }
    }
    return nullptr;
}

TEST_F(TransferTest, BrowseButtonsUseTheOpenAndSaveAsDialogs) {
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
    std::string initial = WindowText(FileNameField(open));
    PostCommand(open, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(open));
    EXPECT_EQ(initial, "budget.csv") << "the dialog shows the file name of the string";
    CloseMainDialog(dialog);
    ExpectNothingSaved();
}

}  // namespace
}  // namespace tabrel::ui::testing
