#include "engine/sheet_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tabrel {
namespace {

// A sheet written as rows of texts, "" for an empty place: cell (r, c) is rows[r - 1][c - 1].
// The earlier sheet's attribute of each cell is 100 * row + column, so that the attribute a
// new cell takes tells where it came from.
using Rows = std::vector<std::vector<std::string>>;

std::vector<MatchCell> CellsOf(const Rows& rows) {
    std::vector<MatchCell> cells;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].empty()) {
                const int row = static_cast<int>(r) + 1;
                const int column = static_cast<int>(c) + 1;
                cells.push_back(MatchCell{row, column, rows[r][c], 100 * row + column});
            }
        }
    }
    return cells;
}

// Where each new cell came from, as "A3<-A2" ("A3<-" for none, "A3<-?" for undecided), in the
// order of the cells, and the runs of moved lines.
std::string Name(int row, int column) {
    return std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row);
}

std::string Origins(const std::vector<MatchCell>& earlier, const std::vector<MatchCell>& now,
                    const SheetMoves& moves) {
    std::string text;
    for (size_t k = 0; k < now.size(); ++k) {
        const CellOrigin& origin = moves.origins[k];
        text += (k == 0 ? "" : " ") + Name(now[k].row, now[k].column) + "<-";
        if (origin.undecided) {
            text += "?";
        } else if (origin.row != 0) {
            text += Name(origin.row, origin.column);
            // The cell index must name the cell at that place.
            if (origin.cell >= 0) {
                const MatchCell& cell = earlier[static_cast<size_t>(origin.cell)];
                EXPECT_EQ(Name(cell.row, cell.column), Name(origin.row, origin.column));
            }
        }
    }
    return text;
}

struct MoveCase {
    const char* name;
    Rows earlier;
    Rows now;
    std::string origins;
    std::vector<MovedLines> rows;
    std::vector<MovedLines> columns;
};

// The budget sheet: a header, three rows of an item, two numbers and a formula, a sum row.
const Rows kBudget = {{"Item", "Jan", "Feb", "Total"},
                      {"Rent", "800", "800", "=B2+C2"},
                      {"Food", "312.50", "298.75", "=B3+C3"},
                      {"Travel", "45", "60.5", "=B4+C4"},
                      {"Sum", "=SUM(B2:B4)", "=SUM(C2:C4)", "=SUM(D2:D4)"}};

