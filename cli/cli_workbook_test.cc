// The workbook commands of tabrel-csv: to-xlsx, and how to-pdb, to-csv and info tell a workbook
// from the files they take, with the options that mean nothing for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/input_checks.h"
#include "cli/work_files.h"
#include "engine/sheet_csv.h"
#include "engine/workbook/sheet_xlsx.h"
#include "platform/file_faults.h"
#include "tests/environment.h"
#include "tests/workbook_check.h"
#include "tests/workbook_making.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::Inline;
using testing::MakeBook;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Texts that a spreadsheet's CSV import would change, and one with a line break.
constexpr const char* kAwkwardCsv =
    "\"007\",\"1e5\",\"-0\",\"=1/0\"\r\n"
    "\" padded \",\"two\nlines\",\"say \"\"hi\"\"\",\"caf\xE9\"\r\n";

// Fixture for the workbook commands. Before a test body runs, the test's own folder holds
// Budget.csv, with the awkward texts, and Budget.pdb, the database made from it. The database
// takes the name "Budget" from its output file, and the later tests on names compare against that.
class WorkbookCliTest : public CliTest {
protected:
    // The base SetUp runs first and writes in.csv, which some tests overwrite. The ASSERT is
    // fatal: when the database can not be made, googletest skips the test body, so a failure here
    // is not reported a second time as wrong workbook contents.
    void SetUp() override {
        CliTest::SetUp();
        WriteFileBytes(File("Budget.csv"), kAwkwardCsv);
        // The separators are given as options, so that the comma splits the fields and the point
        // is the decimal symbol whatever the regional settings in force. With ";" as the separator
        // the first line would not give the four cells A1 to D1 that kAwkwardTexts expects.
        ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                           File("Budget.csv"), File("Budget.pdb")})
                      .status,
                  kExitSuccess);
    }

    // The texts of the first worksheet of the workbook at path, by cell name ("A1").
    static std::map<std::string, std::string> SheetTexts(const std::string& path) {
        // Just the first worksheet is turned into a map. The second one, "Tabrel sheet data",
        // lists the same texts again with their rows and columns, and its cell names would clash
        // with those of the sheet.
        std::vector<testing::Worksheet> sheets = testing::ReadWorkbook(path);
        std::map<std::string, std::string> texts;
        if (!sheets.empty()) {
            for (const testing::WorkbookCell& cell : sheets.front().cells) {
                // Rows and columns count from 1, so column 3 of row 2 gives 'A' + 3 - 1 = 'C' and
                // the key "C2". One letter is enough up to column 26 (Z); a test with wider sheets
                // needs a two-letter form here. If a cell name came twice, the later text would
                // replace the earlier one.
                texts[std::string(1, static_cast<char>('A' + cell.column - 1)) +
                      std::to_string(cell.row)] = cell.text;
            }
        }
        // A workbook without worksheets gives an empty map, which then fails the comparison with
        // the expected texts instead of reading a front() that does not exist.
        return texts;
    }
};

// What kAwkwardCsv must look like in a workbook. The enclosing quotes are gone and a doubled quote
// is one quote, while "007", "1e5" and "-0" keep their spelling and "=1/0" stays a text. The byte
// E9 of the CSV file, Windows-1252 for an e with an acute accent, is C3 A9 here because the
// workbook's texts are UTF-8.
const std::map<std::string, std::string> kAwkwardTexts = {
    {"A1", "007"},      {"B1", "1e5"},        {"C1", "-0"},         {"D1", "=1/0"},
    {"A2", " padded "}, {"B2", "two\nlines"}, {"C2", "say \"hi\""}, {"D2", "caf\xC3\xA9"},
};

// Converts Budget.pdb twice, once between named files and once between the standard streams, and
// compares both sheets with kAwkwardTexts, so that the two paths can not drift apart.
TEST_F(WorkbookCliTest, ToXlsxWritesEveryTextAsItStandsToAFileOrStandardOutput) {
    ToolRun run = RunTool({"-v", "to-xlsx", File("Budget.pdb"), File("Budget.xlsx")});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    // With -v the run reports one summary line on the error stream: two rows of four fields make 8
    // cells. The byte count is taken from the finished file after the run, so the line has to
    // state the size of what was really written.
    EXPECT_EQ(run.err,
              File("Budget.pdb") + " -> " + File("Budget.xlsx") + ": 8 cells, 2 rows, 4 columns, " +
                  std::to_string(std::filesystem::file_size(File("Budget.xlsx"))) + " bytes\n");
    EXPECT_EQ(SheetTexts(File("Budget.xlsx")), kAwkwardTexts);

    // From standard input to standard output: the same sheet, and no scratch file left.
    std::filesystem::create_directories(File("tmp"));
#ifndef _WIN32
    // Temporary files go into an empty folder of the test's own, so that the check at the end
    // finds a scratch file that the run through the standard streams left behind. The variable has
    // to be set before that run.
    std::optional<testing::ScopedVariable> tmpdir{std::in_place, "TMPDIR", File("tmp")};
#endif
    ToolRun piped = RunTool({"to-xlsx", "-", "-"}, ReadFileBytes(File("Budget.pdb")));
    EXPECT_EQ(piped.status, kExitSuccess) << piped.err;
    // No -v here, so the error stream must stay empty. The workbook itself goes to standard
    // output, where a message would become part of the archive.
    EXPECT_EQ(piped.err, "");
    // SheetTexts reads from a path, so the bytes caught from standard output are put into a file
    // first.
    WriteFileBytes(File("piped.xlsx"), piped.out);
    EXPECT_EQ(SheetTexts(File("piped.xlsx")), kAwkwardTexts);
    EXPECT_TRUE(std::filesystem::is_empty(File("tmp")));
}

// A database whose cell records are out of the sheet's order or repeated: the workbook holds
// each cell once, with its last record's text, and the warnings name the records and say what
// the workbook leaves out.
TEST_F(WorkbookCliTest, CellRecordsOutOfOrderAreNamedAndWhatTheWorkbookLeavesOutIsSaid) {
    // One row of three fields gives the cells A1, B1 and C1. Their records are 3, 4 and 5, since
    // records 1 and 2 of the database are not cells; the record numbers in the warnings below
    // count that way.
    WriteFileBytes(File("in.csv"), "a,b,c\r\n");
    ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb", File("in.csv"),
                       File("good.pdb")})
                  .status,
              kExitSuccess);
    const std::string good = ReadFileBytes(File("good.pdb"));
    // A record's address (row, column) stands 16 bytes before its text.
    auto addressOf = [&good](char text) { return good.find(std::string{text, '\0'}) - 16; };
    std::string repeated = good;  // C1 "c" is A1 again
    // The column byte of "c" goes from 3 to 1, so the records read A1 "a", B1 "b", A1 "c". Record
    // 5 is then the one out of order, and its text "c" wins over "a" in the workbook.
    repeated[addressOf('c') + 1] = 1;
    std::string swapped = good;  // A1 "a" and B1 "b" hold each other's cells
    // Exchanging the column bytes 1 and 2 leaves the texts in place: record 3 is now B1 "a" and
    // record 4 is A1 "b". No cell comes twice, but record 4 stands before its forerunner in the
    // sheet's order and is the one named.
    std::swap(swapped[addressOf('a') + 1], swapped[addressOf('b') + 1]);
    WriteFileBytes(File("repeated.pdb"), repeated);
    WriteFileBytes(File("swapped.pdb"), swapped);
    struct Case {
        const char* file;
        std::map<std::string, std::string> texts;
        std::string warning;
    };
    // The untouched database is the control: it must convert without a warning, which shows that
    // the warnings of the other two come from the changed bytes.
    const Case cases[] = {
        {"good.pdb", {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}}, ""},
        {"repeated.pdb",
         {{"A1", "c"}, {"B1", "b"}},
         ": warning: record 5 holds cell A1, which comes before cell B1 of the record before it\n"},
        {"swapped.pdb",
         {{"A1", "b"}, {"B1", "a"}, {"C1", "c"}},
         ": warning: record 4 holds cell A1, which comes before cell B1 of the record before it\n"},
    };
    for (const Case& c : cases) {
        const std::string out = File(std::string(c.file) + ".xlsx");
        ToolRun run = RunTool({"to-xlsx", File(c.file), out});
        EXPECT_EQ(run.status, kExitSuccess) << c.file << run.err;
        EXPECT_EQ(SheetTexts(out), c.texts) << c.file;
        if (c.warning.empty()) {
            EXPECT_EQ(run.err, "") << c.file;
        } else {
            // The start of the output is compared exactly, file name and record included. What the
            // workbook leaves out is looked for separately, so the text between the two can change
            // without breaking this test.
            EXPECT_TRUE(run.err.starts_with(File(c.file) + c.warning)) << run.err;
            EXPECT_NE(run.err.find("the texts of a cell's earlier records are not in it"),
                      std::string::npos)
                << run.err;
        }
        // The same conversion again, now over the existing output: -q must silence the warnings.
        EXPECT_EQ(RunTool({"-q", "to-xlsx", File(c.file), out}).err, "") << c.file;
    }
}

