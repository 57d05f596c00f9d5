// to-pdb --keep-from on CSV files whose rows and columns a spreadsheet moved: each cell keeps
// the attribute of the cell it was, and the messages say what moved without advice that would
// lose cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "tests/sheet_db_check.h"

namespace tabrel {
namespace {

// The earlier sheet: cell (r, c) has the attribute 3840 + 16 r + c, which tells where a cell
// of a converted sheet took its attribute from.
const std::vector<std::string> kOldRows = {"Item,Qty,Price,Total",
                                           "Nails,007,0.10,=B2*C2",
                                           "Screws,12,0.05,=B3*C3",
                                           "Bolts,3,0.25,=B4*C4",
                                           "Glue",
                                           "Sum,=SUM(B2:B4),,=SUM(D2:D4)"};

std::string OldSheetCsv(const std::vector<std::string>& rows = kOldRows) {
    std::string csv;
    for (int line = 1; line <= kLastAttributeLine; ++line) {
        if (line <= static_cast<int>(rows.size())) {
            csv += rows[static_cast<size_t>(line - 1)];
        } else if (line == kSheetLine) {
            csv += "=0/0,=0/0,=0/0";
        } else if (line >= kFirstAttributeLine &&
                   line < kFirstAttributeLine + static_cast<int>(rows.size())) {
            const int row = line - kSpacerLine;
            for (int column = 1; column <= 4; ++column) {
                csv += (column == 1 ? "=" : ",=") + std::to_string(3840 + 16 * row + column) + "/0";
            }
        }
        csv += "\r\n";
    }
    return csv;
}

std::string Name(int row, int column) {
    return std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row);
}

// The cells of a database as "A3=Screws<-A2 ..." (the cell whose attribute each took; "new"
// for the default).
std::string CellsAndOrigins(const std::string& db) {
    testing::CheckedSheetDb read;
    EXPECT_EQ(testing::CheckWrittenSheetDb(db, &read), "");
    std::string out;
    for (const testing::CheckedCell& cell : read.cells) {
        const int origin = cell.attribute - 3840;
        out += (out.empty() ? "" : " ") + Name(cell.row, cell.column) + "=" + cell.text + "<-" +
               (origin == 0 ? "new" : Name(origin / 16, origin % 16));
    }
    return out;
}

class CliMovesTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        testing::WriteFileBytes(File("old.csv"), OldSheetCsv());
        ASSERT_EQ(RunTool({"to-pdb", File("old.csv"), File("Old.pdb")}).status, kExitSuccess);
    }
    ToolRun Convert(const std::string& csv, std::vector<std::string> options = {}) {
        testing::WriteFileBytes(File("edited.csv"), csv);
        options.insert(options.end(),
                       {"--list-separator", ",", "--decimal-symbol", ".", "to-pdb", "--keep-from",
                        File("Old.pdb"), File("edited.csv"), File("New.pdb")});
        return RunTool(options);
    }
};

