// tabrel-csv diff: pairs of sheets in their forms, and what the tool says of each pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"

namespace tabrel {
namespace {

// Runs the tool's diff on pairs of small sheets and checks its exit status and text: 0 for no
// difference, 1 for differences, 2 for trouble. The tests start from kRows, change a SheetLines,
// let SheetCsv lay it out line by line and let Make write it and, if asked, convert it with the
// tool itself; RunTool then compares the two paths. The old and the new sheet need folders of
// their own, since Make overwrites what a folder held before.
const std::vector<std::string> kRows = {"Item,Qty,Price,Total", "Nails,7,0.10,=B2*C2",
                                        "Screws,12,0.05,=B3*C3", "Bolts,3,0.25,=B4*C4",
                                        "Sum,=SUM(B2:B4),,=SUM(D2:D4)"};

// A whole sheet CSV file of rows, every cell with the default attribute but those given
// ({row, column} -> attribute); lines 255 to 257 as given.
struct SheetLines {
    // rows[0] is sheet row 1. Formulas are plain text here: no case below rewrites their
    // references when it moves a row or a column.
    std::vector<std::string> rows = kRows;
    // Row and column count from 1, so {3, 2} is B3. SheetCsv looks up columns 1 to 4 of the rows
    // present and ignores other keys.
    std::map<std::pair<int, int>, int> attributes;
    std::string record2;
    std::string sheet = "=0/0,=0/0,=0/0";
    std::string record1;
};

std::string SheetCsv(const SheetLines& lines) {
    std::string csv;
    for (int line = 1; line <= kLastAttributeLine; ++line) {
        // The sheet's rows win over the later branches, so they must end before kRecord2Line or
        // they would displace the records. A line that matches no branch stays empty but still
        // gets its line end, which keeps the later lines at their numbers.
        if (line <= static_cast<int>(lines.rows.size())) {
            csv += lines.rows[static_cast<size_t>(line - 1)];
        } else if (line == kRecord2Line) {
            csv += lines.record2;
        } else if (line == kSheetLine) {
            csv += lines.sheet;
        } else if (line == kRecord1Line) {
            csv += lines.record1;
        } else if (line >= kFirstAttributeLine &&
                   line < kFirstAttributeLine + static_cast<int>(lines.rows.size())) {
            const int row = line - kSpacerLine;
            // Four columns are written whatever the width of the rows: the sheet with column C
            // deleted still gets attributes for A to D. An untouched row becomes
            // =3840/0,=3840/0,=3840/0,=3840/0.
            for (int column = 1; column <= 4; ++column) {
                auto given = lines.attributes.find({row, column});
                csv += (column == 1 ? "=" : ",=") +
                       std::to_string(given == lines.attributes.end() ? 3840 : given->second) +
                       "/0";
            }
        }
        csv += "\r\n";
    }
    return csv;
}

class CliDiffTest : public CliTest {
protected:
    // Writes the sheet as folder/sheet.csv and, when asDatabase, converts it into
    // folder/sheet.pdb: each database is named "sheet".
    std::string Make(const std::string& folder, const SheetLines& lines, bool asDatabase) {
        std::filesystem::create_directories(File(folder));
        const std::string name = folder + "/sheet";
        const std::string csv = File(name + ".csv");
        testing::WriteFileBytes(csv, SheetCsv(lines));
        if (!asDatabase) {
            return csv;
        }
        const std::string pdb = File(name + ".pdb");
        const ToolRun run = RunTool({"-q", "to-pdb", csv, pdb});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // method that returns a string. After a failed conversion the caller goes on with a path
        // that may not exist.
        EXPECT_EQ(run.status, 0) << run.err;
        return pdb;
    }
};

struct PairCase {
    const char* name;
    // Null leaves the new sheet equal to the old one.
    std::function<void(SheetLines&)> edit;
    bool newAsDatabase;
    int status;
    // The exact standard output, with the path of the new file written as NEW.
    std::string out;
};

TEST_F(CliDiffTest, TellsEachKindOfChangeInSheetOrder) {
    // Missing numbers read differently by place. An absent extra value counts as 0, so the fourth
    // field 0 goes unreported and just the fifth is told as extra value 2; an absent entry of
    // record 1 counts as (none), so even a 0 there is a change.
    const PairCase cases[] = {
        {"the same sheet as database and CSV", nullptr, false, 0, ""},
        {"the same sheet as two databases", nullptr, true, 0, ""},
        {"one text edit, with a control character made visible",
         [](SheetLines& s) {
             // The literal is cut after \x01 because a hex escape takes all the hex digits that
             // follow: \x013 would be the single character 0x13.
             s.rows[2] =
                 "Screws,\"1\x01"
                 "3\",0.05,=B3*C3";
         },
         true, 1, "B3 changed: \"12\" -> \"1\\x013\"\n1 cell changed\n"},
        {"an attribute",
         [](SheetLines& s) {
             s.attributes[{3, 2}] = 3841;
         },
         true, 1, "B3 attribute changed: 3840 -> 3841\n1 attribute changed\n"},
        {"a sheet number", [](SheetLines& s) { s.sheet = "=0/0,=0/0,=7/0"; }, true, 1,
         "sheet number 3: 0 -> 7\n1 number changed\n"},
        {"an extra value", [](SheetLines& s) { s.sheet = "=0/0,=0/0,=0/0,=0/0,=9/0"; }, true, 1,
         "extra value 2: 0 -> 9\n1 number changed\n"},
        {"a record 1 entry", [](SheetLines& s) { s.record1 = "=0/0,=4/0"; }, true, 1,
         "record 1, column 1: (none) -> 0\nrecord 1, column 2: (none) -> 4\n"
         "2 numbers changed\n"},
        {"a row inserted at the top",
         [](SheetLines& s) { s.rows.insert(s.rows.begin(), "Hardware 2027"); }, true, 1,
         "row 1 inserted: rows 1 to 5 moved down by 1\n1 row or column change\n"},
        {"a column deleted",
         [](SheetLines& s) {
             // Price goes and the old column D becomes C with its formulas spelt as before, hence
             // one column change and no changed cell.
             s.rows = {"Item,Qty,Total", "Nails,7,=B2*C2", "Screws,12,=B3*C3", "Bolts,3,=B4*C4",
                       "Sum,=SUM(B2:B4),=SUM(D2:D4)"};
         },
         true, 1, "column C deleted: column D moved left by 1\n1 row or column change\n"},
        {"a sorted range",
         [](SheetLines& s) {
             // Sheet rows 2 and 4 trade places while row 3 stays, hence two moves by 2. Bolts
             // keeps =B4*C4 in row 2, so no cell counts as changed.
             std::swap(s.rows[1], s.rows[3]);  // Bolts, Screws, Nails
         },
         true, 1, "row 4 moved up by 2\nrow 2 moved down by 2\n2 row and column changes\n"},
        {"a CSV side: no extra values compared",
         [](SheetLines& s) {
             // The extra value 5 is lost on a CSV side, so status 1 comes from B2 alone. The first
             // case has a CSV side too but expects no output: the note accompanies a reported
             // change.
             s.sheet = "=0/0,=0/0,=0/0,=5/0";
             s.rows[1] = "Nails,8,0.10,=B2*C2";
         },
         false, 1,
         "B2 changed: \"7\" -> \"8\"\n"
         "note: NEW is a CSV file, which holds no database name, format version or extra values: "
         "not compared\n1 cell changed\n"},
    };
    const std::string old = Make("old", SheetLines{}, true);
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        SheetLines lines;
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.edit) {
            c.edit(lines);
        }
        const std::string now = Make("new", lines, c.newAsDatabase);
        const ToolRun run = RunTool({"diff", old, now});
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string out = run.out;
        // The note names the file by its path in the test's own directory, which the table cannot
        // spell out.
        for (size_t at; (at = out.find(now)) != std::string::npos;) {
            out.replace(at, now.size(), "NEW");
        }
        EXPECT_EQ(out, c.out);
        // -q says the same by its status alone.
        const ToolRun quiet = RunTool({"-q", "diff", old, now});
        EXPECT_EQ(quiet.status, c.status);
        EXPECT_EQ(quiet.out, "");
    }
}