TEST(SheetMovesTest, EachCellComesFromTheCellItWas) {
    const MoveCase cases[] = {
        {"nothing moved, a cell edited, one typed",
         {{"a", "b"}, {"c", "d"}},
         {{"a", "x"}, {"c", "d", "new"}},
         "A1<-A1 B1<-B1 A2<-A2 B2<-B2 C2<-C2",
         {},
         {}},
        {"a row inserted above row 2, its cell typed",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}},
         {{"a", "b"}, {"new"}, {"c", "d"}, {"e", "f"}},
         "A1<-A1 B1<-B1 A2<- A3<-A2 B3<-B2 A4<-A3 B4<-B3",
         {{3, 4, 2, false}},
         {}},
        {"row 2 deleted",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}},
         {{"a", "b"}, {"e", "f"}, {"g", "h"}},
         "A1<-A1 B1<-B1 A2<-A3 B2<-B3 A3<-A4 B3<-B4",
         {{2, 3, 3, false}},
         {}},
        // The row among the moved ones whose texts were all edited comes from the row that its
        // neighbours imply.
        {"rows moved down, one of them edited throughout",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}},
         {{"a", "b"}, {}, {"c", "d"}, {"x", "y"}, {"g", "h"}},
         "A1<-A1 B1<-B1 A3<-A2 B3<-B2 A4<-A3 B4<-B3 A5<-A4 B5<-B4",
         {{3, 5, 2, false}},
         {}},
        // Nothing was inserted: the rows below the data are copies, and the rows above stay.
        {"two rows copied below the data",
         {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}},
         {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {}, {"a", "b", "c"}, {"d", "e", "f"}},
         "A1<-A1 B1<-B1 C1<-C1 A2<-A2 B2<-B2 C2<-C2 A3<-A3 B3<-B3 C3<-C3 A5<-A1 B5<-B1 C5<-C1 "
         "A6<-A2 B6<-B2 C6<-C2",
         {{5, 6, 1, true}},
         {}},
        {"a row copied and pasted over another",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}},
         {{"a", "b"}, {"a", "b"}, {"e", "f"}},
         "A1<-A1 B1<-B1 A2<-A1 B2<-B1 A3<-A3 B3<-B3",
         {{2, 2, 1, true}},
         {}},
        // One cell typed to the text of the row below is an edit where it stands.
        {"one cell typed to another row's text",
         {{"Yes"}, {"No"}, {"Yes"}, {"No"}},
         {{"Yes"}, {"Yes"}, {"Yes"}, {"No"}},
         "A1<-A1 A2<-A2 A3<-A3 A4<-A4",
         {},
         {}},
        {"rows of one cell, a row inserted above the last",
         {{"a"}, {"b"}, {"c"}},
         {{"a"}, {"b"}, {}, {"c"}},
         "A1<-A1 A2<-A2 A4<-A3",
         {{4, 4, 3, false}},
         {}},
        {"one row of one cell copied below",
         {{"Item", "Qty"}, {"x"}},
         {{"Item", "Qty"}, {"x"}, {}, {"x"}},
         "A1<-A1 B1<-B1 A2<-A2 A4<-A2",
         {{4, 4, 2, true}},
         {}},
        {"rows sorted",
         {{"Item"}, {"pear", "3"}, {"apple", "1"}, {"fig", "2"}},
         {{"Item"}, {"apple", "1"}, {"fig", "2"}, {"pear", "3"}},
         "A1<-A1 A2<-A3 B2<-B3 A3<-A4 B3<-B4 A4<-A2 B4<-B2",
         {{2, 3, 3, false}, {4, 4, 2, false}},
         {}},
        {"rows sorted, one edited as well",
         {{"pear", "3", "x"}, {"apple", "1", "y"}, {"fig", "2", "z"}},
         {{"apple", "1", "y"}, {"fig", "2", "z"}, {"pear", "4", "x"}},
         "A1<-A2 B1<-B2 C1<-C2 A2<-A3 B2<-B3 C2<-C3 A3<-A1 B3<-B1 C3<-C1",
         {{1, 2, 2, false}, {3, 3, 1, false}},
         {}},
        // A spreadsheet rewrites the references of the formulas that move with the rows.
        {"a row inserted in the budget, the formulas rewritten",
         kBudget,
         {{"Item", "Jan", "Feb", "Total"},
          {"Rent", "800", "800", "=B2+C2"},
          {"Fuel", "30"},
          {"Food", "312.50", "298.75", "=B4+C4"},
          {"Travel", "45", "60.5", "=B5+C5"},
          {"Sum", "=SUM(B2:B5)", "=SUM(C2:C5)", "=SUM(D2:D5)"}},
         "A1<-A1 B1<-B1 C1<-C1 D1<-D1 A2<-A2 B2<-B2 C2<-C2 D2<-D2 A3<- B3<- A4<-A3 B4<-B3 "
         "C4<-C3 D4<-D3 A5<-A4 B5<-B4 C5<-C4 D5<-D4 A6<-A5 B6<-B5 C6<-C5 D6<-D5",
         {{4, 6, 3, false}},
         {}},
        {"a column inserted before C in the budget",
         kBudget,
         {{"Item", "Jan", "", "Feb", "Total"},
          {"Rent", "800", "", "800", "=B2+D2"},
          {"Food", "312.50", "", "298.75", "=B3+D3"},
          {"Travel", "45", "", "60.5", "=B4+D4"},
          {"Sum", "=SUM(B2:B4)", "", "=SUM(D2:D4)", "=SUM(E2:E4)"}},
         "A1<-A1 B1<-B1 D1<-C1 E1<-D1 A2<-A2 B2<-B2 D2<-C2 E2<-D2 A3<-A3 B3<-B3 D3<-C3 E3<-D3 "
         "A4<-A4 B4<-B4 D4<-C4 E4<-D4 A5<-A5 B5<-B5 D5<-C5 E5<-D5",
         {},
         {{4, 5, 3, false}}},
        {"column A deleted",
         {{"a", "b", "c"}, {"d", "e", "f"}},
         {{"b", "c"}, {"e", "f"}},
         "A1<-B1 B1<-C1 A2<-B2 B2<-C2",
         {},
         {{1, 2, 2, false}}},
        // pandas' to_csv(): a header row of column numbers and an index column.
        {"an index column and a header row",
         {{"Item", "Qty"}, {"Nails", "7"}, {"Screws", "12"}},
         {{"", "0", "1"}, {"0", "Item", "Qty"}, {"1", "Nails", "7"}, {"2", "Screws", "12"}},
         "B1<- C1<- A2<- B2<-A1 C2<-B1 A3<- B3<-A2 C3<-B2 A4<- B4<-A3 C4<-B3",
         {{2, 4, 1, false}},
         {{2, 3, 1, false}}},
        {"a cell typed over another in a new column", {{"a"}}, {{"", "b"}}, "B1<-B1", {}, {}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MatchCell> earlier = CellsOf(c.earlier);
        const std::vector<MatchCell> now = CellsOf(c.now);
        const SheetMoves moves = MatchSheetCells(earlier, now);
        EXPECT_EQ(Origins(earlier, now, moves), c.origins);
        EXPECT_EQ(moves.rows, c.rows);
        EXPECT_EQ(moves.columns, c.columns);
    }
}