// Covers three kinds of failure: two inputs that lead to one output name, an input of the wrong
// form, and a single conversion onto a file that already exists or into a folder that does not.
TEST_F(WorkbookCliTest, ABatchNamesItsWorkbooksXlsxAndAFailureLeavesTheTargetAsItWas) {
    WriteFileBytes(File("Other.csv"), "\"x\"\r\n");
    // No separator options are needed, since a single quoted field holds neither a separator nor a
    // decimal symbol.
    ASSERT_EQ(RunTool({"to-pdb", File("Other.csv"), File("Other.pdb")}).status, kExitSuccess);
    // Other.pdb and Other.csv both lead to out/Other.xlsx. The later input is refused because of
    // the name clash, and that is the one message expected for it. The two good inputs are still
    // converted, although the whole run ends with kExitFailure.
    ToolRun run = RunTool({"to-xlsx", "-j", "2", File("Budget.pdb"), File("Other.pdb"),
                           File("Other.csv"), "--output-dir", File("out")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, File("Other.csv") + ": " + File("out") +
                           "/Other.xlsx is already the output of " + File("Other.pdb") + "\n");
    // Here the CSV file has an output name to itself, so its content is what gets it refused. The
    // message has to name the command that would take the file, and no workbook may be left in the
    // folder.
    ToolRun csv = RunTool({"to-xlsx", File("Budget.csv"), "--output-dir", File("csv")});
    EXPECT_EQ(csv.status, kExitFailure);
    EXPECT_FALSE(FileExists(File("csv/Budget.xlsx")));
    EXPECT_EQ(csv.err, File("Budget.csv") +
                           ": PDB input file: not a TbRl file (this looks like a CSV file: "
                           "convert it with to-pdb)\n");
    // A folder is listed in no fixed order, so the names are gathered in a set. Comparing the
    // whole set also shows that no temporary file stayed beside the two workbooks.
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, (std::set<std::string>{"Budget.xlsx", "Other.xlsx"}));
    EXPECT_EQ(SheetTexts(File("out/Budget.xlsx")), kAwkwardTexts);
    EXPECT_EQ(SheetTexts(File("out/Other.xlsx")),
              (std::map<std::string, std::string>{{"A1", "x"}}));

    // A failed conversion keeps the old file.
    WriteFileBytes(File("kept.xlsx"), testing::kOldTarget);
    // The target already holds bytes of its own. They must survive, so the failure may not come
    // after the old file has been opened for writing or removed.
    EXPECT_EQ(RunTool({"to-xlsx", File("Budget.csv"), File("kept.xlsx")}).status, kExitFailure);
    EXPECT_EQ(ReadFileBytes(File("kept.xlsx")), testing::kOldTarget);
    // So does one whose output cannot be made, named as a workbook.
    ToolRun noFolder = RunTool({"to-xlsx", File("Budget.pdb"), File("none/out.xlsx")});
    // The folder "none" does not exist. The comparison stops at the opening parenthesis because
    // the reason that follows it comes from the system and differs between platforms.
    EXPECT_EQ(noFolder.status, kExitFailure);
    EXPECT_TRUE(
        noFolder.err.starts_with(File("none/out.xlsx") + ": workbook output file: can not open ("))
        << noFolder.err;
}

// Options that to-xlsx has no use for are bad usage instead of being ignored, so that a user does
// not believe they had an effect. Each is tried alone, and the message must name it and say why it
// does not apply.
TEST_F(WorkbookCliTest, OptionsOfTheCsvFormAreRefusedForToXlsxNamingTheOption) {
    const std::string tail = " (to-xlsx writes no CSV file)";
    const std::string noSeparators =
        " means nothing for a workbook, which holds the database's texts as they are, with no "
        "separators" +
        tail;
    struct Case {
        std::vector<std::string> options;
        std::string problem;
    } cases[] = {
        {{"--list-separator", ";"}, "--list-separator" + noSeparators},
        {{"--decimal-symbol", ","}, "--decimal-symbol" + noSeparators},
        {{"--utf8"},
         "--utf8 means nothing for a workbook, which holds its texts in Unicode" + tail},
        {{"--cells-only"},
         "--cells-only is for to-csv: a workbook holds the whole sheet, its cells on the first "
         "worksheet"},
        {{"--keep-from", File("Budget.pdb")}, "--keep-from is for to-pdb"},
        {{"--json"}, "--json is for info"},
    };
    // The option goes in front of the command, and the rest of the line is a conversion that would
    // succeed without it. The refusal therefore comes from the option, and out.xlsx must not have
    // been created.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"to-xlsx", File("Budget.pdb"), File("out.xlsx")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitUsage) << c.options[0];
        // The expected start runs through the line break to "Usage:", so the reason must be the
        // complete first line, with nothing added at its end.
        EXPECT_TRUE(run.err.starts_with("tabrel-csv: " + c.problem + "\nUsage:")) << run.err;
        EXPECT_FALSE(FileExists(File("out.xlsx"))) << c.options[0];
    }
}

// The same bytes are offered under a workbook's name and under a CSV name, and CSV text under a
// workbook's name. The content decides how a file is read; the name matters when the two disagree,
// where it leads to a note or a refusal.
TEST_F(WorkbookCliTest, AWorkbookIsToldByItsContentWhateverItsName) {
    ASSERT_EQ(RunTool({"to-xlsx", File("Budget.pdb"), File("Budget.xlsx")}).status, kExitSuccess);
    std::filesystem::copy_file(File("Budget.xlsx"), File("looks.csv"));
    const std::string hint = "this looks like a workbook (.xlsx): convert it with to-pdb";

    ToolRun toCsv = RunTool({"to-csv", File("Budget.xlsx"), File("out.csv")});
    EXPECT_EQ(toCsv.status, kExitFailure);
    EXPECT_EQ(toCsv.err,
              File("Budget.xlsx") + ": PDB input file: not a TbRl file (" + hint + ")\n");
    // The command info puts its finding on standard output, as part of its report, and still
    // returns failure because the file is no database. That is why the hint is searched in out and
    // not in err.
    ToolRun info = RunTool({"info", File("looks.csv")});
    EXPECT_EQ(info.status, kExitFailure);
    EXPECT_NE(info.out.find(hint), std::string::npos) << info.out;

    // A name that says workbook on CSV text is refused, and the target kept.
    std::filesystem::copy_file(File("Budget.csv"), File("text.xlsx"));
    WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
    // The reverse case: the extension promises a workbook but the bytes are CSV text. Reading it
    // as CSV anyway would hide the mix-up, so the command stops, says how to rename the file, and
    // leaves kept.pdb alone.
    ToolRun text = RunTool({"to-pdb", File("text.xlsx"), File("kept.pdb")});
    EXPECT_EQ(text.status, kExitFailure);
    EXPECT_EQ(text.err, File("text.xlsx") +
                            ": not a workbook: a workbook is a zip archive, and this file does not "
                            "start as one (if it holds CSV text, give it the extension .csv)\n");
    EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);

    // A workbook named as CSV, with the CSV form's options, is read as a workbook, each of
    // them noted: never as CSV text.
    ToolRun named =
        RunTool({"--list-separator", ";", "--utf8", "to-pdb", File("looks.csv"), File("kept.pdb")});
    const std::string in = File("looks.csv") + ": note: ";
    // Three notes in a fixed order: how the file is read, then one for each option that was left
    // out. For to-xlsx the same options are bad usage, but here they could have been meant for a
    // CSV file. Only the start is compared because a note on the database name can follow,
    // "Budget" in the workbook against "kept" in the output's name.
    EXPECT_TRUE(named.err.starts_with(
        in + "the file is a workbook (a zip archive), not CSV text: read as a workbook\n" + in +
        "--list-separator means nothing for a workbook, which holds the database's texts as "
        "they are, with no separators: left out\n" +
        in + "--utf8 means nothing for a workbook, which holds its texts in Unicode: left out\n"))
        << named.err;
    EXPECT_EQ(named.err.find("CSV input file"), std::string::npos) << named.err;
    // -q drops the notes, even though --utf8 is again given for a workbook.
    ToolRun quiet = RunTool({"-q", "--utf8", "to-pdb", File("Budget.xlsx"), File("kept.pdb")});
    EXPECT_EQ(quiet.err.find("note:"), std::string::npos) << quiet.err;
}

