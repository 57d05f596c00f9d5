#include "engine/sheet_shift.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/sheet_csv.h"

namespace tabrel {
namespace {

constexpr int kStride = kSheetColumns + 1;

// The earlier sheet's texts by place.
class Grid {
public:
    explicit Grid(const std::vector<ShiftCell>& cells)
        : m_text(static_cast<size_t>(kSheetRows + 1) * kStride),
          m_has(static_cast<size_t>(kSheetRows + 1) * kStride) {
        for (const ShiftCell& cell : cells) {
            if (Inside(cell.row, cell.column)) {
                m_text[Index(cell.row, cell.column)] = cell.text;
                m_has[Index(cell.row, cell.column)] = true;
            }
        }
    }
    bool Holds(int row, int column, std::string_view text) const {
        return Inside(row, column) && m_has[Index(row, column)] &&
               m_text[Index(row, column)] == text;
    }

private:
    static bool Inside(int row, int column) {
        return row >= 1 && row <= kSheetRows && column >= 1 && column <= kSheetColumns;
    }
    static size_t Index(int row, int column) {
        return static_cast<size_t>(row) * kStride + static_cast<size_t>(column);
    }
    std::vector<std::string_view> m_text;
    std::vector<bool> m_has;
};

// The cells of one row of the CSV file that have the earlier text at their place shifted by
// rowShift and columnShift.
size_t Matches(const Grid& before, const std::vector<ShiftCell>& row, int rowShift,
               int columnShift) {
    size_t matches = 0;
    for (const ShiftCell& cell : row) {
        matches += before.Holds(cell.row - rowShift, cell.column - columnShift, cell.text);
    }
    return matches;
}

struct RowMatch {
    int shift = 0;
    size_t matches = 0;
};

// The row shift under which most of row's cells match, the smaller shift on a tie.
RowMatch BestRowShift(const Grid& before, const std::vector<ShiftCell>& row, int columnShift) {
    RowMatch best{0, Matches(before, row, 0, columnShift)};
    for (int distance = 1; distance <= SheetShift::kMaxRowShift && best.matches < row.size();
         ++distance) {
        for (int shift : {distance, -distance}) {
            if (size_t matches = Matches(before, row, shift, columnShift); matches > best.matches) {
                best = RowMatch{shift, matches};
            }
        }
    }
    return best;
}

}  // namespace

SheetShift FindSheetShift(const std::vector<ShiftCell>& before, const std::vector<ShiftCell>& now) {
    const Grid earlier(before);
    std::vector<std::vector<ShiftCell>> rows(kSheetRows + 1);
    for (const ShiftCell& cell : now) {
        if (cell.row >= 1 && cell.row <= kSheetRows) {
            rows[static_cast<size_t>(cell.row)].push_back(cell);
        }
    }
    std::vector<int> suspects;
    for (int row = 1; row <= kSheetRows; ++row) {
        const std::vector<ShiftCell>& cells = rows[static_cast<size_t>(row)];
        if (!cells.empty() && 2 * Matches(earlier, cells, 0, 0) < cells.size()) {
            suspects.push_back(row);
        }
    }
    SheetShift shift;
    if (suspects.empty()) {
        return shift;
    }
    // The column shift under which the suspect rows match best.
    size_t suspectCells = 0;
    for (int row : suspects) {
        suspectCells += rows[static_cast<size_t>(row)].size();
    }
    size_t bestTotal = 0;
    // Columns are tried only when the rows alone leave most suspect cells unmatched.
    for (int distance = 0;
         distance <= SheetShift::kMaxColumnShift && (distance == 0 || 2 * bestTotal < suspectCells);
         ++distance) {
        for (int columnShift : {distance, -distance}) {
            size_t total = 0;
            for (int row : suspects) {
                total += BestRowShift(earlier, rows[static_cast<size_t>(row)], columnShift).matches;
            }
            if (total > bestTotal) {
                bestTotal = total;
                shift.columnShift = columnShift;
            }
            if (distance == 0) {
                break;
            }
        }
    }
    // The rows that match under a row shift, by direction (down, up): how many rows, how many
    // cells, and the first row with its shift. Each empty row that a program dropped moves
    // the rows below it one further, so the rows of one move may have different shifts.
    struct Moved {
        int rows = 0;
        size_t matches = 0;
        int firstRow = 0;
        int firstShift = 0;
    };
    std::array<Moved, 2> moves{};
    for (int row : suspects) {
        const std::vector<ShiftCell>& cells = rows[static_cast<size_t>(row)];
        RowMatch best = BestRowShift(earlier, cells, shift.columnShift);
        if (best.shift == 0 || 2 * best.matches < cells.size() ||
            best.matches <= Matches(earlier, cells, 0, shift.columnShift)) {
            continue;
        }
        Moved& moved = moves[best.shift > 0 ? 0 : 1];
        ++moved.rows;
        moved.matches += best.matches;
        if (moved.firstRow == 0) {
            moved.firstRow = row;
            moved.firstShift = best.shift;
        }
    }
    // A column shift is borne out as a row shift is.
    auto borneOut = [](int rowCount, size_t matches) {
        return rowCount >= 2 || matches >= SheetShift::kOneRowProof;
    };
    if (shift.columnShift != 0) {
        int rowCount = 0;
        size_t matches = 0;
        for (int row : suspects) {
            const std::vector<ShiftCell>& cells = rows[static_cast<size_t>(row)];
            RowMatch best = BestRowShift(earlier, cells, shift.columnShift);
            if (2 * best.matches >= cells.size()) {
                ++rowCount;
                matches += best.matches;
            }
        }
        if (!borneOut(rowCount, matches)) {
            shift.columnShift = 0;
        }
    }
    for (const Moved& moved : moves) {
        if (borneOut(moved.rows, moved.matches) &&
            (shift.firstRow == 0 || moved.firstRow < shift.firstRow)) {
            shift.firstRow = moved.firstRow;
            shift.rowShift = moved.firstShift;
            shift.rowsMoved = moved.rows;
        }
    }
    if (shift.rowShift < 0) {
        std::vector<bool> filled(kSheetRows + 1);
        for (const ShiftCell& cell : before) {
            if (cell.row >= 1 && cell.row <= kSheetRows) {
                filled[static_cast<size_t>(cell.row)] = true;
            }
        }
        // The earlier rows between the last row of the CSV file above the move, which stayed,
        // and the row that moved up to firstRow.
        int above = shift.firstRow - 1;
        while (above > 0 && rows[static_cast<size_t>(above)].empty()) {
            --above;
        }
        shift.missingRowsEmpty = true;
        for (int row = above + 1; row < shift.firstRow - shift.rowShift; ++row) {
            shift.missingRowsEmpty = shift.missingRowsEmpty && !filled[static_cast<size_t>(row)];
        }
    }
    return shift;
}

}  // namespace tabrel