// A row copied below the data from one of two rows that hold the same texts: which one cannot
// be told. It matters only where their attributes differ.
TEST(SheetMovesTest, AMoveThatCannotBeToldApartLeavesTheAttributeUndecided) {
    const std::vector<MatchCell> earlier = {
        {1, 1, "Item", 1}, {2, 1, "pear", 2}, {2, 2, "3", 2}, {3, 1, "pear", 3}, {3, 2, "3", 2},
    };
    std::vector<MatchCell> copied = earlier;
    copied.push_back(MatchCell{5, 1, "pear", 0});
    copied.push_back(MatchCell{5, 2, "3", 0});
    const SheetMoves moves = MatchSheetCells(earlier, copied);
    std::vector<bool> undecided;
    for (const CellOrigin& origin : moves.origins) {
        undecided.push_back(origin.undecided);
    }
    EXPECT_EQ(undecided, (std::vector<bool>{false, false, false, false, false, true, false}));
    EXPECT_EQ(moves.origins[6].row, 3);  // B5: either row gives it attribute 2; the nearer
    EXPECT_EQ(moves.rows, (std::vector<MovedLines>{{5, 5, 3, true}}));

    // The same rows with one attribute: nothing is undecided.
    std::vector<MatchCell> alike = earlier;
    alike[3].attribute = 2;
    for (const CellOrigin& origin : MatchSheetCells(alike, copied).origins) {
        EXPECT_FALSE(origin.undecided);
    }
}

// A wide sheet: a column inserted before D moves the columns from D on, which are named as
// they stand ("columns E to M were columns D to L").
TEST(SheetMovesTest, AColumnInsertedInAWideSheetNamesTheColumnsThatMoved) {
    Rows earlier;
    Rows now;
    for (int row = 1; row <= 3; ++row) {
        std::vector<std::string> texts;
        for (int column = 1; column <= 12; ++column) {
            texts.push_back(std::to_string(row % 2) +
                            (column % 3 == 0 ? "" : "x" + std::to_string(column)));
        }
        earlier.push_back(texts);
        texts.insert(texts.begin() + 3, "");
        now.push_back(texts);
    }
    const std::vector<MatchCell> before = CellsOf(earlier);
    const std::vector<MatchCell> after = CellsOf(now);
    const SheetMoves moves = MatchSheetCells(before, after);
    EXPECT_EQ(moves.columns, (std::vector<MovedLines>{{5, 13, 4, false}}));
    EXPECT_TRUE(moves.rows.empty());
    for (size_t k = 0; k < after.size(); ++k) {
        const int column = after[k].column;
        EXPECT_EQ(moves.origins[k].column, column > 4 ? column - 1 : column) << k;
        EXPECT_EQ(moves.origins[k].row, after[k].row) << k;
    }
}

