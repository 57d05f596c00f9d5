/*
 * Compares two sheets and lists what differs in name, version, numbers, lines and cells.
 * CompareSheets first narrows the work to the parts both sides have, and the later steps follow
 * that choice. Cells pass through CellsOf and the quick test SameCells; if that fails,
 * CompareCells has MatchSheetCells pair new cells with old ones, derives line changes from the
 * pairing and reports as cell changes what inserted and deleted lines do not explain. Numbers take
 * their own path: SheetNumbersOf lists each side and CompareNumbers joins the lists. Line numbers
 * run from 1 to 254, and an origin of 0 means none.
 */
#include "engine/sheet_diff.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <span>

#include "engine/sheet_db.h"
#include "engine/sheet_moves.h"
#include "platform/byte_order.h"

namespace tabrel {
namespace {

// sheetBody must hold at least four bytes from offset on.
int32_t SheetValue(const SheetExtras& sheet, size_t offset) {
    return LoadLittleEndian32<int32_t>(sheet.sheetBody.data() + offset);
}

void CompareNumbers(const SheetExtras& before, const SheetExtras& after, const SheetParts& parts,
                    std::vector<NumberChange>& out) {
    // By kind and index, which is the order of the CSV lines.
    std::map<std::pair<NumberChange::Kind, int>, NumberChange> numbers;
    // SheetNumbersOf delivers its value in newValue, so for the old sheet it is moved to oldValue.
    // An index listed twice keeps its last value.
    for (const NumberChange& number : SheetNumbersOf(before, parts)) {
        NumberChange& change = numbers[{number.kind, number.index}];
        change = number;
        change.oldValue = number.newValue;
        change.newValue.reset();
    }
    // A key the old sheet also has keeps its oldValue; any other enters with none. So 5 before and
    // 7 after is told as 5 to 7, and a number on one side only differs from the empty value on the
    // other and is told too.
    for (const NumberChange& number : SheetNumbersOf(after, parts)) {
        auto [at, added] = numbers.try_emplace({number.kind, number.index}, number);
        at->second.newValue = number.newValue;
    }
    for (const auto& [key, change] : numbers) {
        if (change.oldValue != change.newValue) {
            out.push_back(change);
        }
    }
}

// The cells of a side to compare: all, or those with a text when a side cannot show an empty
// one. Taken in place when that is all of them; else kept.
std::span<const MatchCell> CellsOf(const DiffSide& side, bool emptyTexts,
                                   std::vector<MatchCell>& kept) {
    if (side.cells.empty()) {
        const SheetExtras& sheet = side.sheet->sheet;
        kept.reserve(sheet.cells.size());
        for (const SheetExtras::Cell& cell : sheet.cells) {
            kept.push_back(MatchCell{cell.row, cell.column, cell.text,
                                     sheet.attributes.at(cell.row, cell.column)});
        }
    }
    // The result points into side.cells or into kept, so both must outlive it.
    std::span<const MatchCell> cells = side.cells.empty() ? kept : side.cells;
    auto empty = [](const MatchCell& cell) { return cell.text.empty(); };
    if (emptyTexts || std::none_of(cells.begin(), cells.end(), empty)) {
        return cells;
    }
    // cells may be a view of kept itself, so the filtered copy is built aside and replaces kept
    // only once it is complete.
    std::vector<MatchCell> texts;
    std::remove_copy_if(cells.begin(), cells.end(), std::back_inserter(texts), empty);
    kept = std::move(texts);
    return kept;
}

// Inserted and deleted lines: new lines with cells that come from no earlier line, earlier
// lines with cells that no new line comes from. Runs of neighbours are one change.
void AddLineRuns(const std::array<bool, 255>& marked, LineChange::Kind kind, bool column,
                 std::vector<LineChange>& out) {
    for (int line = 1; line <= 254; ++line) {
        if (!marked[static_cast<size_t>(line)]) {
            continue;
        }
        int last = line;
        while (last < 254 && marked[static_cast<size_t>(last + 1)]) {
            ++last;
        }
        out.push_back(LineChange{kind, column, line, last, 0});
        line = last;
    }
}

// Serves rows or, with column set, columns. For each new line, from holds the old line it comes
// from. The caller passes inserted and deleted all false and uses them afterwards to leave out
// cells that those lines already explain.
std::vector<LineChange> LineChanges(std::span<const MatchCell> before,
                                    std::span<const MatchCell> after,
                                    const std::array<uint8_t, 255>& from,
                                    const std::vector<MovedLines>& moved, bool column,
                                    std::array<bool, 255>& inserted,
                                    std::array<bool, 255>& deleted) {
    std::array<bool, 255> held{};
    std::array<bool, 255> taken{};
    for (const MatchCell& cell : before) {
        held[static_cast<size_t>(column ? cell.column : cell.row)] = true;
    }
    for (const MatchCell& cell : after) {
        const auto line = static_cast<size_t>(column ? cell.column : cell.row);
        inserted[line] = from[line] == 0;
    }
    for (size_t line = 1; line < from.size(); ++line) {
        // Lines without an origin mark taken[0], which the next loop skips by starting at 1. Say
        // old rows 1 to 3 hold cells, and from has 1 for row 1, 3 for row 2 and 0 elsewhere: old
        // row 2 is not taken and counts as deleted.
        taken[from[line]] = true;
    }
    for (size_t line = 1; line < held.size(); ++line) {
        deleted[line] = held[line] && !taken[line];
    }
    std::vector<LineChange> changes;
    // The order of these steps shows in the result: the sort below is stable, so changes with the
    // same first line stay as inserted, deleted, then moved or copied.
    AddLineRuns(inserted, LineChange::Kind::kInserted, column, changes);
    AddLineRuns(deleted, LineChange::Kind::kDeleted, column, changes);
    for (const MovedLines& lines : moved) {
        changes.push_back(
            LineChange{lines.copy ? LineChange::Kind::kCopied : LineChange::Kind::kMoved, column,
                       lines.first, lines.last, lines.from});
    }
    // Top to bottom: a deleted line by its old place, the others by their new one.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const LineChange& a, const LineChange& b) { return a.first < b.first; });
    return changes;
}

// Fills in the kind and both places only; texts and attributes are left to the caller, which sets
// just those that apply.
CellChange CellAt(CellChange::Kind kind, const MatchCell& was, const MatchCell& cell) {
    CellChange change;
    change.kind = kind;
    change.oldRow = was.row;
    change.oldColumn = was.column;
    change.row = cell.row;
    change.column = cell.column;
    return change;
}

// The cells' findings: the rows and columns that were inserted, deleted or moved, and the
// cells added, removed or changed besides.
void CompareCells(std::span<const MatchCell> oldCells, std::span<const MatchCell> newCells,
                  const SheetParts& parts, SheetDiff& diff) {
    // origins runs parallel to newCells: each entry gives an index into oldCells, or a negative
    // number for a cell that comes from none.
    const SheetMoves moves = MatchSheetCells(oldCells, newCells);
    std::array<bool, 255> insertedRows{}, deletedRows{}, insertedColumns{}, deletedColumns{};
    // Both LineChanges calls must precede the cell loops, which read the four arrays they fill.
    diff.rows = LineChanges(oldCells, newCells, moves.rowFrom, moves.rows, false, insertedRows,
                            deletedRows);
    diff.columns = LineChanges(oldCells, newCells, moves.columnFrom, moves.columns, true,
                               insertedColumns, deletedColumns);

    std::vector<bool> kept(oldCells.size(), false);
    for (size_t k = 0; k < newCells.size(); ++k) {
        const MatchCell& cell = newCells[k];
        const CellOrigin& origin = moves.origins[k];
        if (origin.cell < 0) {
            // A cell of an inserted row or column is told by that line.
            if (!insertedRows[static_cast<size_t>(cell.row)] &&
                !insertedColumns[static_cast<size_t>(cell.column)]) {
                CellChange added = CellAt(CellChange::Kind::kAdded, MatchCell{}, cell);
                added.newText = cell.text;
                diff.cells.push_back(std::move(added));
            }
            continue;
        }
        const MatchCell& was = oldCells[static_cast<size_t>(origin.cell)];
        kept[static_cast<size_t>(origin.cell)] = true;
        // The cell is compared with its origin, not with what stood at the same place before, so
        // one that merely moved with its line gives no change.
        const bool textChanged = was.text != cell.text;
        bool attributeChanged = parts.attributes && was.attribute != cell.attribute;
        // An attribute difference on an undecided origin is only counted. A text difference in the
        // same cell is still reported.
        if (attributeChanged && origin.undecided) {
            ++diff.undecided;
            attributeChanged = false;
        }
        if (!textChanged && !attributeChanged) {
            continue;
        }
        CellChange& changed =
            diff.cells.emplace_back(CellAt(CellChange::Kind::kChanged, was, cell));
        if (textChanged) {
            changed.oldText = was.text;
            changed.newText = cell.text;
        }
        if (attributeChanged) {
            changed.oldAttribute = was.attribute;
            changed.newAttribute = cell.attribute;
        }
    }
    // The removed cells after the others, each list in the order of its sheet's cells.
    const size_t others = diff.cells.size();
    for (size_t k = 0; k < oldCells.size(); ++k) {
        const MatchCell& cell = oldCells[k];
        // Left out are the cells that some new cell comes from and those on a deleted line, which
        // is already reported as a whole.
        if (kept[k] || deletedRows[static_cast<size_t>(cell.row)] ||
            deletedColumns[static_cast<size_t>(cell.column)]) {
            continue;
        }
        // The old place is given as the new one too, because the sort below goes by row and
        // column.
        CellChange removed = CellAt(CellChange::Kind::kRemoved, cell, cell);
        removed.oldText = cell.text;
        diff.cells.push_back(std::move(removed));
    }
    // By place, a removed cell after the one that stands at its place now.
    auto byPlace = [](const CellChange& a, const CellChange& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // When both parts are already in order, a merge is enough. Merge and sort are both stable, and
    // the removed cells form the second part, so a changed and a removed cell at row 3, column 2
    // come out in that order.
    const auto middle = diff.cells.begin() + static_cast<std::ptrdiff_t>(others);
    if (std::is_sorted(diff.cells.begin(), middle, byPlace) &&
        std::is_sorted(middle, diff.cells.end(), byPlace)) {
        std::inplace_merge(diff.cells.begin(), middle, diff.cells.end(), byPlace);
    } else {
        std::stable_sort(diff.cells.begin(), diff.cells.end(), byPlace);
    }
}

// Whether both sides hold the same cells at the same places of the sheet, with the same
// attributes where they are compared: then nothing moved and no cell changed.
bool SameCells(std::span<const MatchCell> before, std::span<const MatchCell> after,
               bool attributes) {
    // Pairs are compared by their position in the lists, so the same cells listed in another order
    // give false and leave the answer to CompareCells. Two empty lists count as the same.
    if (before.size() != after.size()) {
        return false;
    }
    for (size_t k = 0; k < before.size(); ++k) {
        const MatchCell& old = before[k];
        const MatchCell& now = after[k];
        if (old.row != now.row || old.column != now.column || old.row < 1 || old.row > kSheetRows ||
            old.column < 1 || old.column > kSheetColumns ||
            (attributes && old.attribute != now.attribute) || old.text != now.text) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Lists one sheet's numbers, each in newValue with oldValue empty: entries of record 2, the three
// sheet numbers, the extra values, then entries of record 1. Parts that are not asked for are
// skipped.
std::vector<NumberChange> SheetNumbersOf(const SheetExtras& sheet, const SheetParts& parts) {
    std::vector<NumberChange> numbers;
    auto add = [&numbers](NumberChange::Kind kind, int index, int32_t value) {
        numbers.push_back(NumberChange{kind, index, std::nullopt, value});
    };
    if (parts.sheetNumbers) {
        const std::vector<uint8_t>& record2 = sheet.record2Body;
        // An entry is an index byte followed by its value. The condition asks for a full entry, so
        // a shorter rest at the end is not read.
        for (size_t at = 0; at + kRecord2EntrySize <= record2.size(); at += kRecord2EntrySize) {
            add(NumberChange::Kind::kRecord2, record2[at],
                LoadLittleEndian32<int32_t>(record2.data() + at + 1));
        }
        for (int index = 1; index <= 3; ++index) {
            add(NumberChange::Kind::kSheetNumber, index,
                SheetValue(sheet, SheetLineFieldOffset(static_cast<size_t>(index))));
        }
    }
    if (parts.extraValues) {
        for (int index = 1; index <= static_cast<int>(kSheetExtraValues); ++index) {
            // Index 1 is the value at the start of the block and each further one lies 4 bytes on,
            // so index 3 is read 8 bytes in.
            add(NumberChange::Kind::kExtraValue, index,
                SheetValue(sheet, kSheetExtraValuesOffset + 4 * static_cast<size_t>(index - 1)));
        }
    }
    if (parts.sheetNumbers) {
        const std::vector<uint8_t>& record1 = sheet.record1Body;
        for (size_t at = 0; at + kRecord1EntrySize <= record1.size(); at += kRecord1EntrySize) {
            // The value is one signed byte: 0xFE is listed as -2.
            add(NumberChange::Kind::kRecord1, record1[at], static_cast<int8_t>(record1[at + 1]));
        }
    }
    return numbers;
}

// A part counts only if both sides have it. The values are given by position, so their order must
// match the fields of SheetParts.
SheetParts SheetParts::Common(const SheetParts& other) const {
    return SheetParts{attributes && other.attributes,   sheetNumbers && other.sheetNumbers,
                      extraValues && other.extraValues, name && other.name,
                      version && other.version,         emptyTexts && other.emptyTexts};
}

SheetDiff CompareSheets(const DiffSide& before, const DiffSide& after) {
    SheetDiff diff;
    diff.compared = before.parts.Common(after.parts);
    const SheetParts& parts = diff.compared;
    const SheetExtras& old = before.sheet->sheet;
    const SheetExtras& now = after.sheet->sheet;
    if (parts.name && before.sheet->name != after.sheet->name) {
        diff.name.emplace(before.sheet->name, after.sheet->name);
    }
    if (parts.version && before.version != after.version) {
        diff.version.emplace(before.version, after.version);
    }

    // These hold the cells that the spans below may point to, so they must live until the
    // comparison is done.
    std::vector<MatchCell> oldKept;
    std::vector<MatchCell> newKept;
    const std::span<const MatchCell> oldCells = CellsOf(before, parts.emptyTexts, oldKept);
    const std::span<const MatchCell> newCells = CellsOf(after, parts.emptyTexts, newKept);
    // For equal cells the costlier matching is skipped, and the lists of rows, columns and cells
    // stay empty.
    if (!SameCells(oldCells, newCells, parts.attributes)) {
        CompareCells(oldCells, newCells, parts, diff);
    }
    // Runs even when the cells are equal, since the numbers can differ on their own.
    CompareNumbers(old, now, parts, diff.numbers);
    return diff;
}

}  // namespace tabrel
