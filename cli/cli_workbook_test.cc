// The workbook commands of tabrel-csv: to-xlsx, and how to-pdb, to-csv and info tell a workbook
// from the files they take, with the options that mean nothing for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/input_checks.h"
#include "cli/work_files.h"
#include "engine/sheet_csv.h"
#include "tests/environment.h"
#include "tests/workbook_check.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Texts that a spreadsheet's CSV import would change, and one with a line break.
constexpr const char* kAwkwardCsv =
    "\"007\",\"1e5\",\"-0\",\"=1/0\"\r\n"
    "\" padded \",\"two\nlines\",\"say \"\"hi\"\"\",\"caf\xE9\"\r\n";

class WorkbookCliTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteFileBytes(File("Budget.csv"), kAwkwardCsv);
        ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                           File("Budget.csv"), File("Budget.pdb")})
                      .status,
                  kExitSuccess);
    }

    // The texts of the first worksheet of the workbook at path, by cell name ("A1").
    static std::map<std::string, std::string> SheetTexts(const std::string& path) {
        std::vector<testing::Worksheet> sheets = testing::ReadWorkbook(path);
        std::map<std::string, std::string> texts;
        if (!sheets.empty()) {
            for (const testing::WorkbookCell& cell : sheets.front().cells) {
                texts[std::string(1, static_cast<char>('A' + cell.column - 1)) +
                      std::to_string(cell.row)] = cell.text;
            }
        }
        return texts;
    }
};

const std::map<std::string, std::string> kAwkwardTexts = {
    {"A1", "007"},      {"B1", "1e5"},        {"C1", "-0"},         {"D1", "=1/0"},
    {"A2", " padded "}, {"B2", "two\nlines"}, {"C2", "say \"hi\""}, {"D2", "caf\xC3\xA9"},
};

TEST_F(WorkbookCliTest, ToXlsxWritesEveryTextAsItStandsToAFileOrStandardOutput) {
    ToolRun run = RunTool({"-v", "to-xlsx", File("Budget.pdb"), File("Budget.xlsx")});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(run.err,
              File("Budget.pdb") + " -> " + File("Budget.xlsx") + ": 8 cells, 2 rows, 4 columns, " +
                  std::to_string(std::filesystem::file_size(File("Budget.xlsx"))) + " bytes\n");
    EXPECT_EQ(SheetTexts(File("Budget.xlsx")), kAwkwardTexts);

    // From standard input to standard output: the same sheet, and no scratch file left.
    std::filesystem::create_directories(File("tmp"));
#ifndef _WIN32
    std::optional<testing::ScopedVariable> tmpdir{std::in_place, "TMPDIR", File("tmp")};
#endif
    ToolRun piped = RunTool({"to-xlsx", "-", "-"}, ReadFileBytes(File("Budget.pdb")));
    EXPECT_EQ(piped.status, kExitSuccess) << piped.err;
    EXPECT_EQ(piped.err, "");
    WriteFileBytes(File("piped.xlsx"), piped.out);
    EXPECT_EQ(SheetTexts(File("piped.xlsx")), kAwkwardTexts);
    EXPECT_TRUE(std::filesystem::is_empty(File("tmp")));
}