TEST(SheetMovesTest, CellsOutsideTheSheetComeFromNowhere) {
    const std::vector<MatchCell> odd = {
        {0, 1, "x", 0}, {255, 1, "y", 0}, {1, 255, "z", 0}, {1, 0, "w", 0}, {2, 2, "v", 0}};
    const std::vector<MatchCell> moved = {{0, 1, "x", 0}, {3, 2, "v", 0}, {1, 255, "z", 0}};
    const SheetMoves moves = MatchSheetCells(odd, moved);
    ASSERT_EQ(moves.origins.size(), 3u);
    EXPECT_EQ(moves.origins[0].row, 0);
    EXPECT_EQ(moves.origins[1].row, 2);
    EXPECT_EQ(moves.origins[1].cell, 4);
    EXPECT_EQ(moves.origins[2].row, 0);
    EXPECT_TRUE(MatchSheetCells({}, moved).origins[1].cell < 0);
}

// A full sheet in which every row moved down one: every cell still comes from the cell it was.
TEST(SheetMovesTest, AFullSheetShiftedByOneRow) {
    std::vector<std::string> texts;
    std::vector<MatchCell> earlier;
    std::vector<MatchCell> now;
    for (int row = 1; row <= 253; ++row) {
        for (int column = 1; column <= 254; ++column) {
            texts.push_back(std::to_string(row * 1000 + column % 7));
        }
    }
    size_t k = 0;
    for (int row = 1; row <= 253; ++row) {
        for (int column = 1; column <= 254; ++column, ++k) {
            earlier.push_back(MatchCell{row, column, texts[k], row});
            now.push_back(MatchCell{row + 1, column, texts[k], 0});
        }
    }
    const SheetMoves moves = MatchSheetCells(earlier, now);
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(moves.origins[i].row, now[i].row - 1) << i;
        ASSERT_EQ(moves.origins[i].column, now[i].column) << i;
        ASSERT_FALSE(moves.origins[i].undecided) << i;
    }
    EXPECT_EQ(moves.rows, (std::vector<MovedLines>{{2, 254, 1, false}}));
    EXPECT_TRUE(moves.columns.empty());
}