// ---- The way back: to-pdb of a workbook ----

const std::string kFixtures = TABREL_TEST_DATA_DIR "/xlsx/";

// Messages with each "@" standing for the path of the input.
std::string WithPath(std::string messages, const std::string& path) {
    // The search goes on behind the path just put in, so an "@" within the path itself is not
    // replaced again. With the path "/a@b" put at position 0, the next search starts at 4, the
    // path's length.
    for (size_t at = messages.find('@'); at != std::string::npos;
         at = messages.find('@', at + path.size())) {
        messages.replace(at, 1, path);
    }
    return messages;
}

// The database as the handheld has it, pdb -> xlsx -> pdb through the tool as a user runs it:
// the same bytes, the name that the workbook holds winning over the file's.
TEST_F(WorkbookCliTest, ADatabaseComesBackFromItsWorkbookWithTheSameBytes) {
    // In a folder of its own: on Windows budget.pdb and the fixture's Budget.pdb are one file.
    std::filesystem::create_directory(File("example"));
    // The command reads the example's CSV file with fixed separators, so that the database does
    // not depend on regional settings. Its name becomes "budget", after the output file.
    ASSERT_EQ(
        RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                 TABREL_TEST_DATA_DIR "/../../examples/budget.csv", File("example/budget.pdb")})
            .status,
        kExitSuccess);
    // Copying the file does not change the name stored inside it: renamed.pdb still holds
    // "Budget". Its workbook is therefore written to renamed.xlsx but carries "Budget", which is
    // what brings about the note on names.
    std::filesystem::copy_file(File("Budget.pdb"), File("renamed.pdb"));
    struct Case {
        const char* database;
        std::string nameNote;  // the note when the files give another name
    } cases[] = {
        {"example/budget", ""},
        {"Budget", ""},
        {"renamed",
         ": note: the database is named \"Budget\", the name that the workbook holds, not "
         "\"renamed\" after "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        const std::string pdb = File(std::string(c.database) + ".pdb");
        const std::string xlsx = File(std::string(c.database) + ".xlsx");
        // The bytes are read before the way back, because the conversion from the workbook writes
        // over the very file they came from.
        const std::string original = ReadFileBytes(pdb);
        ASSERT_EQ(RunTool({"to-xlsx", pdb, xlsx}).status, kExitSuccess);
        ToolRun back = RunTool({"to-pdb", xlsx, pdb});
        EXPECT_EQ(back.status, kExitSuccess) << back.err;
        // The whole error stream is compared: nothing at all when the names agree, and otherwise
        // exactly the one note, ending with the path of the output.
        EXPECT_EQ(back.err, c.nameNote.empty() ? "" : xlsx + c.nameNote + pdb + "\n");
        EXPECT_EQ(ReadFileBytes(pdb), original);

        // Standard input to standard output, and standard input to a file named otherwise.
        ToolRun piped = RunTool({"to-pdb", "-", "-"}, ReadFileBytes(xlsx));
        EXPECT_EQ(piped.status, kExitSuccess) << piped.err;
        // Standard output gives no file name to take the database's name from, and the bytes must
        // still equal the original. The name therefore has to come out of the workbook.
        EXPECT_EQ(piped.out, original);
        ToolRun named = RunTool({"to-pdb", "-", File("piped.pdb")}, ReadFileBytes(xlsx));
        EXPECT_EQ(named.status, kExitSuccess) << named.err;
        EXPECT_EQ(ReadFileBytes(File("piped.pdb")), original);
        // The output is called piped.pdb in each turn of the loop, a name none of the databases
        // has, so the note is expected for all three cases, this time with "standard input" in
        // place of a path.
        EXPECT_NE(named.err.find("standard input: note: the database is named"), std::string::npos)
            << named.err;
    }
    // With --keep-from the database is named after the output, as from a CSV file, with a note
    // when that is not the earlier database's name.
    ToolRun kept = RunTool(
        {"--keep-from", File("renamed.pdb"), "to-pdb", File("Budget.xlsx"), File("Hot.pdb")});
    // --keep-from changes where the name comes from: the output's name "Hot" is used although the
    // workbook holds "Budget". The handheld tells databases apart by name, so the note has to say
    // that the result counts as another sheet, and which output name would avoid it.
    EXPECT_EQ(kept.status, kExitSuccess) << kept.err;
    EXPECT_NE(kept.err.find(File("Hot.pdb") + ": note: the database is named \"Hot\" after " +
                            File("Hot.pdb") + ", and " + File("renamed.pdb") +
                            " is named \"Budget\": the handheld will take it for another "
                            "sheet than \"Budget\"; to keep the old name, name the output " +
                            File("Budget.pdb") + "\n"),
              std::string::npos)
        << kept.err;
    // A database file starts with its name. The length 4 takes in the zero byte behind "Hot", so a
    // longer name that merely begins with these letters, or rests of "Budget" directly behind
    // them, would fail.
    EXPECT_EQ(ReadFileBytes(File("Hot.pdb")).substr(0, 4), std::string("Hot\0", 4));
}

#ifndef _WIN32  // file names in UTF-8
// A name with a character beyond ASCII: the names are compared as the database holds them
// (Windows-1252) and shown as the terminal's text; a name that the files give with a character
// Windows-1252 lacks is refused, never put into a database as its UTF-8 bytes.
TEST_F(WorkbookCliTest, NamesBeyondAsciiAreComparedAsTheDatabaseHoldsThem) {
    WriteFileBytes(File("in.csv"), "x\r\n");
    const std::string pdb = File("M\xC3\xBCller.pdb");
    ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "--utf8", "to-pdb",
                       File("in.csv"), pdb})
                  .status,
              kExitSuccess);
    const std::string original = ReadFileBytes(pdb);
    // Makes sure that the stored name has the single byte FC for the u with two dots, and not the
    // two UTF-8 bytes C3 BC of the file name. Without this the comparisons below could pass with a
    // wrongly stored name on both sides.
    ASSERT_NE(original.find("M\xFCller"), std::string::npos);
    const std::string xlsx = File("M\xC3\xBCller.xlsx");
    ASSERT_EQ(RunTool({"to-xlsx", pdb, xlsx}).status, kExitSuccess);
    // The outputs go into a folder of their own, so that the first case can use the very same file
    // name as the original without writing over it.
    std::filesystem::create_directory(File("back"));
    // Some of the literals below are split, as in "\x9F" "e": a hexadecimal escape takes in as
    // many hexadecimal digits as follow, so an "e" or "d" directly behind it would be read as part
    // of the number. The last name starts with C5 81, which is U+0141, the character that the
    // message reports.
    struct Case {
        std::string output;
        int status;
        std::string err;  // "@" stands for the workbook, "#" for the output
    } cases[] = {
        {File("back/M\xC3\xBCller.pdb"), kExitSuccess, ""},
        {File("back/Stra\xC3\x9F"
              "e.pdb"),
         kExitSuccess,
         "@: note: the database is named \"M\xC3\xBCller\", the name that the workbook holds, "
         "not \"Stra\xC3\x9F"
         "e\" after #\n"},
        {File("back/\xC5\x81\xC3\xB3"
              "d\xC5\xBA.pdb"),
         kExitFailure,
         "#: the database name: U+0141 has no Windows-1252 form, and the database holds its name "
         "in Windows-1252: give the output file a name without that character (the database is "
         "named after it)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ToolRun run = RunTool({"to-pdb", xlsx, c.output});
        EXPECT_EQ(run.status, c.status);
        std::string err = c.err;
        for (size_t at; (at = err.find('@')) != std::string::npos;) {
            err.replace(at, 1, xlsx);
        }
        for (size_t at; (at = err.find('#')) != std::string::npos;) {
            err.replace(at, 1, c.output);
        }
        EXPECT_EQ(run.err, err);
        // Even with another output name, the bytes equal the original's, since the workbook's name
        // is kept. The refused name must leave no file behind.
        if (c.status == kExitSuccess) {
            EXPECT_EQ(ReadFileBytes(c.output), original);
        } else {
            EXPECT_FALSE(FileExists(c.output));
        }
    }
}
#endif

