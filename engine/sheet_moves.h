// Rows and columns that moved between an earlier sheet and the cells that come back from a CSV
// file or a workbook made from it. A row inserted, deleted, moved, copied or sorted in a
// desktop spreadsheet, empty rows dropped by a program that skips blank lines, or an index
// column written before the cells leave the texts intact but at other places; each cell must
// keep the attribute of the cell it was, and be compared with that cell's text (spellings,
// formulas), not with whatever stood at its place before.
//
// MatchSheetCells matches the new cells' rows and columns with the earlier ones by content and
// tells, for each new cell, the earlier place it comes from. The rules, for columns first and
// then for rows (a "line" is either):
//   - Two cells agree with 2 points when their texts are equal, with 1 when both are formulas
//     ("=" first: a spreadsheet rewrites the references of formulas that move). A new line and
//     an earlier one match when the new line's cells earn at least half their most (as many
//     points as cells) and one of them has an equal text.
//   - Columns are compared by the texts they hold, whatever rows those stand in (so that rows
//     that moved do not hide a column that moved); rows by the texts at the same columns, the
//     columns taken where they came from.
//   - Nothing moved (the cheap path): every new row and every new column keeps at least three
//     quarters of its points at its own place (a line of up to three cells all). Each cell
//     then comes from its own place.
//   - Else the lines that keep their order are the chain of pairs, each a new line and the
//     earlier line it matches best, in the order of both sheets, with the most points (a line
//     at its own place wins a tie): inserted and deleted lines, and lines that moved past
//     others, fall out of it.
//   - A new line off the chain comes from the earlier line that the chain's nearest lines
//     above and below imply (the same distance as theirs) when that line held cells and no
//     chained line took it: a line edited where it stands, or among lines that moved by one
//     distance. It comes from the line elsewhere that it matches best instead when that match
//     earns more points and the line there was taken by no other line (moved: a sort, a
//     move), or when it is a whole copy of two or more cells (copied and pasted over a line);
//     of lines that it matches as well, an untaken one, then the one the match covers more
//     of, then the nearest.
//     Without an implied line it comes from the line it matches best (a copy below the data,
//     one cell alone too). Else, where the earlier sheet had no line at its place, its cells'
//     places are their own (typed into empty places); elsewhere it is new: its cells come from
//     nowhere.
//   - A line off the chain that moved or was copied and matches other earlier lines as well
//     as the one it was given cannot be told apart from them: its cells whose attribute
//     differs among those lines are undecided (the caller gives them the default attribute and
//     says so). A chained line is taken as it is: lines alike keep their order.
//   - A new line without cells stands at the distance of the chained lines around it, when
//     they agree (rowFrom, columnFrom).
// Rows and columns are 1 to kSheetRows and 1 to kSheetColumns; cells outside come from nowhere.
//
// Cost: the cheap path is one look at the earlier cell at each new cell's place, after the
// earlier cells are placed in a table. The rest grows with the pairs of lines that share a
// text, at most 254 x 254 pairs for each column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tabrel {

// A cell of either sheet; the attribute counts for the earlier sheet's cells only.
struct MatchCell {
    int row = 0;
    int column = 0;
    std::string_view text;
    int32_t attribute = 0;
};

// Where a new cell comes from: the earlier place (0, 0 for none), and the earlier cell there
// (its index in the earlier list, -1 when that place held none). undecided: the move cannot be
// told apart and the cell's attribute is not known.
struct CellOrigin {
    uint8_t row = 0;
    uint8_t column = 0;
    bool undecided = false;
    int32_t cell = -1;
};

// New lines first to last that hold earlier lines from to from + last - first; copy: the
// earlier lines are still elsewhere too.
struct MovedLines {
    int first = 0;
    int last = 0;
    int from = 0;
    bool copy = false;

    bool operator==(const MovedLines&) const = default;
};

struct SheetMoves {
    // One for each new cell, in the order given.
    std::vector<CellOrigin> origins;
    // The rows and columns that stand elsewhere than before (or copy others), top to bottom
    // and left to right. Lines that are new or gone are not listed.
    std::vector<MovedLines> rows;
    std::vector<MovedLines> columns;
    // The earlier row of each new row and the earlier column of each new column, by number
    // from 1 (0: none). A line without cells has the one its neighbours imply, if any: the
    // earlier cells there that no text shows (empty texts, which spreadsheets drop) move
    // with it.
    std::array<uint8_t, 255> rowFrom{};
    std::array<uint8_t, 255> columnFrom{};

    bool moved() const { return !rows.empty() || !columns.empty(); }
};

// Matches the new cells with the earlier ones (the rules above). Either list holds one cell a
// place, in any order.
SheetMoves MatchSheetCells(std::span<const MatchCell> earlier, std::span<const MatchCell> now);

}  // namespace tabrel
