// Rows and columns that moved between a sheet and the CSV file made from it. A row inserted or
// deleted in a desktop spreadsheet, empty rows dropped by a program that skips blank lines, or
// an index column written before the cells all leave the texts intact but at other places, and
// a conversion would give every cell below or beside the change to another cell. Compared with
// the database that the CSV file was made from, such a move shows as rows whose texts stand in
// the earlier sheet a few rows or columns away.
//
// The comparison, cheap where little has changed:
//   - a row of the CSV file is suspect when fewer than half of its cells have the earlier
//     sheet's text at their own place;
//   - each suspect row takes the row shift from -kMaxRowShift to kMaxRowShift under which most
//     of its cells have the earlier text at the shifted place; when that leaves most of the
//     suspect rows' cells unmatched, so does each column shift up to kMaxColumnShift either
//     way, and the column shift under which they match best is the sheet's (no shift on a
//     tie);
//   - a row shift counts when at least half of a row's cells match under it, and more than
//     without it; rows that moved down are one move, rows that moved up another (each empty
//     row dropped moves the rows below it one further). A move is reported when two or more
//     rows bear it out, or one row with kOneRowProof or more matching cells, so that a text
//     copied from a neighbouring row is not taken for a move; of two, the one that begins
//     higher.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tabrel {

struct ShiftCell {
    int row = 0;
    int column = 0;
    std::string_view text;
};

struct SheetShift {
    static constexpr int kMaxRowShift = 32;
    static constexpr int kMaxColumnShift = 4;
    static constexpr size_t kOneRowProof = 3;

    // The CSV file's columns are the earlier sheet's plus columnShift (0: none).
    int columnShift = 0;
    // The first row of the CSV file whose texts stand rowShift rows higher in the earlier
    // sheet (0: no row moved), and how many rows of the CSV file moved the same way (up or
    // down, by that shift or another).
    int firstRow = 0;
    int rowShift = 0;
    int rowsMoved = 0;
    // For rows of the earlier sheet missing above firstRow (rowShift below 0): the earlier rows
    // between the CSV file's last row above firstRow and the one that moved up were all empty,
    // as a program that skips blank lines leaves them out.
    bool missingRowsEmpty = false;

    bool found() const { return columnShift != 0 || firstRow != 0; }
};

// Compares the cells of a CSV file with those of the sheet it was made from. Both lists hold
// one cell a place, rows and columns from 1 to 254, in any order.
SheetShift FindSheetShift(const std::vector<ShiftCell>& before, const std::vector<ShiftCell>& now);

}  // namespace tabrel