// Workbooks as LibreOffice and Gnumeric save them after an edit (tests/data/xlsx): the messages
// a user needs, in the tool's form, none with -q; the edit alone comes back.
TEST_F(WorkbookCliTest, WorkbooksSavedBySpreadsheetsGiveTheMessagesAUserNeeds) {
    const std::string pdb = File("budget.pdb");
    ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                       TABREL_TEST_DATA_DIR "/../../examples/budget.csv", pdb})
                  .status,
              kExitSuccess);
    const std::string original = ReadFileBytes(pdb);
    // Shared by the two fixtures in which dates, percentages and truth values were typed. It
    // begins behind the first path, so the cases put "@" in front of it, and WithPath then fills
    // in the path on each of the three lines.
    const std::string typed =
        ": note: budget!B7: a number shown as a date, which the cell holds as the number "
        "\"46381\": \"46381\" is written (to keep what it shows, type it as a text)\n"
        "@: note: budget!C7: a number shown as a percentage, which the cell holds as the number "
        "\"0.15\": \"0.15\" is written (to keep what it shows, type it as a text)\n"
        "@: note: budget!D7: a truth value: \"TRUE\" is written\n";
    struct Case {
        const char* fixture;
        std::string err;   // "@" stands for the fixture's path
        const char* cell;  // a text of the database that comes back, "" for the same bytes
    } cases[] = {
        {"budget.xlsx", "", ""},
        {"gnumeric-resaved.xlsx", "", ""},
        {"lo-changed-text.xlsx", "", "\"Groceries\""},
        {"lo-rich-text.xlsx", "", "\"Items here\""},
        {"lo-typed.xlsx", "@" + typed, "\"=1/0\",\"=B2*2\""},
        {"gnumeric-typed.xlsx", "@" + typed, "\"=1/0\",\"=B2*2\""},
        {"lo-sheets.xlsx",
         "@: note: the workbook holds 3 worksheets: the first, budget, is the sheet; the others "
         "are left out\n",
         ""},
        {"lo-sheet-before.xlsx",
         "@: note: the workbook holds 3 worksheets: budget, the one that holds the cells that "
         "Tabrel sheet data lists, is the sheet; the others are left out\n",
         ""},
        {"openpyxl-sheet-before.xlsx",
         "@: note: the workbook holds 3 worksheets: budget, the one that holds the cells that "
         "Tabrel sheet data lists, is the sheet; the others are left out\n",
         ""},
        {"lo-inserted-row.xlsx",
         "@: note: rows stand elsewhere than in the sheet as to-xlsx wrote it, and each cell "
         "keeps the attribute of the cell it was there: rows 4 to 6 were rows 3 to 5\n",
         "\"Fuel\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string fixture = kFixtures + c.fixture;
        const std::string expected = WithPath(c.err, fixture);
        // The output is called budget.pdb in a folder of its own, so its name agrees with the one
        // the workbooks hold and no note on names mixes with the expected messages.
        const std::string out = File("out/budget.pdb");
        std::filesystem::create_directories(File("out"));
        ToolRun run = RunTool({"to-pdb", fixture, out});
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_EQ(run.err, expected);
        const std::string back = ReadFileBytes(out);
        // An empty cell text means that the edit touched nothing the database holds, and the bytes
        // must be the same. Otherwise the database is converted to CSV, and the edited text is
        // looked for there in its quotes, which keeps it from matching part of a longer text.
        if (std::string(c.cell).empty()) {
            EXPECT_EQ(back, original);
        } else {
            ToolRun csv = RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-csv", out,
                                   File("out/budget.csv")});
            ASSERT_EQ(csv.status, kExitSuccess) << csv.err;
            EXPECT_NE(ReadFileBytes(File("out/budget.csv")).find(c.cell), std::string::npos);
        }
        ToolRun quiet = RunTool({"-q", "to-pdb", fixture, out});
        EXPECT_EQ(quiet.status, kExitSuccess);
        EXPECT_EQ(quiet.err, "");
        // -q may change what is said but not what is written: the bytes must equal those of the
        // run with messages.
        EXPECT_EQ(ReadFileBytes(out), back);
    }
}

