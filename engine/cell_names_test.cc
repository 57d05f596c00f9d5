#include "engine/cell_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrel {
namespace {

// Worked out by hand: the letters count in base 26 without a zero, so that Z (26) is followed
// by AA (27), AZ (52) by BA (53), ZZ (26 * 26 + 26 = 702) by AAA (703); IT is 9 * 26 + 20 = 254
// and XFD 24 * 676 + 6 * 26 + 4 = 16384.
TEST(CellNames, ColumnLettersBothWays) {
    struct Case {
        int column;
        const char* letters;
    };
    const Case cases[] = {
        {1, "A"},     {2, "B"},     {26, "Z"},    {27, "AA"},     {28, "AB"},     {52, "AZ"},
        {53, "BA"},   {254, "IT"},  {255, "IU"},  {676, "YZ"},    {702, "ZZ"},    {703, "AAA"},
        {704, "AAB"}, {728, "AAZ"}, {729, "ABA"}, {16383, "XFC"}, {16384, "XFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(ColumnName(c.column), c.letters);
        int row = 0;
        int column = 0;
        ASSERT_TRUE(ParseCellReference(std::string(c.letters) + "1", row, column));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, 1);
    }
    EXPECT_EQ(ColumnName(0), "");
}

TEST(CellNames, CellNamesBothWays) {
    struct Case {
        int row;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {3, 2, "B3"},
        {1, 1, "A1"},
        {254, 254, "IT254"},
        {10, 27, "AA10"},
        {100, 3, "C100"},
        {1048576, 16384, "XFD1048576"},
        {1048576, 1, "A1048576"},
        {9, 702, "ZZ9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellName(c.row, c.column), c.name);
        std::string appended = "x!";
        AppendCellName(c.row, c.column, appended);
        EXPECT_EQ(appended, std::string("x!") + c.name);
        int row = 0;
        int column = 0;
        ASSERT_TRUE(ParseCellReference(c.name, row, column));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
}

// Each refusal leaves row and column as they were.
TEST(CellNames, RefusesWhatIsNoCellName) {
    const std::vector<std::string> refused = {
        "",       // nothing
        "b3",     // lower case
        "Ab3",    // lower case after a capital
        "AAAA1",  // four letters
        "A0",     // row 0
        "A01",    // a leading zero
        "A00",
        "XFE1",  // beyond XFD
        "ZZZ1",
        "A1048577",               // beyond row 1048576
        "A99999999999999999999",  // far beyond, without overflow
        "A",                      // no row
        "3",                      // no column
        "B-3",
        "B+3",
        "B 3",
        " B3",
        "B3 ",
        "B3C",
        "$B$3",
        "B3:C4",
        std::string("B3\0", 3),
    };
    for (const std::string& ref : refused) {
        SCOPED_TRACE(ref);
        int row = -7;
        int column = -9;
        EXPECT_FALSE(ParseCellReference(ref, row, column));
        EXPECT_EQ(row, -7);
        EXPECT_EQ(column, -9);
    }
}

// The two directions agree on every column a spreadsheet has.
TEST(CellNames, EveryColumnReadsBackAsItsNumber) {
    for (int n = 1; n <= kWorkbookMostColumns; ++n) {
        int row = 0;
        int column = 0;
        ASSERT_TRUE(ParseCellReference(ColumnName(n) + "7", row, column)) << n;
        ASSERT_EQ(column, n);
        ASSERT_EQ(row, 7);
    }
}

}  // namespace
}  // namespace tabrel