TEST_F(CliDiffTest, ACellsOnlySideComparesTheCellsAlone) {
    SheetLines before;
    // Both databases share this attribute and these sheet numbers, but the CSV file of cells loses
    // them. If diff took the lost values for defaults, it would report B2's attribute and three
    // numbers besides the edit of B2.
    before.attributes[{2, 2}] = 4000;
    before.sheet = "=1/0,=2/0,=3/0";
    const std::string old = Make("old", before, true);
    SheetLines after = before;
    after.rows[1] = "Nails,9,0.10,=B2*C2";
    const std::string now = Make("now", after, true);
    const std::string cells = File("cells.csv");
    ASSERT_EQ(RunTool({"-q", "to-csv", "--cells-only", now, cells}).status, 0);
    const ToolRun run = RunTool({"diff", old, cells});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "B2 changed: \"7\" -> \"9\"\nnote: " + cells +
                           " is a CSV file of the cells alone, which holds no database name, "
                           "format version, cell attributes, sheet numbers, records 1 and 2 or "
                           "extra values: not compared\n1 cell changed\n");
}

TEST_F(CliDiffTest, TroubleGivesStatusTwo) {
    const std::string old = Make("old", SheetLines{}, true);
    const std::string bytes = testing::ReadFileBytes(old);
    const std::string cut = File("cut.pdb");
    // Trouble in the files themselves: a database that lacks its last 20 bytes, and a CSV file
    // whose quotation mark is not closed.
    testing::WriteFileBytes(cut, bytes.substr(0, bytes.size() - 20));
    const std::string unmatched = File("unmatched.csv");
    testing::WriteFileBytes(unmatched, "\"open,1\r\n");
    struct Trouble {
        std::vector<std::string> args;
        std::string err;  // a part of the message
    };
    const Trouble cases[] = {
        {{"diff", old, cut}, cut + ": "},
        {{"diff", File("missing.pdb"), old}, "missing.pdb: cannot be opened"},
        {{"diff", old, unmatched}, unmatched},
        {{"diff", old}, "diff needs two files"},
        {{"diff", old, "-"}, "not standard input"},
        {{"diff", "--keep-from", old, old, old}, "diff takes no conversion options"},
        {{"diff", "--color=sometimes", old, old}, "auto, always or never"},
        {{"show", "--json", old}, "--json is for info and diff"},
        {{"to-csv", "--color=always", old, File("out.csv")}, "--color is for diff"},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = RunTool(c.args);
        // Status 2 keeps trouble apart from the 1 of a found difference, and standard output stays
        // empty so that a script cannot take a part of a comparison for a result.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST_F(CliDiffTest, ColoursOnlyWhenAsked) {
    const std::string old = Make("old", SheetLines{}, true);
    SheetLines lines;
    lines.rows.insert(lines.rows.begin(), "Hardware 2027");
    // The index counts after the insertion: rows[3] is now Screws, sheet row 4, which was row 3.
    // Setting it before the insertion would hit Bolts.
    lines.rows[3] = "Screws,13,0.05,=B3*C3";
    const std::string now = Make("new", lines, true);
    const std::string plain =
        "row 1 inserted: rows 1 to 5 moved down by 1\n"
        "B4 (was B3) changed: \"12\" -> \"13\"\n1 row or column change, 1 cell changed\n";
    EXPECT_EQ(RunTool({"diff", "--color=never", old, now}).out, plain);
    // Not a terminal: none by default either.
    EXPECT_EQ(RunTool({"diff", old, now}).out, plain);
    // Cyan marks the row change, red the old text, green the new one and bold the summary; \x1b[m
    // resets after each. Without these codes the text equals plain.
    EXPECT_EQ(RunTool({"diff", "--color=always", old, now}).out,
              "\x1b[36mrow 1 inserted: rows 1 to 5 moved down by 1\x1b[m\n"
              "B4 (was B3) changed: \x1b[31m\"12\"\x1b[m -> \x1b[32m\"13\"\x1b[m\n"
              "\x1b[1m1 row or column change, 1 cell changed\x1b[m\n");
}

}  // namespace
}  // namespace tabrel