// An OpenDocument file is told by its mimetype entry, whatever its name: a spreadsheet (.ods)
// converts as its .xlsx twin does, with the same messages, and info, to-csv and to-pdb name
// any other OpenDocument file alike.
TEST_F(WorkbookCliTest, OpenDocumentFilesAreToldByContentAndNamedAlikeByEachCommand) {
    // The database of budget.xlsx, which is that of examples/budget.csv.
    const std::string pdb = File("budget.pdb");
    // No separators are given: a workbook keeps its cells apart by itself, so regional settings
    // play no part in reading it.
    ASSERT_EQ(RunTool({"to-pdb", kFixtures + "budget.xlsx", pdb}).status, kExitSuccess);
    const std::string original = ReadFileBytes(pdb);
    const std::string ods = File("budget.ods");
    std::filesystem::copy_file(kFixtures + "lo-untouched.ods", ods);
    std::filesystem::copy_file(kFixtures + "lo-untouched.ods", File("sheet.csv"));

    ToolRun back = RunTool({"to-pdb", ods, pdb});
    EXPECT_EQ(back.status, kExitSuccess);
    EXPECT_EQ(back.err, "");
    // The spreadsheet file writes over the database that came from the .xlsx file, and the bytes
    // must not change. Both forms thus lead to one and the same database.
    EXPECT_EQ(ReadFileBytes(pdb), original);
    ToolRun piped = RunTool({"to-pdb", "-", "-"}, ReadFileBytes(ods));
    EXPECT_EQ(piped.out, original) << piped.err;
    ToolRun named = RunTool({"to-pdb", File("sheet.csv"), File("sheet.pdb")});
    EXPECT_EQ(named.status, kExitSuccess) << named.err;
    // The copy named sheet.csv is converted, with a note that its content was followed and not its
    // name.
    EXPECT_NE(named.err.find("the file is a workbook (a zip archive), not CSV text"),
              std::string::npos)
        << named.err;
    ToolRun batch = RunTool({"to-pdb", ods, "--output-dir", File("out")});
    EXPECT_EQ(batch.status, kExitSuccess) << batch.err;
    EXPECT_EQ(ReadFileBytes(File("out/budget.pdb")), original);

    // The messages of an edited spreadsheet are those of its .xlsx twin, cell for cell.
    std::filesystem::create_directories(File("ods"));
    std::filesystem::create_directories(File("xlsx"));
    for (const char* edit : {"lo-typed", "lo-inserted-row"}) {
        SCOPED_TRACE(edit);
        const std::string twin = kFixtures + edit + ".xlsx";
        const std::string spreadsheet = kFixtures + edit + ".ods";
        ToolRun fromOds = RunTool({"to-pdb", spreadsheet, File("ods/budget.pdb")});
        ToolRun fromXlsx = RunTool({"to-pdb", twin, File("xlsx/budget.pdb")});
        EXPECT_EQ(fromOds.status, kExitSuccess);
        EXPECT_EQ(fromXlsx.status, kExitSuccess);
        // Guards the comparison below: if both runs said nothing, equal messages would prove
        // nothing about the edits.
        EXPECT_NE(fromXlsx.err, "");
        std::string expected = fromXlsx.err;
        // The two runs name different inputs, so the .xlsx path is replaced by the .ods path in
        // the expected text. The search resumes behind the inserted path, which keeps it from
        // scanning its own replacement.
        for (size_t at = expected.find(twin); at != std::string::npos;
             at = expected.find(twin, at + spreadsheet.size())) {
            expected.replace(at, twin.size(), spreadsheet);
        }
        EXPECT_EQ(fromOds.err, expected);
        EXPECT_EQ(ReadFileBytes(File("ods/budget.pdb")), ReadFileBytes(File("xlsx/budget.pdb")));
    }

    // The hint is shared by info and to-csv, which both want a database. The error of to-pdb is
    // kept apart because that command does take a spreadsheet; an empty one means that the
    // conversion is not tried in this table.
    struct Case {
        const char* what;
        std::string path;
        std::string hint;        // of info and to-csv
        std::string toPdbError;  // "" for none
    };
    // The archive's mimetype says text document and its content is an empty element. The advice to
    // save the table as CSV therefore has to come from the declared type, not from reading the
    // document.
    const std::string letter = File("letter.odt");
    WriteFileBytes(letter, testing::OpenDocumentZip("application/vnd.oasis.opendocument.text",
                                                    {{"content.xml", "<x/>"}}));
    const std::string text = File("text.ods");
    std::filesystem::copy_file(File("Budget.csv"), text);
    const std::vector<Case> cases = {
        {"a spreadsheet", ods, "this looks like a workbook (.ods): convert it with to-pdb", ""},
        {"a text document", letter,
         "this is an OpenDocument text document (.odt), not a spreadsheet: save its table as "
         "CSV, and convert that",
         letter + ": this is an OpenDocument text document (.odt), not a spreadsheet: save its "
                  "table as CSV, and convert that\n"},
        {"CSV text named as a spreadsheet", text,
         "this looks like a CSV file: convert it with to-pdb",
         text + ": not a workbook: a workbook is a zip archive, and this file does not start as "
                "one (if it holds CSV text, give it the extension .csv)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun info = RunTool({"info", c.path});
        EXPECT_EQ(info.status, kExitFailure);
        EXPECT_NE(info.out.find(c.hint), std::string::npos) << info.out;
        ToolRun toCsv = RunTool({"to-csv", c.path, File("out.csv")});
        EXPECT_EQ(toCsv.status, kExitFailure);
        // to-csv wraps the hint in its own sentence, in parentheses, while info prints it within
        // its report. Comparing both with c.hint keeps the two commands at the same wording.
        EXPECT_EQ(toCsv.err, c.path + ": PDB input file: not a TbRl file (" + c.hint + ")\n");
        if (!c.toPdbError.empty()) {
            // The target is written anew for each case, so that the last check proves that this
            // run left it alone and not an earlier one.
            WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
            ToolRun toPdb = RunTool({"to-pdb", c.path, File("kept.pdb")});
            EXPECT_EQ(toPdb.status, kExitFailure);
            EXPECT_EQ(toPdb.err, c.toPdbError);
            EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
        }
    }
}

// The second worksheet of a workbook: the database name "out" (that of the output the tests
// write, which gives the same name), an empty sheet record, and a line for each cell (row, column,
// text) with the attribute 3840.
std::string ExtrasSheet(const std::vector<std::tuple<int, int, std::string>>& cells) {
    // Row 1 holds the format's marker, row 2 the database name and row 3 the fields of the sheet
    // record, with the values starting in column B. This must match the layout that the reader
    // expects, or the tests would fail on a damaged worksheet before they reach the cells.
    std::string xml = "<row r=\"1\">" + Inline("B1", std::string(kExtrasFormat)) +
                      "</row><row r=\"2\">" + Inline("B2", "out") + "</row><row r=\"3\">";
    for (size_t field = 0; field < kSheetRecordFields; ++field) {
        // Field 0 goes to B3, field 1 to C3 and so on. The single letter works for up to 25
        // fields, B to Z.
        xml += Inline(std::string(1, static_cast<char>('B' + field)) + "3", "0");
    }
    xml += "</row>";
    // This counts the lines of the list and has nothing to do with the row of the listed cell,
    // which goes into column A as a value. For {1, 1, "007"} the line kFirstCellRow holds 1, 1,
    // 3840 and 007 in the columns A to D.
    int row = kFirstCellRow;
    for (const auto& [cellRow, cellColumn, text] : cells) {
        const std::string r = std::to_string(row++);
        xml += "<row r=\"" + r + "\">" + Inline("A" + r, std::to_string(cellRow)) +
               Inline("B" + r, std::to_string(cellColumn)) + Inline("C" + r, "3840") +
               Inline("D" + r, text) + "</row>";
    }
    return xml;
}

// A workbook of the sheet S (its sheetData) and, when given, the second worksheet.
std::string Book(const std::string& sheet, const std::string& data = "") {
    testing::Worksheets sheets = {{"S", sheet}};
    // Without the second argument the workbook looks like one made elsewhere: there is no earlier
    // sheet to compare with, and the attributes take their defaults.
    if (!data.empty()) {
        sheets.emplace_back(std::string(kExtrasSheetName), data);
    }
    return MakeBook(sheets);
}

// A failure names the worksheet and the cell, or the part, as the reader words it, never in
// the words of the CSV form; the target stays as it was.
TEST_F(WorkbookCliTest, AWorkbookThatCannotBeConvertedIsAnErrorNamingTheCell) {
    // One character more than a cell may hold. The limits of the sheet are tried in the same way
    // by the cases below: row 255 is one past the last row 254, and column IU is 9 * 26 + 21 =
    // 255, one past IT.
    const std::string long4096(kMaxCellTextLength + 1, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"a character Windows-1252 lacks",
         Book("<row r=\"7\">" + Inline("B7", "ok \xE4\xB8\xAD") + "</row>"),
         "S!B7: the character U+4E2D \"\xE4\xB8\xAD\" is not in Windows-1252"},
        {"a cell below row 254", Book("<row r=\"255\"><c r=\"A255\"><v>1</v></c></row>"),
         "S!A255: the cell lies below row 254"},
        {"a cell right of column IT", Book("<row r=\"3\">" + Inline("IU3", "x") + "</row>"),
         "S!IU3: the cell lies right of column IT"},
        {"a text too long", Book("<row r=\"2\">" + Inline("C2", long4096) + "</row>"),
         "S!C2: the text holds more than 4095 characters"},
        {"an archive without a workbook", testing::Zip({{"[Content_Types].xml", "x"}}),
         "not a workbook: the part xl/workbook.xml is missing"},
        {"a damaged second worksheet",
         Book("<row r=\"1\">" + Inline("A1", "x") + "</row>",
              "<row r=\"1\">" + Inline("B1", "tabrel-sheet-data 9") + "</row>"),
         "Tabrel sheet data!B1: \"tabrel-sheet-data 1\" is missing here"},
    };
    WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(File("bad.xlsx"), c.bytes);
        ToolRun run = RunTool({"to-pdb", File("bad.xlsx"), File("kept.pdb")});
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_TRUE(run.err.starts_with(File("bad.xlsx") + ": " + c.reason)) << run.err;
        EXPECT_EQ(run.err.find("CSV"), std::string::npos) << run.err;
        // The first line break must be the last character, so the failure is told in exactly one
        // line, without a second message behind it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
        // The same from standard input.
        ToolRun piped = RunTool({"to-pdb", "-", "-"}, c.bytes);
        EXPECT_EQ(piped.status, kExitFailure);
        EXPECT_TRUE(piped.err.starts_with("standard input: " + c.reason)) << piped.err;
        // The output stream must be empty: a reader at the other end of a pipe would otherwise get
        // the beginning of a database that was never finished.
        EXPECT_EQ(piped.out, "");
    }
}

