/*
 * Builds the CSV text in three stretches: 254 cell lines, empty past rows, then four fixed lines,
 * then for each row up to rows the values row * 1000 + column, so 2003 for row 2, column 3.
 */
#include "tests/sheets.h"

namespace tabrel::testing {

std::string FilledSheetCsv(int rows, int columns, size_t textLength) {
    std::string csv;
    for (int row = 1; row <= 254; ++row) {
        for (int column = 1; row <= rows && column <= columns; ++column) {
            std::string text = "r" + std::to_string(row) + "c" + std::to_string(column);
            // Every seventh cell holds the characters that need quoting or mapping.
            text += column % 7 == 0 ? " \"q\", 1.5\n" : " ";
            // Cut or padded before the quotation marks are doubled, so that a cut cannot split a
            // pair.
            text.resize(textLength, static_cast<char>('a' + (row + column) % 26));
            csv += column > 1 ? ",\"" : "\"";
            for (char c : text) {
                csv += c == '"' ? "\"\"" : std::string(1, c);
            }
            csv += '"';
        }
        csv += "\r\n";
    }
    csv += "=7/0,,=-3/0\r\n=1/0,=2/0,=3/0\r\n,=9/0\r\n\r\n";
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            csv += "=" + std::to_string(row * 1000 + column) + "/0,";
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace tabrel::testing