TEST_F(WorkbookCliTest, ABatchNamesItsWorkbooksXlsxAndAFailureLeavesTheTargetAsItWas) {
    WriteFileBytes(File("Other.csv"), "\"x\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("Other.csv"), File("Other.pdb")}).status, kExitSuccess);
    ToolRun run = RunTool({"to-xlsx", "-j", "2", File("Budget.pdb"), File("Other.pdb"),
                           File("Other.csv"), "--output-dir", File("out")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, File("Other.csv") + ": " + File("out") +
                           "/Other.xlsx is already the output of " + File("Other.pdb") + "\n");
    ToolRun csv = RunTool({"to-xlsx", File("Budget.csv"), "--output-dir", File("csv")});
    EXPECT_EQ(csv.status, kExitFailure);
    EXPECT_FALSE(FileExists(File("csv/Budget.xlsx")));
    EXPECT_EQ(csv.err, File("Budget.csv") +
                           ": PDB input file: not a TbRl file (this looks like a CSV file: "
                           "convert it with to-pdb)\n");
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, (std::set<std::string>{"Budget.xlsx", "Other.xlsx"}));
    EXPECT_EQ(SheetTexts(File("out/Budget.xlsx")), kAwkwardTexts);
    EXPECT_EQ(SheetTexts(File("out/Other.xlsx")),
              (std::map<std::string, std::string>{{"A1", "x"}}));

    // A failed conversion keeps the old file.
    WriteFileBytes(File("kept.xlsx"), "old");
    EXPECT_EQ(RunTool({"to-xlsx", File("Budget.csv"), File("kept.xlsx")}).status, kExitFailure);
    EXPECT_EQ(ReadFileBytes(File("kept.xlsx")), "old");
    // So does one whose output cannot be made, named as a workbook.
    ToolRun noFolder = RunTool({"to-xlsx", File("Budget.pdb"), File("none/out.xlsx")});
    EXPECT_EQ(noFolder.status, kExitFailure);
    EXPECT_TRUE(
        noFolder.err.starts_with(File("none/out.xlsx") + ": workbook output file: can not open ("))
        << noFolder.err;
}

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
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"to-xlsx", File("Budget.pdb"), File("out.xlsx")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitUsage) << c.options[0];
        EXPECT_TRUE(run.err.starts_with("tabrel-csv: " + c.problem + "\nUsage:")) << run.err;
        EXPECT_FALSE(FileExists(File("out.xlsx"))) << c.options[0];
    }
}

TEST_F(WorkbookCliTest, AWorkbookIsToldByItsContentWhateverItsName) {
    ASSERT_EQ(RunTool({"to-xlsx", File("Budget.pdb"), File("Budget.xlsx")}).status, kExitSuccess);
    std::filesystem::copy_file(File("Budget.xlsx"), File("looks.csv"));
    const std::string hint = "this looks like a workbook (.xlsx): convert it with to-pdb";

    ToolRun toCsv = RunTool({"to-csv", File("Budget.xlsx"), File("out.csv")});
    EXPECT_EQ(toCsv.status, kExitFailure);
    EXPECT_EQ(toCsv.err,
              File("Budget.xlsx") + ": PDB input file: not a TbRl file (" + hint + ")\n");
    ToolRun info = RunTool({"info", File("looks.csv")});
    EXPECT_EQ(info.status, kExitFailure);
    EXPECT_NE(info.out.find(hint), std::string::npos) << info.out;

    // A name that says workbook on CSV text is refused, and the target kept.
    std::filesystem::copy_file(File("Budget.csv"), File("text.xlsx"));
    WriteFileBytes(File("kept.pdb"), "old");
    ToolRun text = RunTool({"to-pdb", File("text.xlsx"), File("kept.pdb")});
    EXPECT_EQ(text.status, kExitFailure);
    EXPECT_EQ(text.err, File("text.xlsx") +
                            ": not a workbook: a workbook is a zip archive, and this file does not "
                            "start as one (if it holds CSV text, give it the extension .csv)\n");
    EXPECT_EQ(ReadFileBytes(File("kept.pdb")), "old");

    // A workbook named as CSV, with the CSV form's options, is read as a workbook, each of
    // them noted: never as CSV text.
    ToolRun named =
        RunTool({"--list-separator", ";", "--utf8", "to-pdb", File("looks.csv"), File("kept.pdb")});
    const std::string in = File("looks.csv") + ": note: ";
    EXPECT_TRUE(named.err.starts_with(
        in + "the file is a workbook (a zip archive), not CSV text: read as a workbook\n" + in +
        "--list-separator means nothing for a workbook, which holds the database's texts as "
        "they are, with no separators: left out\n" +
        in + "--utf8 means nothing for a workbook, which holds its texts in Unicode: left out\n"))
        << named.err;
    EXPECT_EQ(named.err.find("CSV input file"), std::string::npos) << named.err;
    ToolRun quiet = RunTool({"-q", "--utf8", "to-pdb", File("Budget.xlsx"), File("kept.pdb")});
    EXPECT_EQ(quiet.err.find("note:"), std::string::npos) << quiet.err;
}

// Standard input is copied whole when it starts as a workbook: its bytes are no CSV lines, and
// the copy of a CSV file stops at the reader's limits.
TEST(WorkbookCopyTest, AWorkbookOnStandardInputIsCopiedWhole) {
    testing::TempDir dir;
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
        CopyStreamToFile(in, "standard input", copy, InputKind::kCsv);
        EXPECT_EQ(ReadFileBytes(copy) == c.bytes, c.whole) << c.name;
    }
}

}  // namespace
}  // namespace tabrel