// Random sheets, some rows of one cell, with one move of rows or columns (an insert, a delete,
// a row moved, rows copied below the data, a range sorted) and a cell edited in a row of three
// or more: every cell that was in the earlier sheet comes from the cell it was. In the second
// round half the texts are "0", "1" or "2", and only the cells of a line (row or column, as
// the move) whose texts no other line repeats can be told apart.
TEST(SheetMovesTest, RandomMovesFindEveryCellThatCanBeToldApart) {
    struct Cell {
        std::string text;
        int row = 0;  // where it was: 0 for a new text
        int column = 0;
    };
    using Grid = std::vector<std::vector<Cell>>;  // lines of cells, "" for none
    std::mt19937 random(27);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int trial = 0; trial < 800; ++trial) {
        const bool repeats = trial >= 400;
        const int rows = 3 + below(30);
        const int columns = 1 + below(8);
        Grid grid(static_cast<size_t>(rows), std::vector<Cell>(static_cast<size_t>(columns)));
        for (int r = 0; r < rows; ++r) {
            const bool oneCell = below(5) == 0;
            for (int c = 0; c < columns; ++c) {
                if ((oneCell && c > 0) || below(10) == 0) {
                    continue;
                }
                const std::string text = repeats && below(2) == 0
                                             ? std::to_string(below(3))
                                             : "t" + std::to_string(r) + "." + std::to_string(c);
                grid[static_cast<size_t>(r)][static_cast<size_t>(c)] = Cell{text, r + 1, c + 1};
            }
        }
        const Grid before = grid;
        const bool byColumns = below(3) == 0;
        // The lines to move: rows, or the columns as rows of a turned grid.
        auto turn = [](const Grid& g) {
            Grid turned(g.empty() ? 0 : g[0].size(), std::vector<Cell>(g.size()));
            for (size_t r = 0; r < g.size(); ++r) {
                for (size_t c = 0; c < g[r].size(); ++c) {
                    turned[c][r] = g[r][c];
                }
            }
            return turned;
        };
        Grid lines = byColumns ? turn(grid) : grid;
        // How many lines hold each line's texts.
        std::map<std::string, int> alike;
        std::vector<std::string> signatures;
        for (const std::vector<Cell>& line : lines) {
            std::string signature;
            for (const Cell& cell : line) {
                signature += cell.text + "|";
            }
            ++alike[signature];
            signatures.push_back(signature);
        }
        const size_t width = lines[0].size();
        const int count = static_cast<int>(lines.size());
        const int op = below(5);
        const int at = below(count);
        std::string what;
        if (op == 0) {
            std::vector<Cell> inserted(width);
            inserted[0] = Cell{"new", 0, 0};
            lines.insert(lines.begin() + at, inserted);
            what = "insert at " + std::to_string(at + 1);
        } else if (op == 1 && count > 2) {
            lines.erase(lines.begin() + at);
            what = "delete " + std::to_string(at + 1);
        } else if (op == 2) {
            std::vector<Cell> moved = lines[static_cast<size_t>(at)];
            lines.erase(lines.begin() + at);
            lines.insert(lines.begin() + below(count), moved);
            what = "move " + std::to_string(at + 1);
        } else if (op == 3) {
            lines.push_back(std::vector<Cell>(width));
            lines.push_back(lines[static_cast<size_t>(at)]);
            what = "copy " + std::to_string(at + 1) + " below";
        } else {
            const int last = at + below(count - at);
            std::shuffle(lines.begin() + at, lines.begin() + last + 1, random);
            what = "sort " + std::to_string(at + 1) + " to " + std::to_string(last + 1);
        }
        grid = byColumns ? turn(lines) : lines;
        if (grid.size() > 254 || grid[0].size() > 254) {
            continue;
        }
        // One cell edited in a row of three cells or more.
        for (std::vector<Cell>& row : grid) {
            if (std::count_if(row.begin(), row.end(),
                              [](const Cell& c) { return !c.text.empty(); }) >= 3) {
                for (Cell& cell : row) {
                    if (!cell.text.empty()) {
                        cell.text = "edited";
                        break;
                    }
                }
                break;
            }
        }
        std::vector<MatchCell> earlier;
        for (const std::vector<Cell>& row : before) {
            for (const Cell& cell : row) {
                if (!cell.text.empty()) {
                    earlier.push_back(MatchCell{cell.row, cell.column, cell.text, 0});
                }
            }
        }
        std::vector<MatchCell> now;
        std::vector<const Cell*> sources;
        for (size_t r = 0; r < grid.size(); ++r) {
            for (size_t c = 0; c < grid[r].size(); ++c) {
                const Cell& cell = grid[r][c];
                if (!cell.text.empty()) {
                    now.push_back(
                        MatchCell{static_cast<int>(r) + 1, static_cast<int>(c) + 1, cell.text, 0});
                    sources.push_back(&cell);
                }
            }
        }
        const SheetMoves moves = MatchSheetCells(earlier, now);
        for (size_t k = 0; k < now.size(); ++k) {
            const int line = byColumns ? sources[k]->column : sources[k]->row;
            if (sources[k]->row == 0 || alike[signatures[static_cast<size_t>(line - 1)]] > 1) {
                continue;
            }
            EXPECT_EQ(Name(moves.origins[k].row, moves.origins[k].column),
                      Name(sources[k]->row, sources[k]->column))
                << "trial " << trial << ": " << (byColumns ? "columns: " : "rows: ") << what
                << ", cell " << Name(now[k].row, now[k].column) << " " << now[k].text;
        }
    }
}

}  // namespace
}  // namespace tabrel
