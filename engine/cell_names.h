// Cell names as spreadsheets and the handheld write them, both ways. A column is named by
// letters, counting from 1 in base 26 without a zero: A to Z (1 to 26), AA to AZ (27 to 52),
// BA, ... ZZ (702), AAA (703), ... up to XFD (16384), a spreadsheet's last; the handheld's
// sheet ends at IT (254). A cell is named by its column's letters and its row's number in
// decimal, without leading zeros: "B3" is row 3, column 2.
#pragma once

#include <string>
#include <string_view>

namespace tabrel {

// The rows and columns of a spreadsheet (its own limits): row 1048576, column XFD.
inline constexpr int kWorkbookMostRows = 1048576;
inline constexpr int kWorkbookMostColumns = 16384;

// "AB": the letters of a column from 1 ("" for 0).
std::string ColumnName(int column);

// "B3": a cell by its row and column, and the same appended to out.
std::string CellName(int row, int column);
void AppendCellName(int row, int column, std::string& out);

// Reads a cell name ("B7") into row and column. False for anything else: lower-case letters,
// more than three letters, no letters or no digits, row 0 or a row with a leading zero, a
// sign, a space or any other byte, a column beyond XFD or a row beyond 1048576.
bool ParseCellReference(std::string_view ref, int& row, int& column);

}  // namespace tabrel
