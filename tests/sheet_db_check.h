// A check of our own for the sheet databases the converter writes, kept apart from the engine's
// reader and writer so that a mistake in those cannot hide in it: it reads the bytes with code
// of its own and tells what breaks the layout the writer promises (engine/sheet_db.h tables it).
// BuildSheetDb lays out a database the way the writer does, from the same description.
//
// What the check demands of a written database, beyond what the reader accepts:
//   header     name NUL-terminated in its 32 bytes, the rest zero; the writer's constants
//              (attributes 0x0008, version 30, both dates 0x361D5475, type "Data", creator
//              "TbRl", every other field zero)
//   count      at least 3 records, 3 + the cell records, at most 3 + 254 x 254
//   list       entries with zero attributes and unique IDs; the first record right behind the
//              list and the 2-byte zero gap; offsets strictly ascending, so that the records
//              lie contiguous, the last one ending at the end of the file
//   records    addresses 00 00, 00 01, 01 00, then each cell's row and column (1 to 254), the
//              cells in ascending row-major order without repeats
//   sheet      52 bytes, version 30, bit 0x08 of byte 3 clear, the cell count, constants 1, 1
//   records 1  2-byte (1) and 5-byte (2) entries, at most 254 each, ascending indices 1 to 254
//   and 2
//   cells      14-byte header with 8 zero reserved bytes and a length that spans the rest of
//              the record exactly; the text ends in its only NUL
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrel::testing {

struct CheckedEntry {
    uint8_t index = 0;
    int32_t value = 0;  // record 1: the value byte read as signed

    bool operator==(const CheckedEntry&) const = default;
};

struct CheckedCell {
    uint8_t row = 0;
    uint8_t column = 0;
    int32_t attribute = 0;
    std::string text;

    bool operator==(const CheckedCell&) const = default;
};

// What a written sheet database holds.
struct CheckedSheetDb {
    std::string name;
    std::array<uint8_t, 52> sheetBody{};  // the cell count at 14 and 15 included
    std::vector<CheckedEntry> record1;
    std::vector<CheckedEntry> record2;
    std::vector<CheckedCell> cells;

    bool operator==(const CheckedSheetDb&) const = default;
};

// Checks bytes as a database the converter wrote. Returns an empty text when it passes, else
// what is wrong and where; *db then holds what was read up to there.
std::string CheckWrittenSheetDb(std::string_view bytes, CheckedSheetDb* db = nullptr);

// Returns the first difference between a and b in words, or an empty text when they are equal.
std::string DescribeDifference(const CheckedSheetDb& a, const CheckedSheetDb& b);

// Lays out db as the converter writes it; the cell count at sheet-record bytes 14 and 15 is
// taken from db.cells.
std::string BuildSheetDb(const CheckedSheetDb& db);

}  // namespace tabrel::testing
