// Generates sheet CSV files for the benchmarks: deterministic for a given shape and seed, so
// that two runs, and two machines, measure the same bytes.
//
// A generated sheet has, with "," and "." as separators:
//
//   lines 1 to rows          `columns` quoted, non-empty fields each: numbers with a decimal
//                            point, words with list separators, texts with doubled quotation
//                            marks, formulas; row 1 is exactly the longest line (maxLineLength
//                            at 254 columns), the others between about half of it and all of it
//   lines rows+1 to 254      empty
//   line 255                 record-2 entries: coded numbers at about half of the positions
//   line 256                 the eleven numbers of the sheet record
//   line 257                 record-1 entries, values -128 to 127
//   line 258                 empty
//   lines 259 to 258 + rows  attributes: a coded number at about three quarters of the
//                            positions, each field followed by the list separator
//
// The cell lines' average field width does not depend on the shape, so the file's size grows
// in proportion to rows x columns: 254 x 254 gives about 1 MiB, 127 x 127 about a quarter of
// that and 64 x 64 about a sixteenth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrel::bench {

struct SheetShape {
    int rows = 254;     // 1 to 254
    int columns = 254;  // 1 to 254
    uint64_t seed = 1;
};

// Characters of the longest cell line of a full-width sheet: the most a line may hold.
inline constexpr size_t kMaxLineLength = 4094;

// Returns the CSV text of a sheet of the given shape, lines ending in CR LF.
std::string GenerateSheetCsv(const SheetShape& shape);

// Writes GenerateSheetCsv(shape) to path. Returns false when the file cannot be written.
bool WriteSheetCsv(const SheetShape& shape, const std::string& path);

}  // namespace tabrel::bench
