// The Transfer command's work without its windows: separators from the regional settings and
// their check, the paths it refuses, the warnings it gathers, the byte-order-marked input, and
// a result that reaches the target only when it is kept.
#include "ui/transfer_job.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/workbook_form.h"
#include "desktop/registry_path.h"
#include "engine/csv_to_db.h"
#include "platform/byte_order.h"
#include "platform/file_faults.h"
#include "platform/native_file.h"
#include "tests/regional_settings.h"
#include "tests/temp_dir.h"
#include "tests/test_registry.h"
#include "ui/warning_cases.h"
#ifdef TABREL_UI_WORKBOOK_TESTS
#include "tests/workbook_making.h"
#endif

namespace tabrel::ui {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestRegistry;
using testing::WriteFileBytes;

// Drives the free functions and TransferJob as the dialog would: pure text checks first, then a
// fixture that runs Check, Convert and Keep in that order on real files. The fixture sets the list
// separator and decimal symbol before a job is checked, since Check reads them then. Expected
// databases come from the engine or the command line tool run on the same input, so results are
// compared byte for byte. Refusals and failures are checked with the target's old bytes still in
// place, and several tests list the folder to show that no temporary file stays behind.
constexpr char kInternational[] = "HKEY_CURRENT_USER\\Control Panel\\International";

// Both characters count as read from the regional settings, so the messages say what each setting
// "holds". A case for an empty setting has to spell out SeparatorOrigin::kDefault itself, as the
// third one below does.
SeparatorChoice Regional(char list, char decimal) {
    return {{list, SeparatorOrigin::kRegionalSettings},
            {decimal, SeparatorOrigin::kRegionalSettings},
            {}};
}

// Compares whole messages, because the advice in them depends on both characters. The suggested
// list separator must differ from the decimal symbol in force: with "," as the decimal symbol it
// is ";", with "." or the euro sign it is ",".
TEST(TransferJobTest, SeparatorsThatCannotWorkAreNamedWithWhatTheyHold) {
    struct Case {
        SeparatorChoice choice;
        std::string message;
    };
    // Shared by all the expected messages; the part that differs begins with the setting at fault.
    const std::string start = "The regional settings cannot be used for CSV files: ";
    const std::string where =
        " in the regional settings (Control Panel, Region, Additional "
        "settings)";
    // A character without a Windows-1252 byte is given as '\0' with its code point in the third
    // member, and the message then shows it as U+0416 or U+1F600. In the last case the literal is
    // split after "1\x80" because a hex escape takes every hex digit that follows, so the "5"
    // would become part of it.
    const Case cases[] = {
        {Regional(',', ','),
         start +
             "the list separator (\"sList\") holds \",\", and the decimal symbol (\"sDecimal\") "
             "holds \",\": with one character for both, a number such as 1,5 cannot be told "
             "from two cells. Set the list separator to \";\" (or the decimal symbol to another "
             "character)" +
             where + " and transfer again."},
        {Regional('.', '.'),
         start +
             "the list separator (\"sList\") holds \".\", and the decimal symbol (\"sDecimal\") "
             "holds \".\": with one character for both, a number such as 1.5 cannot be told "
             "from two cells. Set the list separator to \",\" (or the decimal symbol to another "
             "character)" +
             where + " and transfer again."},
        {{{',', SeparatorOrigin::kDefault}, {',', SeparatorOrigin::kRegionalSettings}, {}},
         start +
             "the list separator (\"sList\") is empty or missing, so the default \",\" applies, "
             "and the decimal symbol (\"sDecimal\") holds \",\": with one character for both, a "
             "number such as 1,5 cannot be told from two cells. Set the list separator to \";\" "
             "(or the decimal symbol to another character)" +
             where + " and transfer again."},
        {Regional(',', '"'),
         start +
             "the decimal symbol (\"sDecimal\") holds '\"', a quotation mark, which encloses the "
             "texts of a CSV file. Set the decimal symbol" +
             where + " to another character, e.g. \".\", and transfer again."},
        {Regional('"', ','),
         start +
             "the list separator (\"sList\") holds '\"', a quotation mark, which encloses the "
             "texts of a CSV file. Set the list separator" +
             where + " to another character, e.g. \";\", and transfer again."},
        {Regional('\n', '.'),
         start +
             "the list separator (\"sList\") holds LF, a line end, which ends the lines of a CSV "
             "file. Set the list separator" +
             where + " to another character, e.g. \",\", and transfer again."},
        // The dialog's words are Windows-1252: a character that it lacks goes by its number.
        {{{'\0', SeparatorOrigin::kRegionalSettings, 0x416},
          {',', SeparatorOrigin::kRegionalSettings},
          {}},
         start +
             "the list separator (\"sList\") holds U+0416, a character that Windows-1252, the "
             "handheld's character set, lacks: CSV files are read and written in it. Set the "
             "list separator" +
             where + " to another character, e.g. \";\", and transfer again."},
        {{{';', SeparatorOrigin::kRegionalSettings},
          {'\0', SeparatorOrigin::kRegionalSettings, 0x1F600},
          {}},
         start +
             "the decimal symbol (\"sDecimal\") holds U+1F600, a character that Windows-1252, "
             "the handheld's character set, lacks: CSV files are read and written in it. Set the "
             "decimal symbol" +
             where + " to another character, e.g. \".\", and transfer again."},
        {Regional('\x80', '\x80'),
         start +
             "the list separator (\"sList\") holds \"\x80\", and the decimal symbol "
             "(\"sDecimal\") holds \"\x80\": with one character for both, a number such as "
             "1\x80"
             "5 cannot be told from two cells. Set the list separator to \",\" (or the "
             "decimal symbol to another character)" +
             where + " and transfer again."},
    };
    for (const Case& c : cases) {
        std::optional<std::string> problem = SeparatorSettingsProblem(c.choice);
        ASSERT_TRUE(problem.has_value()) << c.message;
        EXPECT_EQ(*problem, c.message);
    }
    // Pairs that must pass: tab as the list separator, and two characters above 0x7F, the section
    // sign (0xA7) with the euro sign (0x80). They show that a byte which is negative in a signed
    // char is not taken for a fault.
    for (SeparatorChoice sound :
         {Regional(';', ','), Regional('\t', '.'), Regional(',', '.'), Regional('\xA7', '\x80')}) {
        EXPECT_EQ(SeparatorSettingsProblem(sound), std::nullopt) << sound.list.value;
    }
}

// Covers the three faults of a path in turn: device names, a "?", and the length. Each has its own
// wording, so a path that hits one must not be explained by another.
TEST(TransferJobTest, DeviceNamesAndUnreachablePathsAreRefused) {
    struct Case {
        const char* path;
        // The name expected from DeviceName, in the path's own spelling and with its extension;
        // empty where the path names no device.
        const char* device;
    } devices[] = {
        {"NUL", "NUL"},
        {"nul", "nul"},
        {"C:\\x\\CON", "CON"},
        {"C:\\x\\nul.csv", "nul.csv"},
        {"COM1", "COM1"},
        {"lpt9.pdb", "lpt9.pdb"},
        {"C:\\AUX .txt", "AUX .txt"},
        {"NUL:", "NUL"},
        {"\\\\.\\PhysicalDrive0", "PhysicalDrive0"},
        {"C:\\x\\nullity.csv", ""},
        {"COM10", ""},
        {"C:\\con\\b.pdb", ""},
        {"LPT0", ""},
        {"C:\\x\\", ""},
        {"", ""},
    };
    // None of these paths has a "?" or is too long, so PathProblem must report a problem exactly
    // where a device is named. Just the last part counts: "C:\con\b.pdb" passes although a folder
    // is called con. The numbers run from 1 to 9, so COM10 and LPT0 are ordinary names, and the
    // colon of "NUL:" is dropped. An empty path is no problem here.
    for (const Case& c : devices) {
        EXPECT_EQ(DeviceName(c.path), c.device) << c.path;
        EXPECT_EQ(PathProblem(c.path, "C:\\Palm\\Smith").has_value(), c.device[0] != '\0')
            << c.path;
    }
    EXPECT_EQ(*PathProblem("C:\\x\\NUL", ""),
              "C:\\x\\NUL: \"NUL\" is the name of a device of Windows, not of a file (so are NUL, "
              "CON, PRN, AUX, COM1 to COM9 and LPT1 to LPT9, with any extension and in any "
              "folder): choose another file name");

    // A "?" in the user's folder: the folder is named.
    const std::string userFolder = "C:\\Palm\\????";
    // The path spells the folder in lower case and userFolder does not: the two must be matched
    // without regard to case, and the message gives the folder in userFolder's spelling.
    std::optional<std::string> inUserFolder =
        PathProblem("c:\\palm\\????\\Install\\b.pdb", userFolder);
    ASSERT_TRUE(inUserFolder.has_value());
    EXPECT_NE(inUserFolder->find("the Palm user's folder C:\\Palm\\???? has characters"),
              std::string::npos)
        << *inUserFolder;
    // Here the "?" stands in the file name, outside the user's folder, so blaming the Palm user
    // would mislead; the message speaks of the character set instead.
    std::optional<std::string> elsewhere = PathProblem("C:\\Data\\Zo?.csv", userFolder);
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_EQ(elsewhere->find("Palm user"), std::string::npos) << *elsewhere;
    EXPECT_NE(elsewhere->find("Windows-1252"), std::string::npos) << *elsewhere;

    // The longest path that Windows programs reach, and one more character.
    const std::string longest = "C:\\" + std::string(kMaxPathLength - 9, 'd') + "\\b.pdb";
    // Confirms the sum before the limit is tested: 3 characters for "C:\", 250 for the folder and
    // 6 for "\b.pdb" make 259. The path below has 251 in the middle and so 260, the first length
    // that is refused.
    ASSERT_EQ(longest.size(), kMaxPathLength);
    EXPECT_EQ(PathProblem(longest, ""), std::nullopt);
    const std::string tooLong = "C:\\" + std::string(kMaxPathLength - 8, 'd') + "\\b.pdb";
    EXPECT_EQ(*PathProblem(tooLong, ""),
              tooLong +
                  ": the path has 260 characters, more than the 259 that Windows programs "
                  "such as this one reach: choose a shorter folder or file name");
}

// Seven warnings are two more than kWarningsShown, so that both the cut and the count of the rest
// show.
TEST(TransferJobTest, TheBoxShowsTheFirstWarningsAndCountsTheRest) {
    std::vector<std::string> warnings;
    for (int i = 1; i <= 7; ++i) {
        warnings.push_back("line " + std::to_string(i) + ": warning " + std::to_string(i));
    }
    std::string text = WarningsQuestion("C:\\in.csv", "C:\\out.pdb", warnings);
    // rfind with position 0 can match at the very start and nowhere else, which makes it a test
    // for a prefix. The same form is used throughout this file.
    EXPECT_EQ(text.rfind("C:\\in.csv was converted with 7 warnings:\n\n", 0), 0u) << text;
    // The fifth warning must be followed directly by the count, 7 - 5 = 2.
    EXPECT_NE(text.find("line 5: warning 5\n\nand 2 more warnings.\n\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("warning 6"), std::string::npos) << text;
    EXPECT_TRUE(
        text.ends_with("Keep the converted file as C:\\out.pdb? No leaves C:\\out.pdb as "
                       "it was, so that the CSV file can be mended and transferred "
                       "again."))
        << text;
    // A single warning takes the singular, and with nothing left over the line "and ... more" is
    // missing: the question follows at once.
    text = WarningsQuestion("in.csv", "out.pdb", {"line 2: one"});
    EXPECT_EQ(text.rfind("in.csv was converted with 1 warning:\n\nline 2: one\n\nKeep", 0), 0u)
        << text;
    // A database cannot be mended as a CSV file can.
    text = WarningsQuestion("in.pdb", "out.csv", {"one"}, false);
    // With csvInput false the sentence ends after "as it was", as the advice to mend the CSV file
    // would make no sense.
    EXPECT_TRUE(text.ends_with("Keep the converted file as out.csv? No leaves out.csv as it was."))
        << text;
}

// Gives each test known regional settings ("," and "."), a folder for the files of the transfer
// and a second one for reference conversions. Tests that need other separators call SetRegional
// before they make the job's Check.
class TransferJobFilesTest : public ::testing::Test {
protected:
    // Checks and converts, expecting neither step to fail.
    static void CheckAndConvert(TransferJob& job) {
        // An ASSERT in a helper leaves the helper, not the test that called it. After a failed
        // Check, Convert is therefore skipped, but the calling test runs on and may report further
        // failures that follow from the first.
        ASSERT_EQ(job.Check(""), std::nullopt);
        ASSERT_EQ(job.Convert(), std::nullopt);
    }
    // What stops the job: the problem that Check finds, else the failure of Convert.
    static std::optional<std::string> Stop(TransferJob& job, const std::string& userFolder = "") {
        // Some problems are found by Check and others by Convert, depending on the direction and
        // the form of the files. Tests that care about the message and not about the step use
        // this, and Convert is not run after a Check that failed, as its contract asks.
        if (auto problem = job.Check(userFolder)) {
            return problem;
        }
        return job.Convert();
    }

    void SetUp() override {
        // The old values must be read before SetRegional removes them, because TearDown puts these
        // back. A value that was missing is read as an empty text and so stays missing when it is
        // restored.
        m_saved = {Read("sList"), Read("sDecimal")};
        SetRegional(",", ".");
    }
    void TearDown() override { SetRegional(m_saved.first, m_saved.second); }

    static std::string Read(const char* name) {
        char text[512] = "";
        RegPathValue(kInternational, name, text, nullptr);
        return text;
    }

    // Makes the regional settings hold the given values only; an empty one is left out.
    void SetRegional(const std::string& list, const std::string& decimal) {
#ifdef _WIN32
        // Both values are deleted before either is set, so that an empty argument leaves a missing
        // value and not the one of an earlier call.
        for (const char* name : {"sList", "sDecimal"}) {
            ::RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\International", name);
        }
#else
        // Away from Windows the registry of the tests is a file, and removing it drops every value
        // at once, also those put there by SetRegionalText. Removing a file that does not exist is
        // no error.
        std::filesystem::remove(m_registry.path());
#endif
        for (const auto& [name, value] :
             {std::pair{"sList", list}, std::pair{"sDecimal", decimal}}) {
            // Skipping an empty value is what makes "" mean a missing setting, the case in which
            // the defaults apply.
            if (!value.empty()) {
                // A copy, because the call takes a writable buffer and the value in the list is
                // const. Read makes the same call with an empty buffer to fetch a value; here the
                // filled buffer is what gets stored.
                std::string text = value;
                ASSERT_EQ(RegPathValue(kInternational, name, text.data(), nullptr), kRegSuccess);
            }
        }
    }

    // What the engine writes from csv with these separators into a file named as out (the
    // database is named after its file).
    std::string Reference(const std::string& csv, Separators separators) {
        // The file names are fixed, so a reference database carries the name "out". A whole-file
        // comparison therefore needs a target called out.pdb; with another name, tests compare
        // from byte 32 on, after the name field.
        std::string in = m_referenceDir.File("in.csv");
        std::string out = m_referenceDir.File("out.pdb");
        WriteFileBytes(in, csv);
        // EXPECT and not ASSERT, since an ASSERT can be used in functions that return void only.
        // If the conversion fails, the test is marked as failed and goes on with whatever bytes
        // the file has.
        EXPECT_EQ(ConvertCsvToPdb(in.c_str(), out.c_str(), separators), kStatusOk);
        return ReadFileBytes(out);
    }

    // Made with the fixture, before SetUp first reads a setting, and destroyed after TearDown has
    // put the settings back.
    TestRegistry m_registry;
    std::pair<std::string, std::string> m_saved;
    TempDir m_dir;
    // Kept apart from m_dir so that reference conversions do not show up when a test lists the
    // entries of m_dir.
    TempDir m_referenceDir;
};

// Transfers the same file twice, with the settings removed in between. Were separators kept from
// one job to the next, the second database would equal the first.
TEST_F(TransferJobFilesTest, AnEmptyListSeparatorMeansTheDefaultNotThePreviousOne) {
    const std::string csv = "\"a;b\",\"c\"\r\n";
    const std::string in = m_dir.File("in.csv");
    const std::string out = m_dir.File("out.pdb");
    WriteFileBytes(in, csv);
    SetRegional(";", ",");
    {
        TransferJob job(true, in, out);
        CheckAndConvert(job);
        ASSERT_EQ(job.Keep(), std::nullopt);
    }
    // Read before the second job replaces the file, because both results are needed at the end.
    const std::string bySemicolon = ReadFileBytes(out);
    EXPECT_EQ(bySemicolon, Reference(csv, Separators{';', ','}));
    // Removes both settings, so the second job has to fall back on "," and ".".
    SetRegional("", "");
    TransferJob job(true, in, out);
    CheckAndConvert(job);
    ASSERT_EQ(job.Keep(), std::nullopt);
    EXPECT_EQ(ReadFileBytes(out), Reference(csv, Separators{',', '.'}));
    // Guards the test itself: if both pairs of separators gave the same database from this text,
    // the comparison above would not show which pair was used.
    EXPECT_NE(ReadFileBytes(out), bySemicolon);
}

TEST_F(TransferJobFilesTest, BadRegionalSeparatorsStopACsvTransferBeforeItWrites) {
    WriteFileBytes(m_dir.File("in.csv"), "\"a\"\r\n");
    WriteFileBytes(m_dir.File("in.pdb"), Reference("\"a\"\r\n", Separators{',', '.'}));
    WriteFileBytes(m_dir.File("out.pdb"), "the old database");
    SetRegional(",", ",");
    // Found by Check for a CSV target, by Convert once a source is known to be CSV text.
    TransferJob toCsv(false, m_dir.File("in.pdb"), m_dir.File("out.csv"));
    // Check alone must stop this direction, as the target's name already says that a CSV file will
    // be written. For the other direction Check cannot tell yet, since a source may turn out to be
    // a workbook, which needs no separators.
    EXPECT_NE(toCsv.Check("").value_or("").find("(\"sList\") holds \",\""), std::string::npos);
    TransferJob job(true, m_dir.File("in.csv"), m_dir.File("out.pdb"));
    std::optional<std::string> problem = Stop(job);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("(\"sList\") holds \",\""), std::string::npos) << *problem;
    // The listing shows that the refusal came before any write: there is no out.csv, and no
    // temporary file beside out.pdb.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"in.csv", "in.pdb", "out.pdb"}));
    EXPECT_EQ(ReadFileBytes(m_dir.File("out.pdb")), "the old database");
    // With separators that work, the device name is the one thing left for Check to refuse. The
    // source exists, so it is not at fault either.
    SetRegional(";", ",");
    TransferJob device(true, m_dir.File("in.csv"), "NUL");
    EXPECT_NE(device.Check("").value_or("").find("device"), std::string::npos);
}

TEST_F(TransferJobFilesTest, ARegionalCharacterThatWindows1252LacksStopsBothDirections) {
    WriteFileBytes(m_dir.File("in.csv"), "\"a\"\r\n");
    SetRegional("", ".");
    // The text is given in UTF-8: D0 96 is U+0416. SetRegional has just removed the old sList, so
    // this is the value that the job finds.
    testing::SetRegionalText("sList", "\xD0\x96");
    // For the direction to CSV, in.csv is no database, but that does not matter: "out" has no
    // .xlsx ending, so Check refuses the separators before the source is looked at.
    for (bool csvToPdb : {true, false}) {
        TransferJob job(csvToPdb, m_dir.File("in.csv"), m_dir.File("out"));
        std::optional<std::string> problem = Stop(job);
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find("the list separator (\"sList\") holds U+0416, a character that "
                                "Windows-1252"),
                  std::string::npos)
            << *problem;
    }
    // The euro sign is one of Windows-1252, which the CSV file is cut at.
    testing::SetRegionalText("sList", "\xE2\x82\xAC");
    // E2 82 AC is the euro sign in UTF-8, and 0x80 is its byte in Windows-1252. The comma stands
    // inside quotes and must stay part of the second cell, which shows that the file is cut at
    // 0x80.
    const std::string csv = "\"a\"\x80\"b,c\"\r\n";
    WriteFileBytes(m_dir.File("in.csv"), csv);
    TransferJob job(true, m_dir.File("in.csv"), m_dir.File("out.pdb"));
    CheckAndConvert(job);
    ASSERT_EQ(job.Keep(), std::nullopt);
    EXPECT_EQ(ReadFileBytes(m_dir.File("out.pdb")), Reference(csv, Separators{'\x80', '.'}));
}

// A database's texts that hold the regional character itself come back otherwise from the CSV
// file: the warnings box names them, in the dialog's words, before the CSV file is kept.
TEST_F(TransferJobFilesTest, DatabaseToCsvNamesTheTextsThatComeBackOtherwise) {
    const std::string pdb = m_dir.File("in.pdb");
    const std::string out = m_dir.File("out.csv");
    // Made with "," as the separator, so the ";" is plain text in cell A1. It becomes a problem
    // when the setting below makes ";" the list separator.
    WriteFileBytes(pdb, Reference("\"a;b\",\"c\"\r\n", Separators{',', '.'}));
    WriteFileBytes(out, "the old CSV file");
    SetRegional(";", ",");
    TransferJob job(false, pdb, out);
    CheckAndConvert(job);
    EXPECT_EQ(job.warnings(),
              std::vector<std::string>{
                  "1 text holds the list separator \";\" (A1), which comes back from the CSV "
                  "file as \",\": a transfer of the CSV file to a sheet database reads every "
                  "\";\" of a text as \",\", the database's form of the list separator "
                  "(\"sList\" of the regional settings). A workbook keeps this text as it is: "
                  "give the target a name that ends in .xlsx"});
    EXPECT_EQ(ReadFileBytes(out), "the old CSV file") << "before Keep";
    ASSERT_EQ(job.Keep(), std::nullopt);
    // Eleven bytes are the first line: 5 for "a;b" in its quotes, 1 for the separator, 3 for "c"
    // in its quotes and 2 for the line end. The text itself goes out unchanged; the loss that the
    // warning tells of would come with the way back.
    EXPECT_EQ(ReadFileBytes(out).substr(0, 11), "\"a;b\";\"c\"\r\n");

    // With "," and "." every text comes back.
    SetRegional(",", ".");
    TransferJob plain(false, pdb, out);
    CheckAndConvert(plain);
    EXPECT_EQ(plain.warnings(), std::vector<std::string>{});
}

TEST_F(TransferJobFilesTest, WarningsComeWithTheirLinesAndTheResultWaitsForKeep) {
    const std::string in = m_dir.File("in.csv");
    const std::string out = m_dir.File("out.pdb");
    // The cases come from a shared table: each has a CSV text and a part of the warning that it
    // must cause.
    for (const WarningCase& c : WarningCases()) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(in, c.csv);
        const std::string expected = Reference(c.csv, Separators{',', '.'});
        WriteFileBytes(out, "the old database");
        // The round without Keep comes first, and the target is not written again between the
        // rounds. The second round thus also finds the old database in place after a job was
        // destroyed with its result turned down.
        for (bool keep : {false, true}) {
            TransferJob job(true, in, out);
            CheckAndConvert(job);
            // An ASSERT, because the next line reads the first warning.
            ASSERT_FALSE(job.warnings().empty());
            EXPECT_NE(job.warnings()[0].find(c.warning), std::string::npos) << job.warnings()[0];
            for (const std::string& warning : job.warnings()) {
                EXPECT_EQ(warning.find("--"), std::string::npos)
                    << "an option of the tool: " << warning;
                // The box names the input once above the warnings, so a warning that repeats the
                // path would only lengthen it.
                EXPECT_EQ(warning.find(in), std::string::npos) << warning;
            }
            EXPECT_EQ(ReadFileBytes(out), "the old database") << "before Keep";
            if (keep) {
                ASSERT_EQ(job.Keep(), std::nullopt);
                EXPECT_EQ(ReadFileBytes(out), expected);
            }
        }
        // Both jobs are destroyed by now, so a replacement or a scratch file that a job left in
        // this folder would be listed.
        EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"in.csv", "out.pdb"}));
    }
    // A plain file gives none.
    WriteFileBytes(in, "\"a\",\"b\"\r\n");
    TransferJob job(true, in, out);
    CheckAndConvert(job);
    EXPECT_EQ(job.warnings(), std::vector<std::string>{});
}