// The earlier sheet that the cells are compared with: the second worksheet, or --keep-from's
// database in its place; --keep-spelling gives the earlier texts back, and without an earlier
// sheet to compare with it is bad usage.
TEST_F(WorkbookCliTest, TheCellsAreComparedWithTheSecondWorksheetOrKeepFrom) {
    const std::string in = File("in.xlsx");
    // The cell holds the number 7, while the second worksheet lists "007" for it. Both have the
    // same value in different spellings, which is the situation that --keep-spelling is about.
    const std::string spelled =
        Book("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", ExtrasSheet({{1, 1, "007"}}));
    // The common middle of the messages on spelling. It has no path and no word such as "warning"
    // or "note" in front, because the kind of message depends on whether --keep-spelling was
    // given.
    const std::string respelled =
        ": cell A1: \"7\" is \"007\" of the sheet as to-xlsx wrote it in another spelling";
    // In the workbooks below, a bare <v> is a number and Inline makes a text. The difference
    // decides the outcome: the number 7 over "007" counts as respelled, whereas the text "7" was
    // typed on purpose and stays "7" without a message, even with --keep-spelling. The last case
    // takes its "007" from A1 of Budget.pdb instead of the second worksheet.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> options;
        std::string err;  // "@" stands for in.xlsx
        std::string csv;  // the CSV file of the database that comes back
    } cases[] = {
        {"a number typed over a text",
         spelled,
         {},
         "@: warning" + respelled +
             " (the cell holds a number now, which the workbook spells its own way)\n"
             "@: warning: to give these cells their texts from the sheet as to-xlsx wrote it "
             "back, convert again with --keep-spelling\n",
         "\"7\"\r\n"},
        {"given its spelling back",
         spelled,
         {"--keep-spelling"},
         "@: note" + respelled + ": the cell keeps \"007\"\n",
         "\"007\"\r\n"},
        {"a text typed over a text, whatever its value",
         Book("<row r=\"1\">" + Inline("A1", "7") + "</row>", ExtrasSheet({{1, 1, "007"}})),
         {"--keep-spelling"},
         "",
         "\"7\"\r\n"},
        {"a value where a formula stood",
         Book("<row r=\"1\">" + Inline("A1", "5") + "</row>", ExtrasSheet({{1, 1, "=A2+1"}})),
         {},
         "@: warning: cell A1: \"5\" stands where the sheet as to-xlsx wrote it held the formula "
         "\"=A2+1\"\n"
         "@: warning: to keep the formulas, type them back into their cells as texts and convert "
         "again\n",
         "\"5\"\r\n"},
        {"a workbook made elsewhere",
         Book("<row r=\"1\">" + Inline("A1", "x") + "<c r=\"B1\" t=\"e\"><v>#N/A</v></c></row>"),
         {},
         "@: note: the workbook has no worksheet Tabrel sheet data (it was made elsewhere): the "
         "cell attributes, the sheet's numbers and records 1 and 2 take their defaults\n"
         "@: warning: S!B1: the error value \"#N/A\", without a formula: its text is written (a "
         "spreadsheet saved a result that failed; type what the cell should hold)\n",
         "\"x\",\"#N/A\"\r\n"},
        {"an earlier database in place of the second worksheet",
         spelled,
         {"--keep-from", File("Budget.pdb")},
         "@: warning: cell A1: \"7\" is \"007\" of " + File("Budget.pdb") +
             " in another spelling (the cell holds a number now, which the workbook spells its "
             "own way)\n@: warning: to give these cells their texts from " +
             File("Budget.pdb") + " back, convert again with --keep-spelling\n" + File("out.pdb") +
             ": note: the database is named \"out\" after " + File("out.pdb") + ", and " +
             File("Budget.pdb") +
             " is named \"Budget\": the handheld will take it for another sheet than "
             "\"Budget\"; to keep the old name, name the output " +
             File("Budget.pdb") + "\n",
         "\"7\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(in, c.bytes);
        std::vector<std::string> args = c.options;
        // The output is out.pdb, which agrees with the name "out" that ExtrasSheet puts into the
        // workbook. No note on names appears unless --keep-from brings in a database called
        // "Budget".
        args.insert(args.end(), {"to-pdb", in, File("out.pdb")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        const std::string expected = WithPath(c.err, in);
        EXPECT_EQ(run.err, expected);
        // --cells-only leaves out the fixed lines below the cells, so the expected CSV text is
        // just the one row. The separators are fixed to make that text the same under all regional
        // settings.
        ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "--cells-only",
                           "to-csv", File("out.pdb"), File("out.csv")})
                      .status,
                  kExitSuccess);
        EXPECT_EQ(ReadFileBytes(File("out.csv")), c.csv);
    }
    // A CSV file holds no earlier texts.
    ToolRun csv = RunTool({"--keep-spelling", "to-pdb", File("Budget.csv"), File("out.pdb")});
    // --keep-spelling needs earlier texts to give back. A CSV input without --keep-from has none,
    // so the command line is refused before it can seem to have worked.
    EXPECT_EQ(csv.status, kExitUsage);
    EXPECT_TRUE(
        csv.err.starts_with("tabrel-csv: --keep-spelling is for --keep-from, or for "
                            "workbooks, which hold their earlier texts\n"))
        << csv.err;
}

// A batch of workbooks (and a CSV file among them) with -j: each output named .pdb in the
// folder, the messages in the inputs' order, a failure of one leaving the others converted;
// the separators, which the CSV file needs, are not noted for each workbook.
TEST_F(WorkbookCliTest, ABatchOfWorkbooksConvertsEachIntoTheFolder) {
    ASSERT_EQ(RunTool({"to-xlsx", File("Budget.pdb"), File("Budget.xlsx")}).status, kExitSuccess);
    // Row 300 is beyond the last row 254, so this input is sure to fail in the middle of the
    // batch, with good inputs before and after it.
    WriteFileBytes(File("broken.xlsx"), Book("<row r=\"300\"><c r=\"A300\"><v>1</v></c></row>"));
    WriteFileBytes(File("plain.csv"), "\"p\"\r\n");
    std::filesystem::copy_file(kFixtures + "lo-sheets.xlsx", File("sheets.xlsx"));
    ToolRun run = RunTool({"--list-separator", ",", "--decimal-symbol", ".", "-j", "3", "to-pdb",
                           File("Budget.xlsx"), File("broken.xlsx"), File("sheets.xlsx"),
                           File("plain.csv"), "--output-dir", File("out")});
    EXPECT_EQ(run.status, kExitFailure);
    const std::string sheets = File("sheets.xlsx") + ": note: ";
    // The three threads may finish in any order, but the messages must follow the inputs: first
    // broken.xlsx, then the two notes on sheets.xlsx. Budget.xlsx and plain.csv give none.
    // Comparing the whole text also shows that the separators are not noted for the workbooks.
    EXPECT_EQ(run.err, File("broken.xlsx") +
                           ": S!A300: the cell lies below row 254, the last row of a sheet\n" +
                           sheets +
                           "the workbook holds 3 worksheets: the first, budget, is the sheet; the "
                           "others are left out\n" +
                           sheets +
                           "the database is named \"budget\", the name that the workbook "
                           "holds, not \"sheets\" after " +
                           File("out") + "/sheets.pdb\n");
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
        written.insert(entry.path().filename().string());
    }
    // Three outputs for four inputs, with no broken.pdb and no temporary file left beside them.
    EXPECT_EQ(written, (std::set<std::string>{"Budget.pdb", "plain.pdb", "sheets.pdb"}));
    EXPECT_EQ(ReadFileBytes(File("out/Budget.pdb")), ReadFileBytes(File("Budget.pdb")));
}

