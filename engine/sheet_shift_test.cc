/*
 * Checks that FindSheetShift names the rows and columns that moved, and reports nothing where
 * texts were only edited. The table test compares one small earlier sheet with changed copies of
 * its cells and looks at each field of the result. Two more tests cover empty rows dropped at
 * several places, which give the rows of one move different shifts, and cells whose row or column
 * lies outside the sheet.
 */
#include "engine/sheet_shift.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrel {
namespace {

// A small sheet: a header row, then rows of an item, two numbers and a formula, with an empty
// row 3 between them.
std::vector<ShiftCell> Earlier() {
    // Static because the returned cells hold string_views into these strings; with a local vector
    // they would dangle once the function returns.
    static const std::vector<std::string> kTexts = {
        "Item",   "Jan",    "Feb",    "Total",  "Rent", "800",  "800",    "=B2+C2", "Food",
        "312.50", "298.75", "=B4+C4", "Travel", "45",   "60.5", "=B5+C5", "Sum",    "=SUM(B2:B5)"};
    // Parallel to kTexts: index 9 is row 4, column 2, "312.50". The table test edits cells by such
    // indexes, so an entry added in the middle would make it edit other cells.
    static const int kRows[] = {1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6};
    static const int kColumns[] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2};
    std::vector<ShiftCell> cells;
    for (size_t i = 0; i < kTexts.size(); ++i) {
        cells.push_back(ShiftCell{kRows[i], kColumns[i], kTexts[i]});
    }
    return cells;
}

// The earlier cells with rows from `from` on moved by rowShift, and every column by
// columnShift.
std::vector<ShiftCell> Moved(int from, int rowShift, int columnShift) {
    std::vector<ShiftCell> cells = Earlier();
    for (ShiftCell& cell : cells) {
        // Rows above `from` stay: Moved(4, 1, 0) keeps rows 1 and 2 and turns rows 4, 5 and 6 into
        // 5, 6 and 7.
        cell.row += cell.row >= from ? rowShift : 0;
        cell.column += columnShift;
    }
    return cells;
}

struct ShiftCase {
    const char* name;
    std::vector<ShiftCell> now;
    // Braced in the order columnShift, firstRow, rowShift, rowsMoved, missingRowsEmpty; {} expects
    // no move.
    SheetShift expected;
};

TEST(SheetShiftTest, NamesTheRowsAndColumnsThatMoved) {
    std::vector<ShiftCell> edited = Earlier();
    edited[5].text = "900";           // B2
    // Row 6 has two cells and one still matches. 2 * 1 < 2 is false, so a row with exactly half
    // its texts in place is not suspect.
    edited[17].text = "=SUM(B2:B4)";  // B6
    std::vector<ShiftCell> copied = Earlier();
    // Three of row 4's four cells still match, so the row is not suspect and no row shift is tried
    // for it.
    copied[9].text = "45";  // B4 takes B5's text
    std::vector<ShiftCell> headed = Moved(1, 1, 1);
    headed.push_back(ShiftCell{1, 2, "0"});  // pandas' header row of column numbers
    headed.push_back(ShiftCell{1, 3, "1"});
    const ShiftCase cases[] = {
        {"unchanged", Earlier(), {}},
        {"a few cells edited", edited, {}},
        {"a text copied from the row below", copied, {}},
        {"one row inserted above row 4", Moved(4, 1, 0), {0, 5, 1, 3, false}},
        {"two rows inserted above row 2", Moved(2, 2, 0), {0, 4, 2, 4, false}},
        {"row 2 deleted",
         [] {
             std::vector<ShiftCell> cells;
             for (ShiftCell cell : Earlier()) {
                 if (cell.row != 2) {
                     // Rows 4, 5 and 6 become 3, 4 and 5, as in the next case. Only
                     // missingRowsEmpty tells the two apart: here the missing row 2 held texts.
                     cell.row -= cell.row > 2 ? 1 : 0;
                     cells.push_back(cell);
                 }
             }
             return cells;
         }(),
         {0, 3, -1, 3, false}},
        {"the empty row 3 dropped", Moved(4, -1, 0), {0, 3, -1, 3, true}},
        {"an index column", Moved(1, 0, 1), {1, 0, 0, 0, false}},
        {"an index column and a header row", headed, {1, 2, 1, 5, false}},
        {"a column deleted",
         [] {
             std::vector<ShiftCell> cells;
             for (ShiftCell cell : Earlier()) {
                 if (cell.column != 1) {
                     --cell.column;
                     cells.push_back(cell);
                 }
             }
             return cells;
         }(),
         {-1, 0, 0, 0, false}},
    };
    for (const ShiftCase& c : cases) {
        SheetShift found = FindSheetShift(Earlier(), c.now);
        EXPECT_EQ(found.columnShift, c.expected.columnShift) << c.name;
        EXPECT_EQ(found.firstRow, c.expected.firstRow) << c.name;
        EXPECT_EQ(found.rowShift, c.expected.rowShift) << c.name;
        EXPECT_EQ(found.rowsMoved, c.expected.rowsMoved) << c.name;
        EXPECT_EQ(found.missingRowsEmpty, c.expected.missingRowsEmpty) << c.name;
        EXPECT_EQ(found.found(), c.expected.columnShift != 0 || c.expected.firstRow != 0) << c.name;
    }
}

// pandas' read_csv drops each empty row: the rows below each one move up one row further.
TEST(SheetShiftTest, RowsBelowSeveralDroppedEmptyRowsAreOneMove) {
    const std::vector<ShiftCell> before = {{1, 1, "Item"}, {1, 2, "Jan"},  {3, 1, "Rent"},
                                           {3, 2, "800"},  {5, 1, "Food"}, {5, 2, "312.50"}};
    const std::vector<ShiftCell> now = {{1, 1, "Item"}, {1, 2, "Jan"},  {2, 1, "Rent"},
                                        {2, 2, "800"},  {3, 1, "Food"}, {3, 2, "312.50"}};
    // Row 2 matches earlier row 3 (shift -1) and row 3 matches earlier row 5 (shift -2). Both
    // moved up, so they count as one move of two rows, reported with the first row's shift. With
    // two matching cells each, neither row would be proof enough alone.
    SheetShift found = FindSheetShift(before, now);
    EXPECT_EQ(found.firstRow, 2);
    EXPECT_EQ(found.rowShift, -1);
    EXPECT_EQ(found.rowsMoved, 2);
    EXPECT_TRUE(found.missingRowsEmpty);
    EXPECT_EQ(found.columnShift, 0);
}

TEST(SheetShiftTest, CellsOutsideTheSheetAreLeftOut) {
    // Each cell has one coordinate just outside 1 to 254. The last two have a valid row, so they
    // are compared, but the earlier grid left them out and nothing matches.
    std::vector<ShiftCell> odd = {{0, 1, "x"}, {255, 1, "y"}, {1, 255, "z"}, {1, 0, "w"}};
    EXPECT_FALSE(FindSheetShift(odd, odd).found());
    EXPECT_FALSE(FindSheetShift({}, odd).found());
}

}  // namespace
}  // namespace tabrel