TEST_F(TransferJobFilesTest, AByteOrderMarkedFileIsReadAsUtf8) {
    const std::string in = m_dir.File("in.csv");
    const std::string out = m_dir.File("out.pdb");
    WriteFileBytes(in, "\xEF\xBB\xBF\"Name\"\r\n\"Zo\xC3\xAB\"\r\n");
    TransferJob job(true, in, out);
    CheckAndConvert(job);
    EXPECT_EQ(job.warnings(), std::vector<std::string>{});
    ASSERT_EQ(job.Keep(), std::nullopt);
    // The reference has no byte order mark and the single byte EB for the letter that takes C3 AB
    // in UTF-8. Equal databases show that the mark did not get into the first cell.
    EXPECT_EQ(ReadFileBytes(out), Reference("\"Name\"\r\n\"Zo\xEB\"\r\n", Separators{',', '.'}));

    // A character that Windows-1252 lacks is named with its place; nothing is written.
    WriteFileBytes(in, "\xEF\xBB\xBF\"Name\"\r\n\"x\",\"\xD0\x96\"\r\n");
    WriteFileBytes(out, "the old database");
    TransferJob bad(true, in, out);
    ASSERT_EQ(bad.Check(""), std::nullopt);
    EXPECT_EQ(bad.Convert(), in + ": row 2, column 2: U+0416 has no Windows-1252 form: the "
                                  "handheld's character set lacks it; replace it in the CSV "
                                  "file, and transfer again");
    EXPECT_EQ(ReadFileBytes(out), "the old database");

    // The output named as the input is refused, as the conversion of the file itself would be.
    WriteFileBytes(in, "\xEF\xBB\xBF\"Name\"\r\n");
    // A marked file is converted from its scratch copy, whose path is not the target's. The
    // refusal must therefore rest on the path that the user gave, or the input would be replaced
    // by a database.
    TransferJob same(true, in, in);
    // Check does not compare the two paths; the refusal is expected from Convert.
    ASSERT_EQ(same.Check(""), std::nullopt);
    std::optional<std::string> refused = same.Convert();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("the output is the input file"), std::string::npos) << *refused;
    EXPECT_EQ(ReadFileBytes(in), "\xEF\xBB\xBF\"Name\"\r\n");
}