// The outputs of a batch, workbooks and databases from workbooks alike, wait until all are
// written and are then renamed together, their folder synced once.
TEST_F(WorkbookCliTest, TheOutputsOfABatchAreCommittedTogether) {
    ASSERT_EQ(RunTool({"to-xlsx", File("Budget.pdb"), File("Budget.xlsx")}).status, kExitSuccess);
    // The copies give the batch two inputs with different names, and so two outputs in one folder.
    // That is the least with which a common commit can be told from one commit for each file.
    std::filesystem::copy_file(File("Budget.pdb"), File("Other.pdb"));
    std::filesystem::copy_file(File("Budget.xlsx"), File("Other.xlsx"));
    struct Case {
        const char* command;
        const char* extension;
    } cases[] = {{"to-xlsx", ".pdb"}, {"to-pdb", ".xlsx"}, {"to-csv", ".pdb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The plan is declared outside the inner block so that it outlives the object that uses
        // it. No fault is set in it; it serves here as a record of the file steps of the run, read
        // after that object is gone.
        FileFaultPlan plan;
        ToolRun run;
        {
            ScopedFileFaults faults(plan);
            run = RunTool({"-q", "-j", "2", c.command, File(std::string("Budget") + c.extension),
                           File(std::string("Other") + c.extension), "--output-dir",
                           File(std::string("out-") + c.command)});
        }
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        std::vector<size_t> creates;
        std::vector<size_t> renames;
        size_t folderSyncs = 0;
        // The positions in the record are what counts. For the steps create, create, rename,
        // rename, the lists are {0, 1} and {2, 3}.
        for (size_t i = 0; i < plan.steps.size(); ++i) {
            if (plan.steps[i] == FileStep::kCreateTemporary) {
                creates.push_back(i);
            } else if (plan.steps[i] == FileStep::kRename) {
                renames.push_back(i);
            } else if (plan.steps[i] == FileStep::kSyncFolder) {
                ++folderSyncs;
            }
        }
        ASSERT_EQ(creates.size(), 2u);
        ASSERT_EQ(renames.size(), 2u);
        // The last temporary file is created before the first rename. If each output were
        // committed as soon as it was ready, a rename would stand between the two creations. One
        // sync of the folder then covers both renames.
        EXPECT_LT(creates.back(), renames.front());
        EXPECT_EQ(folderSyncs, 1u);
    }
}

// Standard input is copied whole when it starts as a workbook: its bytes are no CSV lines, and
// the copy of a CSV file stops at the reader's limits.
TEST(WorkbookCopyTest, AWorkbookOnStandardInputIsCopiedWhole) {
    testing::TempDir dir;
    // The signature makes this count as a workbook. What follows breaks both limits of CSV text,
    // with more lines than kCsvMostLines and then a line longer than kCsvMaxLineLength, so a
    // complete copy shows that the limits were not applied.
    std::string zip(kZipSignature);
    zip += std::string(kCsvMostLines + 10, '\n');
    zip += std::string(3 * kCsvMaxLineLength + 10, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    } cases[] = {{"workbook", zip, true}, {"csv", zip.substr(2), false}};
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        const std::string copy = dir.File(std::string(c.name) + ".copy");
        // Both cases ask for kCsv, so the choice between copying whole and stopping at the limits
        // rests on the first bytes of the stream.
        CopyStreamToFile(in, "standard input", copy, InputKind::kCsv);
        EXPECT_EQ(ReadFileBytes(copy) == c.bytes, c.whole) << c.name;
    }
    // Up to one byte past the most a workbook holds, which the reader refuses for its size:
    // (printf 'PK\003\004'; cat /dev/zero) stops there.
    std::istringstream zeros(std::string(kZipSignature) + std::string(100000, '\0'));
    const std::string copy = dir.File("zeros.copy");
    CopyStreamToFile(zeros, "standard input", copy, InputKind::kCsv, CopyRules{1u << 20, 5000, {}});
    // 5000 + 1 bytes: the one byte too many lets the reader see that the workbook is over the
    // limit. A copy cut at exactly 5000 would look like a file that just fits.
    EXPECT_EQ(ReadFileBytes(copy).size(), 5001u);
}