TEST_F(CliMovesTest, EachCellKeepsItsAttributeWhereRowsAndColumnsMoved) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // the CSV file's lines, as a spreadsheet saves them
        std::vector<std::string> options;
        std::string cells;
        std::vector<std::string> said;  // parts of standard error, in order
    };
    const Case cases[] = {
        // Nothing was inserted; the respelled 007 is given back in both rows.
        {"two rows copied below the data, 007 respelled",
         {"Item,Qty,Price,Total", "Nails,7,0.10,=B2*C2", "Screws,12,0.05,=B3*C3",
          "Bolts,3,0.25,=B4*C4", "Glue", "Sum,=SUM(B2:B4),,=SUM(D2:D4)", "", "Nails,7,0.10,=B8*C8",
          "Screws,12,0.05,=B9*C9"},
         {"--keep-spelling"},
         "A1=Item<-A1 B1=Qty<-B1 C1=Price<-C1 D1=Total<-D1 A2=Nails<-A2 B2=007<-B2 C2=0.10<-C2 "
         "D2==B2*C2<-D2 A3=Screws<-A3 B3=12<-B3 C3=0.05<-C3 D3==B3*C3<-D3 A4=Bolts<-A4 B4=3<-B4 "
         "C4=0.25<-C4 D4==B4*C4<-D4 A5=Glue<-A5 A6=Sum<-A6 B6==SUM(B2:B4)<-B6 "
         "D6==SUM(D2:D4)<-D6 A8=Nails<-A2 B8=007<-B2 C8=0.10<-C2 D8==B8*C8<-D2 A9=Screws<-A3 "
         "B9=12<-B3 C9=0.05<-C3 D9==B9*C9<-D3",
         {":8: note: rows stand elsewhere than in ", "rows 8 to 9 copy rows 2 to 3\n",
          ":2: note: cell B2: \"7\" is \"007\"", ":8: note: cell B8: \"7\" is \"007\""}},
        {"rows 2 to 4 sorted by their first column",
         {"Item,Qty,Price,Total", "Bolts,3,0.25,=B2*C2", "Nails,007,0.10,=B3*C3",
          "Screws,12,0.05,=B4*C4", "Glue", "Sum,=SUM(B2:B4),,=SUM(D2:D4)"},
         {},
         "A1=Item<-A1 B1=Qty<-B1 C1=Price<-C1 D1=Total<-D1 A2=Bolts<-A4 B2=3<-B4 C2=0.25<-C4 "
         "D2==B2*C2<-D4 A3=Nails<-A2 B3=007<-B2 C3=0.10<-C2 D3==B3*C3<-D2 A4=Screws<-A3 "
         "B4=12<-B3 C4=0.05<-C3 D4==B4*C4<-D3 A5=Glue<-A5 A6=Sum<-A6 B6==SUM(B2:B4)<-B6 "
         "D6==SUM(D2:D4)<-D6",
         {":2: note: rows stand elsewhere than in ",
          "row 2 was row 4, rows 3 to 4 were rows 2 to 3\n"}},
        {"a row inserted above the one-cell row 5",
         {"Item,Qty,Price,Total", "Nails,007,0.10,=B2*C2", "Screws,12,0.05,=B3*C3",
          "Bolts,3,0.25,=B4*C4", "", "Glue", "Sum,=SUM(B2:B4),,=SUM(D2:D4)"},
         {},
         "A1=Item<-A1 B1=Qty<-B1 C1=Price<-C1 D1=Total<-D1 A2=Nails<-A2 B2=007<-B2 C2=0.10<-C2 "
         "D2==B2*C2<-D2 A3=Screws<-A3 B3=12<-B3 C3=0.05<-C3 D3==B3*C3<-D3 A4=Bolts<-A4 B4=3<-B4 "
         "C4=0.25<-C4 D4==B4*C4<-D4 A6=Glue<-A5 A7=Sum<-A6 B7==SUM(B2:B4)<-B6 "
         "D7==SUM(D2:D4)<-D6",
         {":6: note: rows stand elsewhere than in ", "rows 6 to 7 were rows 5 to 6\n"}},
        {"a column inserted before C, a text typed into it",
         {"Item,Qty,Note,Price,Total", "Nails,007,box,0.10,=B2*D2", "Screws,12,,0.05,=B3*D3",
          "Bolts,3,,0.25,=B4*D4", "Glue", "Sum,=SUM(B2:B4),,,=SUM(E2:E4)"},
         {},
         "A1=Item<-A1 B1=Qty<-B1 C1=Note<-new D1=Price<-C1 E1=Total<-D1 A2=Nails<-A2 B2=007<-B2 "
         "C2=box<-new D2=0.10<-C2 E2==B2*D2<-D2 A3=Screws<-A3 B3=12<-B3 D3=0.05<-C3 "
         "E3==B3*D3<-D3 A4=Bolts<-A4 B4=3<-B4 D4=0.25<-C4 E4==B4*D4<-D4 A5=Glue<-A5 A6=Sum<-A6 "
         "B6==SUM(B2:B4)<-B6 E6==SUM(E2:E4)<-D6",
         {":1: note: columns stand elsewhere than in ", "columns D to E were columns C to D\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv;
        for (const std::string& row : c.rows) {
            csv += row + "\r\n";
        }
        const ToolRun run = Convert(csv, c.options);
        ASSERT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_EQ(CellsAndOrigins(testing::ReadFileBytes(File("New.pdb"))), c.cells);
        size_t at = 0;
        for (const std::string& part : c.said) {
            at = run.err.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << "\n" << run.err;
        }
        for (const char* advice : {"delete", "Delete", "insert", "Insert", "put them back"}) {
            EXPECT_EQ(run.err.find(advice), std::string::npos) << advice << "\n" << run.err;
        }
    }
}

// Rows that hold the same texts with other attributes: which one a copy below the data was
// cannot be told, and the warning names the cells that took the default.
TEST_F(CliMovesTest, ACopyOfOneOfTwoRowsAlikeNamesTheCellsThatTookTheDefault) {
    testing::WriteFileBytes(File("old.csv"), OldSheetCsv({"Item,Qty", "pear,3", "pear,3"}));
    ASSERT_EQ(RunTool({"to-pdb", File("old.csv"), File("Old.pdb")}).status, kExitSuccess);
    const ToolRun run = Convert("Item,Qty\r\npear,3\r\npear,3\r\n\r\npear,3\r\n");
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(CellsAndOrigins(testing::ReadFileBytes(File("New.pdb"))),
              "A1=Item<-A1 B1=Qty<-B1 A2=pear<-A2 B2=3<-B2 A3=pear<-A3 B3=3<-B3 A5=pear<-new "
              "B5=3<-new");
    EXPECT_NE(run.err.find(":5: warning: cells A5 and B5 take the default attribute: their rows "
                           "or columns moved, and several of " +
                           File("Old.pdb") + " hold their texts with other attributes"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("row 5 copies row 3"), std::string::npos) << run.err;
}

// The CSV file that to-csv writes for a sheet of a few rows ends after their attribute lines;
// text typed on line 258 is what the warning names, not rows inserted above the lines below
// the cells (which would ask to delete the cells' attributes).
TEST_F(CliMovesTest, TextOnLine258OfAShortFileIsNamedAsSuch) {
    ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-csv", File("Old.pdb"),
                       File("written.csv")})
                  .status,
              kExitSuccess);
    std::string csv = testing::ReadFileBytes(File("written.csv"));
    size_t line258 = 0;
    for (int line = 1; line < kSpacerLine; ++line) {
        line258 = csv.find("\r\n", line258) + 2;
    }
    ASSERT_EQ(csv.compare(line258, 2, "\r\n"), 0);
    csv.insert(line258, "x");
    ASSERT_EQ(std::count(csv.begin(), csv.end(), '\n'), kSpacerLine + 6);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-from" : "alone");
        testing::WriteFileBytes(File("edited.csv"), csv);
        std::vector<std::string> args = {"--list-separator", ",", "--decimal-symbol", ".",
                                         "to-pdb"};
        if (keep) {
            args.insert(args.end(), {"--keep-from", File("Old.pdb")});
        }
        args.insert(args.end(), {File("edited.csv"), File("New.pdb")});
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_NE(run.err.find(":258: warning: line 258 is not empty"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("inserted"), std::string::npos) << run.err;
        EXPECT_EQ(CellsAndOrigins(testing::ReadFileBytes(File("New.pdb"))),
                  CellsAndOrigins(testing::ReadFileBytes(File("Old.pdb"))));
    }
}

}  // namespace
}  // namespace tabrel