#ifdef _WIN32
// The dialog program's paths are ANSI text, which the file layer turns into the wide calls'
// UTF-16: a name beyond ASCII reaches the file of that name, the scratch copy of a
// byte-order-marked input included.
TEST_F(TransferJobFilesTest, PathsInTheAnsiCodePageReachTheirFiles) {
    // The bytes E9 and 80 in the paths below stand for the intended letters in code page 1252
    // only. Under another one the narrow and the wide names would mean different files.
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not Windows-1252";
    }
    const std::string folder = m_dir.path() + "\\Caf\xE9 \x80";
    // The same folder as above, spelled in UTF-16. The test makes and looks up files by this
    // spelling, and the job gets the other, so a wrong conversion of the path cannot cancel itself
    // out.
    const std::wstring wideFolder = std::filesystem::path(m_dir.path()).wstring() + L"\\Café €";
    ASSERT_TRUE(::CreateDirectoryW(wideFolder.c_str(), nullptr));
    const std::string in = folder + "\\\xE9t\xE9 \x80.csv";
    const std::string out = folder + "\\Caf\xE9 \x80.pdb";
    const std::string csv = "\"Zo\xEB\",\"\x80 5\"\r\n";
    // The same text twice, first in Windows-1252 and then as marked UTF-8. The second goes through
    // the scratch copy and must give the same database.
    for (const std::string& bytes :
         {csv, std::string("\xEF\xBB\xBF\"Zo\xC3\xAB\",\"\xE2\x82\xAC 5\"\r\n")}) {
        SCOPED_TRACE(bytes);
        HANDLE h = ::CreateFileW((wideFolder + L"\\été €.csv").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(h);
        TransferJob job(true, in, out);
        CheckAndConvert(job);
        ASSERT_EQ(job.Keep(), std::nullopt);
        std::string database = ReadFileBytes(out);
        // Stops the test here if the file is too short, since substr throws when its start lies
        // beyond the end.
        ASSERT_GT(database.size(), 32u);
        // The database is named after its file: six characters and the closing NUL make 7 bytes.
        // The explicit length keeps that NUL in the expected string.
        EXPECT_EQ(database.substr(0, 7), std::string("Caf\xE9 \x80\0", 7));
        // The reference is named "out", so the comparison starts after the 32 bytes of the name
        // field.
        EXPECT_EQ(database.substr(32), Reference(csv, Separators{',', '.'}).substr(32));
        EXPECT_NE(::GetFileAttributesW((wideFolder + L"\\Café €.pdb").c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
}
#endif

TEST_F(TransferJobFilesTest, FailuresGiveTheToolsMessageWithTheLine) {
    const std::string in = m_dir.File("in.csv");
    const std::string out = m_dir.File("out.pdb");
    WriteFileBytes(in, "\"a\"\r\n\"b\r\n");
    TransferJob job(true, in, out);
    ASSERT_EQ(job.Check(""), std::nullopt);
    // The number after the path is the line on which the open field begins, here 2, and not the
    // end of the file, where the missing quotation mark is noticed. The advice follows after a
    // blank line.
    EXPECT_EQ(job.Convert(),
              in + ":2: CSV input file: unmatched quotation mark (the quoted field that begins on "
                   "this line does not end with a quotation mark followed by the list separator "
                   "or a line end)\n\nAdd the missing quotation mark in the CSV file, or remove "
                   "the extra one, and transfer again.");
    EXPECT_FALSE(FileExists(out));

    TransferJob missing(false, m_dir.File("missing.pdb"), m_dir.File("out.csv"));
    // Check reads no source, so a missing one gets past it and is reported by Convert.
    ASSERT_EQ(missing.Check(""), std::nullopt);
    std::optional<std::string> failure = missing.Convert();
    ASSERT_TRUE(failure.has_value());
    // Compared as a prefix, because the system's own error text follows and differs between
    // platforms.
    EXPECT_EQ(failure->rfind(m_dir.File("missing.pdb") + ": PDB input file: can not open", 0), 0u)
        << *failure;
}

// A transfer's message as a dialog user reads it: no option of the command line, no command.
void ExpectDialogWords(const std::string& text) {
    // Called for refusals, failures and warnings alike. The dialog shares much of its wording with
    // the command line tool, and a hint such as an option to add would be of no use in it.
    EXPECT_EQ(text.find("--"), std::string::npos) << "an option of the tool: " << text;
    for (const char* command : {"to-pdb", "to-csv", "to-xlsx", "tabrel-csv"}) {
        EXPECT_EQ(text.find(command), std::string::npos) << command << ": " << text;
    }
}

// A sheet database with one byte changed.
std::string Changed(std::string database, size_t at, char byte) {
    // The database is passed by value, so the caller's copy stays whole and can be changed again
    // for another case. An offset beyond the end throws instead of writing outside the string.
    database.at(at) = byte;
    return database;
}

// The places in a sheet database that the cases below change (engine/sheet_db.h tables them):
// the low byte of record 1's offset in the record list, and the low byte of the sheet record's
// format version, after the record's address.
constexpr size_t kSecondRecordOffset = 78 + 8 + 3;
// The record list starts at byte 78, and its first four bytes are the big-endian offset of the
// first record, here the sheet record. Two bytes of address are skipped, and one more leads from
// the high to the low byte of the version. An offset of 96 would give 99; the high byte is at the
// result less 1.
size_t SheetRecordVersion(const std::string& database) {
    return LoadBigEndian32(reinterpret_cast<const uint8_t*>(database.data() + 78)) + 2 + 1;
}

TEST_F(TransferJobFilesTest, SourcesThatAreNoCsvFileAreRefusedBeforeAnythingIsWritten) {
    const std::string database = Reference("\"a\",\"b\"\r\n", Separators{',', '.'});
    struct Case {
        const char* what;
        const char* name;
        // A std::string, since the UTF-16 case holds NUL bytes: it is built with its length of 12,
        // or it would end at the first of them.
        std::string bytes;
        std::string says;  // a part of the refusal, after "path: "
    } cases[] = {
        {"a sheet database", "sheet.csv", database,
         "this is a sheet database, not a CSV file or a workbook: press Direction to convert it "
         "into a CSV file or a workbook"},
        {"a sheet database named .pdb", "sheet.pdb", database, "press Direction"},
        {"UTF-16 text", "wide.csv", std::string("\xFF\xFE\"\0a\0\"\0\r\0\n\0", 12),
         "this is no CSV text that the program reads (UTF-16 or UTF-32 text, or no text at "
         "all): save it as CSV in Windows-1252, or in UTF-8 with a byte order mark"},
        {"an image", "picture.csv", "\x89PNG\r\n\x1A\n and the rest",
         "this is a PNG image: a sheet file holds text; an image has none to convert."},
        {"CSV text named as a workbook", "budget.xlsx", "\"a\",\"b\"\r\n",
         "not a workbook: a workbook is a zip archive, and this file does not start as one. If "
         "it holds CSV text, give it a name that ends in .csv"},
    };
    const std::string out = m_dir.File("out.pdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = m_dir.File(c.name);
        WriteFileBytes(in, c.bytes);
        WriteFileBytes(out, "the old database");
        TransferJob job(true, in, out);
        // The step that refuses is left open, as the cases differ in what has to be known: a name,
        // or the first bytes of the file.
        std::optional<std::string> refusal = Stop(job);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->rfind(in + ": ", 0), 0u) << *refusal;
        EXPECT_NE(refusal->find(c.says), std::string::npos) << *refusal;
        ExpectDialogWords(*refusal);
        // Keep after a refused conversion has nothing to put in place: it reports no failure and
        // leaves the target alone.
        EXPECT_EQ(job.Keep(), std::nullopt);
        EXPECT_EQ(ReadFileBytes(out), "the old database");
        std::vector<std::string> entries{c.name, "out.pdb"};
        // The listing is compared in sorted order, and the input's name may come before "out.pdb"
        // (budget.xlsx) or after it (sheet.csv).
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(m_dir.Entries(), entries);
        // Removed so that the next case's listing holds its own input and the target, nothing
        // else.
        std::filesystem::remove(in);
    }
}

TEST_F(TransferJobFilesTest, StatusTextsStandAndAreFollowedByWhatToDo) {
    const std::string database = Reference("\"a\",\"b\"\r\n", Separators{',', '.'});
    const std::string user = m_dir.File("Smith");
    std::filesystem::create_directory(user);
    // The folder's parent exists and is passed to Check as the user's folder. That is how the
    // message can call the missing one the Palm user's Install folder and explain what it is for.
    const std::string install = user + "/Install";  // not made: the Palm user has none yet
    const std::string csv = m_dir.File("in.csv");
    WriteFileBytes(csv, "\"a\"\r\n");
    // Two cases alter a good database. In the first, the second record's offset gets the low byte
    // of the first one's plus 1, so record 0 is left with a single byte. In the other, the
    // version's high byte is set to 0 and its low byte to 9, just below the lowest version that is
    // read, 10.
    struct Case {
        const char* what;
        bool csvToPdb;
        std::string input;
        std::string inputBytes;  // nothing written when empty
        std::string output;
        std::string status;  // the message up to the status text, which stays as it is
        std::string fix;     // what follows it, after a blank line
    } cases[] = {
        {"a missing CSV file", true, m_dir.File("missing.csv"), "", m_dir.File("out.pdb"),
         m_dir.File("missing.csv") + ": CSV input file: can not open (",
         "There is no such file: choose a CSV file or workbook that exists (the CSV button "
         "beside the field opens one), and transfer again."},
        {"a missing Install folder", true, csv, "", install + "/budget.pdb",
         install + "/budget.pdb: PDB output file: can not open (",
         "The folder " + install +
             ", the Palm user's Install folder, does not exist: create it (the HotSync Manager "
             "installs the sheet databases it holds on the handheld at the next HotSync), or "
             "choose a file name in a folder that exists, and transfer again."},
        {"a missing folder", false, m_dir.File("sheet.pdb"), database,
         m_dir.File("gone") + "/out.csv",
         m_dir.File("gone") + "/out.csv: CSV output file: can not open (",
         "The folder " + m_dir.File("gone") +
             " does not exist: create it, or choose a file name in a folder that exists, and "
             "transfer again."},
        {"a missing database", false, m_dir.File("missing.pdb"), "", m_dir.File("out.csv"),
         m_dir.File("missing.pdb") + ": PDB input file: can not open (",
         "There is no such file: choose a sheet database that exists (the Tabrel button beside "
         "the field opens one), and transfer again."},
        {"a CSV file as the database", false, m_dir.File("text.pdb"), "\"a\",\"b\"\r\n",
         m_dir.File("out.csv"), m_dir.File("text.pdb") + ": PDB input file: not a TbRl file",
         "This looks like a CSV file: press Direction to convert it into a sheet database."},
        {"a record list that gives record 0 one byte", false, m_dir.File("damaged.pdb"),
         Changed(database, kSecondRecordOffset,
                 static_cast<char>(database[kSecondRecordOffset - 8] + 1)),
         m_dir.File("out.csv"), m_dir.File("damaged.pdb") + ": PDB input file: currupted rec1",
         "The database is damaged: transfer another copy of it, such as the one in the Palm "
         "user's Backup folder after the next HotSync."},
        {"format version 9", false, m_dir.File("old.pdb"),
         Changed(Changed(database, SheetRecordVersion(database) - 1, '\0'),
                 SheetRecordVersion(database), '\x09'),
         m_dir.File("out.csv"), m_dir.File("old.pdb") + ": PDB input file: obsolete",
         "The sheet is of a format older than the program reads (a version below 10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.inputBytes.empty()) {
            WriteFileBytes(c.input, c.inputBytes);
        }
        TransferJob job(c.csvToPdb, c.input, c.output);
        // A target that the file layer refuses as it stands (Windows: in a missing folder) is
        // refused by the check, the others by the conversion, in the same words.
        std::optional<std::string> failure = job.Check(user);
        if (!failure) {
            failure = job.Convert();
        }
        ASSERT_TRUE(failure.has_value());
        // The status parts that end in "(" stop where the system's error text begins, as that text
        // depends on the platform.
        EXPECT_EQ(failure->substr(0, c.status.size()), c.status) << *failure;
        const size_t blank = failure->find("\n\n");
        // Needed before the next line: npos + 2 would wrap round to 1 and compare a piece from the
        // start of the message.
        ASSERT_NE(blank, std::string::npos) << *failure;
        EXPECT_EQ(failure->substr(blank + 2, c.fix.size()), c.fix) << *failure;
        ExpectDialogWords(*failure);
        // In every case the target did not exist before, so a failed transfer must not have made
        // it, not even as an empty file.
        EXPECT_FALSE(FileExists(c.output));
    }
}

// A pattern as the target and one as the source get different advice: to name a new database, or
// to choose an existing one. The .ods form is refused as a target although it is accepted as a
// source.
TEST_F(TransferJobFilesTest, PatternsAndFormsThatCannotBeWrittenAskForAFileName) {
    const std::string pdb = m_dir.File("sheet.pdb");
    WriteFileBytes(pdb, Reference("\"a\"\r\n", Separators{',', '.'}));
    struct Case {
        bool csvToPdb;
        std::string input;
        std::string output;
        std::string refusal;
    } cases[] = {
        {true, m_dir.File("in.csv"), m_dir.File("Install") + "/*.pdb",
         m_dir.File("Install") +
             "/*.pdb: \"*.pdb\" is a pattern, not a file name: choose a file name for the sheet "
             "database, such as budget.pdb (the Tabrel button beside the field opens the Save As "
             "dialog), and transfer again."},
        {false, m_dir.File("Backup") + "/*.pdb", m_dir.File("out.csv"),
         m_dir.File("Backup") +
             "/*.pdb: \"*.pdb\" is a pattern, not a file name: choose the sheet database to "
             "convert (the Tabrel button beside the field opens one), and transfer again."},
        {false, pdb, m_dir.File("out.ods"),
         m_dir.File("out.ods") +
             ": the program writes workbooks in the .xlsx form (which spreadsheets that save "
             ".ods files open as well): choose a file name that ends in .xlsx for a workbook, or "
             "in .csv for a CSV file, and transfer again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        TransferJob job(c.csvToPdb, c.input, c.output);
        // Check alone has to refuse these. The inputs and folders of the first two cases do not
        // exist, which shows that a pattern is reported by its form and not as a missing file.
        EXPECT_EQ(job.Check(""), c.refusal);
    }
}

TEST_F(TransferJobFilesTest, AFullDiskIsNamedWithWhatToDo) {
    const std::string in = m_dir.File("in.csv");
    const std::string out = m_dir.File("out.pdb");
    WriteFileBytes(in, "\"a\",\"b\"\r\n");
    WriteFileBytes(out, "the old database");
    TransferJob job(true, in, out);
    ASSERT_EQ(job.Check(""), std::nullopt);
    std::optional<std::string> failure;
    {
        // The faults are limited to this block, so they hit Convert and are lifted before the
        // files are read back below. Check has run before them, so the failure is one of writing
        // and not of the checks.
        FileFaultPlan plan;
        plan.writeBudget = 10;
        ScopedFileFaults faults(plan);
        failure = job.Convert();
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find(": " + native::ErrorText(native::DiskFullError()) +
                            "\n\nThe disk is full: free some space on it"),
              std::string::npos)
        << *failure;
    EXPECT_EQ(ReadFileBytes(out), "the old database");
    // The job still exists here, so the unfinished replacement must have been removed by the
    // failure itself and not by the job's destructor.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"in.csv", "out.pdb"}));
}

#ifdef TABREL_UI_WORKBOOK_TESTS
// What tabrel-csv writes for one conversion, into a folder of its own under outputName.
std::string ToolOutput(const char* command, const std::string& input,
                       const std::string& outputName) {
    // The folder and the file in it go when this function returns, so the bytes are read first.
    // The caller chooses outputName because the file name can decide the name inside the database.
    TempDir folder;
    const std::string output = folder.File(outputName);
    ToolRun run = RunTool({command, input, output});
    EXPECT_EQ(run.status, kExitSuccess) << command << " " << input << ": " << run.err;
    return ReadFileBytes(output);
}

TEST_F(TransferJobFilesTest, WorkbooksGoBothWaysAsTheToolConvertsThem) {
    const std::string csv = m_dir.File("budget.csv");
    WriteFileBytes(csv, "\"Item\",\"Cost\"\r\n\"Rent\",\"=12/0\"\r\n\"Food\",\"1.5\"\r\n");
    const std::string pdb = m_dir.File("budget.pdb");
    WriteFileBytes(pdb, ToolOutput("to-pdb", csv, "budget.pdb"));
    const std::string original = ReadFileBytes(pdb);
    // Into a workbook, when the target's name says one (in any case).
    for (const char* name : {"budget.xlsx", "Budget.XLSX"}) {
        SCOPED_TRACE(name);
        const std::string xlsx = m_dir.File(name);
        TransferJob job(false, pdb, xlsx);
        CheckAndConvert(job);
        EXPECT_TRUE(job.workbook());
        EXPECT_EQ(job.warnings(), std::vector<std::string>{});
        ASSERT_EQ(job.Keep(), std::nullopt);
        EXPECT_EQ(ReadFileBytes(xlsx), ToolOutput("to-xlsx", pdb, name));
    }
    // And back, told by its content: the database it came from, byte for byte; under a name
    // that says CSV too, with the note the tool gives.
    const std::string workbook = ReadFileBytes(m_dir.File("budget.xlsx"));
    // A folder of its own for the way back, because a target called budget.pdb beside the source
    // would replace the database that the round trip started from.
    std::filesystem::create_directories(m_dir.File("back"));
    struct Case {
        const char* name;
        const char* target;
        std::vector<std::string> warnings;
    } cases[] = {
        {"budget.xlsx", "budget.pdb", {}},
        {"sheet.csv",
         "budget.pdb",
         {"the file is a workbook (a zip archive), not CSV text: read as a workbook"}},
        // The name the workbook holds wins over the target's, as the note says.
        {"budget.xlsx",
         "other.pdb",
         {"the database is named \"budget\", the name that the workbook holds, not \"other\" "
          "after the file name " +
          m_dir.File("back/other.pdb")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" to ") + c.target);
        const std::string in = m_dir.File(c.name);
        // The same workbook bytes are stored under each name, so any difference between the cases
        // comes from the names.
        WriteFileBytes(in, workbook);
        const std::string back = m_dir.File("back/" + std::string(c.target));
        TransferJob job(true, in, back);
        CheckAndConvert(job);
        EXPECT_TRUE(job.workbook());
        EXPECT_EQ(job.warnings(), c.warnings);
        ASSERT_EQ(job.Keep(), std::nullopt);
        EXPECT_EQ(ReadFileBytes(back), ToolOutput("to-pdb", in, c.target));
        // Holds for other.pdb as well: the workbook carries the name "budget" into the header, so
        // even the first 32 bytes equal those of the original.
        EXPECT_EQ(ReadFileBytes(back), original);
    }
}

TEST_F(TransferJobFilesTest, AnOpenDocumentSpreadsheetIsReadAsTheToolReadsIt) {
    const std::string ods = m_dir.File("plan.ods");
    WriteFileBytes(ods, testing::MakeOds("<table:table table:name=\"Sheet1\"><table:table-row>"
                                         "<table:table-cell office:value-type=\"string\">"
                                         "<text:p>Rent</text:p></table:table-cell>"
                                         "</table:table-row></table:table>"));
    const std::string out = m_dir.File("plan.pdb");
    TransferJob job(true, ods, out);
    CheckAndConvert(job);
    EXPECT_TRUE(job.workbook());
    ASSERT_EQ(job.Keep(), std::nullopt);
    const std::string converted = ReadFileBytes(out);
    EXPECT_EQ(converted, ToolOutput("to-pdb", ods, "plan.pdb"));
    // The text is looked for with its closing NUL, so a longer text that merely starts with "Rent"
    // would not do.
    EXPECT_NE(converted.find(std::string("Rent\0", 5)), std::string::npos);
    // The test does not require a warning for this file; it asks that those which do come speak
    // the dialog's language.
    for (const std::string& warning : job.warnings()) {
        ExpectDialogWords(warning);
    }
}

// A workbook holds no separators: settings that no CSV file can be read with stop the CSV form
// only.
TEST_F(TransferJobFilesTest, SeparatorsThatCannotWorkDoNotStopAWorkbook) {
    const std::string pdb = m_dir.File("budget.pdb");
    WriteFileBytes(pdb, Reference("\"a\",\"1.5\"\r\n", Separators{',', '.'}));
    // One character for both, the pair that stops a CSV transfer. It is set after the database has
    // been made with separators that work.
    SetRegional(",", ",");
    const std::string xlsx = m_dir.File("budget.xlsx");
    TransferJob out(false, pdb, xlsx);
    CheckAndConvert(out);
    ASSERT_EQ(out.Keep(), std::nullopt);
    TransferJob back(true, xlsx, m_dir.File("back.pdb"));
    CheckAndConvert(back);
    ASSERT_EQ(back.Keep(), std::nullopt);
    // The name field is left out, as the names need not agree; the sheet itself must come back
    // unchanged without any use of the separators.
    EXPECT_EQ(ReadFileBytes(m_dir.File("back.pdb")).substr(32), ReadFileBytes(pdb).substr(32));
    // The counterpart: the same database and settings are refused as soon as the target is a CSV
    // file.
    TransferJob csv(false, pdb, m_dir.File("budget.csv"));
    EXPECT_NE(csv.Check("").value_or("").find("cannot be used for CSV files"), std::string::npos);
}
#endif

// The sheet that the CSV file the tool writes for the example budget holds, with a text put on
// line 258, which the tool leaves empty.
TEST_F(TransferJobFilesTest, AStrayLine258IsNamedWithoutAdviceToDeleteRows) {
    const std::string budget = m_dir.File("budget.csv");
    WriteFileBytes(budget,
                   "\"Item\",\"Jan\",\"Feb\",\"Total\"\r\n\"Rent\",\"800\",\"800\",\"=B2+C2\"\r\n"
                   "\"Food\",\"312.50\",\"298.75\",\"=B3+C3\"\r\n"
                   "\"Travel, local\",\"45\",\"60.5\",\"=B4+C4\"\r\n"
                   "\"Sum\",\"=SUM(B2:B4)\",\"=SUM(C2:C4)\",\"=SUM(D2:D4)\"\r\n");
    const std::string pdb = m_dir.File("budget.pdb");
    const std::string written = m_dir.File("written.csv");
    ASSERT_EQ(RunTool({"to-pdb", budget, pdb}).status, kExitSuccess);
    ASSERT_EQ(RunTool({"to-csv", pdb, written}).status, kExitSuccess);
    std::string csv = ReadFileBytes(written);
    size_t line258 = 0;
    for (int line = 1; line < 258; ++line) {
        line258 = csv.find("\r\n", line258) + 2;
    }
    // An empty line consists of its line end alone. Should the tool's layout change, the test
    // stops here and does not put the note into a line that has content.
    ASSERT_EQ(csv.substr(line258, 2), "\r\n") << "line 258 is empty";
    csv.insert(line258, "\"a note\"");
    WriteFileBytes(written, csv);
    TransferJob job(true, written, m_dir.File("back.pdb"));
    CheckAndConvert(job);
    ASSERT_FALSE(job.warnings().empty());
    EXPECT_EQ(job.warnings()[0].rfind("line 258: line 258 is not empty", 0), 0u)
        << job.warnings()[0];
    for (const std::string& warning : job.warnings()) {
        // Advice to delete rows, or talk of inserted ones, would be wrong for a stray note in a
        // line that the tool itself leaves empty.
        EXPECT_EQ(warning.find("Delete"), std::string::npos) << warning;
        EXPECT_EQ(warning.find("inserted"), std::string::npos) << warning;
        ExpectDialogWords(warning);
    }
}

TEST_F(TransferJobFilesTest, StaleTemporaryFilesBesideTheTargetGo) {
    const std::string in = m_dir.File("in.csv");
    WriteFileBytes(in, "\"a\"\r\n");
    // Both names have the form of a replacement's temporary file, 8 characters of ".tabrel-" and 6
    // more, 14 in all. They differ in age alone, so age must be what decides.
    const std::string stale = m_dir.File(".tabrel-abc123");
    const std::string fresh = m_dir.File(".tabrel-abc124");
    WriteFileBytes(stale, "left by a killed conversion");
    WriteFileBytes(fresh, "another conversion's, under way");
    // One hour is 3600 seconds, well above kStaleTemporaryAge (600). The time is set after the
    // file is written, because writing would make it new again.
    std::filesystem::last_write_time(
        stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    TransferJob job(true, in, m_dir.File("out.pdb"));
    CheckAndConvert(job);
    ASSERT_EQ(job.Keep(), std::nullopt);
    EXPECT_FALSE(FileExists(stale));
    // A file just written may belong to a conversion that is still running, and removing it would
    // take that conversion's result away.
    EXPECT_TRUE(FileExists(fresh));
}

}  // namespace
}  // namespace tabrel::ui