// The spreadsheets' own changes of texts undone, with one note for each kind naming the cells;
// the edits kept.
TEST_F(WorkbookCliTest, TextsASpreadsheetChangedOnItsOwnComeBackWithANoteNamingTheCells) {
    // The untouched workbook gives the database to compare with. -q is used because its messages
    // do not matter here, and the output's name is used again below, so that no note on names
    // comes up.
    ASSERT_EQ(RunTool({"-q", "to-pdb", kFixtures + "rewrites.xlsx", File("rewrites.pdb")}).status,
              kExitSuccess);
    const std::string original = ReadFileBytes(File("rewrites.pdb"));
    // 234883072 - 2048 = 234881024. The bit is cleared in the comparison database too, as that was
    // also made by to-pdb, so the bytes can be equal although this note appears in each case.
    const std::string bit =
        "@: note: the sheet record's second number, 234883072, has its bit 2048 set (bit 0x08 of "
        "the record's byte 3), which the converter clears in every database it writes, as from "
        "a CSV file: the database holds 234881024\n";
    // The wording for several cells ("the texts"). The last case concerns a single cell and spells
    // out its message in the singular, so a change of wording has to be made in both places.
    const std::string kept =
        ": the spreadsheet that saved the workbook changed the texts on its "
        "own, ";
    const struct {
        const char* fixture;
        std::string err;  // "@" stands for the fixture's path
        bool same;        // the database comes back with the same bytes
    } cases[] = {
        {"lo-rewrites.xlsx",
         "@: note: cells B1, D3" + kept +
             "as LibreOffice does with line ends (a carriage return beside a line feed, or "
             "alone, read as a line feed): they keep their texts of the sheet as to-xlsx wrote "
             "it\n" +
             bit,
         true},
        {"gnumeric-rewrites.xlsx",
         "@: note: cells D1, A3" + kept +
             "as Gnumeric does with control characters, and LibreOffice in an .ods file (DEL "
             "dropped): they keep their texts of "
             "the sheet as to-xlsx wrote it\n" +
             bit,
         true},
        {"openpyxl-rewrites.xlsx",
         "@: note: cells A2, B2, C2" + kept +
             "as openpyxl and pandas do with an _xHHHH_ in a text (read as the character it "
             "names): they keep their texts of the sheet as to-xlsx wrote it\n" +
             bit,
         true},
        {"lo-text-over-text.xlsx",
         "@: note: cell D3: the spreadsheet that saved the workbook changed the text on its own, "
         "as LibreOffice does with line ends (a carriage return beside a line feed, or alone, "
         "read as a line feed): it keeps its text of the sheet as to-xlsx wrote it\n" +
             bit,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string fixture = kFixtures + c.fixture;
        ToolRun run = RunTool({"to-pdb", fixture, File("rewrites.pdb")});
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_EQ(run.err, WithPath(c.err, fixture));
        // Compared in both directions: the first three workbooks must give the original bytes
        // again, and the last one must not, because it also holds an edit that has to survive the
        // undoing.
        EXPECT_EQ(ReadFileBytes(File("rewrites.pdb")) == original, c.same);
    }
}

// Runs info on a workbook with a clear sheet and on one where two worksheets could be it, as text
// and as JSON. In both forms the report is complete although the status is a failure.
TEST_F(WorkbookCliTest, InfoTellsWhatAWorkbookHoldsInBothForms) {
    const std::string hint =
        "problem     this looks like a workbook (.xlsx): convert it with "
        "to-pdb: PDB input file: not a TbRl file (status 12)\n";
    // The first two lines of a report, with the size read from the fixture, so the expected text
    // stays right when a fixture is saved again.
    auto head = [](const std::string& path) {
        return "file        " + path + "\nsize        " +
               std::to_string(std::filesystem::file_size(path)) + " bytes\n";
    };
    const std::string before = kFixtures + "lo-sheet-before.xlsx";
    ToolRun text = RunTool({"info", before});
    // The status answers whether the file is a usable database, and a workbook is not one, however
    // well it can be described.
    EXPECT_EQ(text.status, kExitFailure);  // no database
    EXPECT_EQ(text.out, head(before) +
                            "worksheets  3: \"Sheet2\", \"budget\" (the sheet), \"Tabrel sheet "
                            "data\" (what the database holds besides its texts)\n"
                            "name        budget\nwritten     20 cells\ncells       20\n"
                            "rows        5\ncolumns     4\n" +
                            hint);
    // Here the sheet and a copy of it both match the listed texts. No worksheet is marked as the
    // sheet, and the lines for cells, rows and columns are missing, since they would depend on a
    // guess. The report gives the reason for which to-pdb would refuse the file.
    const std::string copied = kFixtures + "lo-sheet-copied.xlsx";
    text = RunTool({"info", copied});
    EXPECT_EQ(text.out,
              head(copied) +
                  "worksheets  3: \"budget\", \"budget_2\", \"Tabrel sheet data\" (what the "
                  "database holds besides its texts)\n"
                  "name        budget\nwritten     20 cells\n"
                  "to-pdb      refuses it: the worksheets \"budget\" and \"budget_2\" each hold "
                  "many of the texts that \"Tabrel sheet data\" lists for the sheet, so that any "
                  "of them may be the sheet (a copy of it?): move those that are not the sheet "
                  "into another workbook and convert again\n" +
                  hint);

    ToolRun json = RunTool({"info", "--json", before});
    EXPECT_EQ(json.status, kExitFailure);
    const std::string size = std::to_string(std::filesystem::file_size(before));
    // The complete JSON is compared, including the order of its members and the nulls, so a
    // program that reads this form notices a change here first.
    EXPECT_EQ(
        json.out,
        "{\n  \"file\": \"" + before + "\",\n  \"size\": " + size +
            ",\n  \"form\": \"workbook\",\n"
            "  \"worksheets\": [{\"name\": \"Sheet2\", \"role\": null}, {\"name\": "
            "\"budget\", \"role\": \"sheet\"}, {\"name\": \"Tabrel sheet data\", \"role\": "
            "\"data\"}],\n"
            "  \"name\": \"budget\",\n  \"written_cells\": 20,\n  \"cells\": 20,\n"
            "  \"rows\": 5,\n  \"columns\": 4,\n  \"refused\": null,\n"
            "  \"looks_like\": \"this looks like a workbook (.xlsx): convert it with to-pdb\",\n"
            "  \"problem\": {\"status\": 12, \"message\": \"PDB input file: not a TbRl "
            "file\", \"record\": null}\n}\n");
    // For the ambiguous workbook "refused" becomes an object, and the count of cells is null
    // instead of a number or a missing member.
    json = RunTool({"info", "--json", copied});
    EXPECT_NE(json.out.find("\"refused\": {\"status\": 1, "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"cells\": null"), std::string::npos) << json.out;
}

// Two cases of wording: a file that does not exist is called a workbook after its extension, as it
// has no content to go by, and control characters from a file must not reach the terminal as they
// are.
TEST_F(WorkbookCliTest, AMissingWorkbookAndANameWithControlCharactersAreToldAsSuch) {
    ToolRun missing = RunTool({"to-pdb", File("missing.xlsx"), File("out.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_TRUE(
        missing.err.starts_with(File("missing.xlsx") + ": workbook input file: can not open ("))
        << missing.err;

    // The name on the second worksheet holds ESC and U+0081: shown as escapes, never sent.
    std::string data = ExtrasSheet({{1, 1, "x"}});
    const std::string named = Inline("B2", "out");
    // The search uses the whole cell B2 as Inline writes it, so the replacement hits the name and
    // no other text. In a workbook _x001B_ stands for the character ESC, and C2 81 is U+0081 in
    // UTF-8. Sent as it is, ESC followed by [31m would switch the terminal's colour.
    data.replace(data.find(named), named.size(), Inline("B2", "Bad_x001B_[31m\xC2\x81"));
    WriteFileBytes(File("named.xlsx"), Book("<row r=\"1\">" + Inline("A1", "x") + "</row>", data));
    ToolRun run = RunTool({"to-pdb", File("named.xlsx"), File("out.pdb")});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    // The two characters must come out as the visible texts \x1B and \x81. The name differs from
    // "out", which is what makes the tool print it at all.
    EXPECT_EQ(run.err, File("named.xlsx") +
                           ": note: the database is named \"Bad\\x1B[31m\\x81\", the name that "
                           "the workbook holds, not \"out\" after " +
                           File("out.pdb") + "\n");
}

}  // namespace
}  // namespace tabrel

namespace tabrel {
namespace {

// A batch of workbooks, and one of to-xlsx, whose first output a symbolic link sends to the
// second input: the first item is refused before anything is written, at any number of threads,
// and every input keeps its bytes.
TEST_F(WorkbookCliTest, ABatchItemThatWouldWriteThroughALinkOntoAnotherInputIsRefused) {
    std::filesystem::create_directories(File("in"));
    // Makes a database and a workbook for both names, so that each command finds inputs in the
    // form it takes. The contents differ, "a" and "b", so a write onto the wrong input would show
    // in its bytes.
    for (const char* name : {"a", "b"}) {
        const std::string csv = File(std::string(name) + ".csv");
        WriteFileBytes(csv, std::string("\"") + name + "\"\r\n");
        ASSERT_EQ(RunTool({"to-pdb", csv, File(std::string("in/") + name + ".pdb")}).status,
                  kExitSuccess);
        ASSERT_EQ(RunTool({"to-xlsx", File(std::string("in/") + name + ".pdb"),
                           File(std::string("in/") + name + ".xlsx")})
                      .status,
                  kExitSuccess);
    }
    struct Case {
        const char* command;
        const char* extension;  // of the inputs
        const char* link;       // the first output, in the output folder
    };
    for (const Case& c : {Case{"to-pdb", ".xlsx", "a.pdb"}, Case{"to-xlsx", ".pdb", "a.xlsx"}}) {
        SCOPED_TRACE(c.command);
        const std::string a = File(std::string("in/a") + c.extension);
        const std::string b = File(std::string("in/b") + c.extension);
        const std::string aBytes = ReadFileBytes(a);
        const std::string bBytes = ReadFileBytes(b);
        // With one thread the items run one after the other; with eight, the second could be read
        // while the first is being written. The refusal must be the same in both.
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            std::error_code ignored;
            // The folder is cleared for each run, so that out/b of an earlier turn can not satisfy
            // the last check. Removing the link does not touch the input that it leads to.
            std::filesystem::remove_all(File("out"), ignored);
            std::filesystem::create_directories(File("out"));
            std::error_code error;
            // A relative link is resolved from the folder that holds it: out/a.pdb with the target
            // ../in/b.xlsx leads to in/b.xlsx, the second input of the batch.
            std::filesystem::create_symlink(std::string("../in/b") + c.extension,
                                            File("out/") + c.link, error);
            // Some systems or accounts do not allow symbolic links to be made. The test is then
            // skipped and not failed, as there is nothing to try.
            if (error) {
                GTEST_SKIP() << "no symbolic links here";
            }
            ToolRun run = RunTool({"-j", jobs, c.command, "--output-dir", File("out"), a, b});
            EXPECT_EQ(run.status, kExitFailure);
            EXPECT_EQ(run.err, a + ": " + File("out/") + c.link + " leads to " + b +
                                   ", an input of this batch\n");
            EXPECT_EQ(ReadFileBytes(a), aBytes);
            EXPECT_EQ(ReadFileBytes(b), bBytes);
            // The refusal concerns the first item alone; the second is still converted, into the
            // other form's extension. The comparison goes through std::string so that the
            // characters are compared and not two pointers.
            EXPECT_TRUE(FileExists(File("out/b") +
                                   (c.extension == std::string(".pdb") ? ".xlsx" : ".pdb")));
        }
    }
}

}  // namespace
}  // namespace tabrel
