// Sheets for tests that need many cells: a CSV file in the converter's own form.
#pragma once

#include <string>

namespace tabrel::testing {

// A CSV file with "," and "." whose rows 1 to rows each hold columns cells of about textLength
// characters (quotation marks, commas and line feeds among them), attribute lines for every
// cell and the fixed lines 255 to 258.
std::string FilledSheetCsv(int rows, int columns, size_t textLength);

}  // namespace tabrel::testing
