// What changed between two sheets: the cells, their attributes, the sheet record's numbers,
// records 1 and 2, the database name and version. The result is data, in the sheet's order;
// each front end words it itself.
//
// Cells are matched as the conversions match a sheet that came back with the earlier one
// (MatchSheetCells, sheet_moves.h): a row or column that was inserted, deleted or moved is one
// finding, and a cell is listed only when its text or attribute really changed, compared with
// the cell it was. What a side cannot hold (SheetParts) is not compared.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sheet_extras.h"
#include "engine/sheet_moves.h"

namespace tabrel {

// The parts of a sheet that a form holds: a database all of them, a CSV file as to-csv writes
// it all but the name, the version and the eight extra values, a cells-only CSV file and a
// workbook made elsewhere the cells alone.
struct SheetParts {
    bool attributes = true;
    bool sheetNumbers = true;  // the three numbers of the sheet record, records 1 and 2
    bool extraValues = true;   // the eight values after them
    bool name = true;
    bool version = true;
    // Cells with an empty text, which only a database holds (a CSV file or a workbook shows
    // no such cell).
    bool emptyTexts = true;

    SheetParts Common(const SheetParts& other) const;
};

// One side of the comparison: the sheet content, its format version and what it holds, and
// its cells by row and then column (ComparedSheet's); empty: those of sheet.
struct DiffSide {
    const NamedSheet* sheet = nullptr;
    uint16_t version = kWrittenVersion;
    SheetParts parts;
    std::span<const MatchCell> cells = {};
};

// Rows or columns inserted (first to last in the new sheet), deleted (first to last in the old
// sheet), moved or copied (the old lines from to from + last - first now stand at first to
// last).
struct LineChange {
    enum class Kind { kInserted, kDeleted, kMoved, kCopied };
    Kind kind = Kind::kInserted;
    bool column = false;
    int first = 0;
    int last = 0;
    int from = 0;

    bool operator==(const LineChange&) const = default;
};

// A cell added (row and column in the new sheet), removed (in the old sheet), changed in text
// or attribute (both places; they differ when its row or column moved). Texts Windows-1252, as
// the database holds them: views into the sides' cells, valid while those are.
struct CellChange {
    enum class Kind { kAdded, kRemoved, kChanged };
    Kind kind = Kind::kChanged;
    int oldRow = 0;
    int oldColumn = 0;
    int row = 0;
    int column = 0;
    std::optional<std::string_view> oldText;  // set when the text changed (and for kRemoved)
    std::optional<std::string_view> newText;  // set when the text changed (and for kAdded)
    std::optional<int32_t> oldAttribute;      // set when the attribute changed
    std::optional<int32_t> newAttribute;

    bool operator==(const CellChange&) const = default;
};

// An entry of record 2 (index: its column), a number of the sheet record (index 1 to 3, in the
// order of CSV line 256), an extra value (index 1 to 8) or an entry of record 1; a value missing
// on one side (an entry) is none. The kinds in the order of the CSV lines.
struct NumberChange {
    enum class Kind { kRecord2, kSheetNumber, kExtraValue, kRecord1 };
    Kind kind = Kind::kSheetNumber;
    int index = 0;
    std::optional<int32_t> oldValue;
    std::optional<int32_t> newValue;

    bool operator==(const NumberChange&) const = default;
};

struct SheetDiff {
    std::optional<std::pair<std::string, std::string>> name;  // old, new (Windows-1252)
    std::optional<std::pair<uint16_t, uint16_t>> version;
    std::vector<LineChange> rows;     // top to bottom
    std::vector<LineChange> columns;  // left to right
    std::vector<CellChange> cells;    // by row, then column (the new place; a removed cell's old)
    // Cells whose move cannot be told apart, whose attributes were not compared.
    size_t undecided = 0;
    // In the order of the CSV lines: record 2, the sheet's numbers, the extra values, record 1.
    std::vector<NumberChange> numbers;
    // What was compared: what both sides hold.
    SheetParts compared;

    bool same() const {
        return !name && !version && rows.empty() && columns.empty() && cells.empty() &&
               numbers.empty();
    }
};

// The numbers of one sheet that parts holds, in the order of the CSV lines, each as a change
// from none.
std::vector<NumberChange> SheetNumbersOf(const SheetExtras& sheet, const SheetParts& parts);

// Compares the new sheet with the old one.
SheetDiff CompareSheets(const DiffSide& before, const DiffSide& after);

}  // namespace tabrel
