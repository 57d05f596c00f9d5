#include "engine/sheet_moves.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/sheet_csv.h"

namespace tabrel {
namespace {

static_assert(kSheetRows == kSheetColumns, "rows and columns share the line tables");
constexpr int kLines = kSheetRows;
constexpr size_t kStride = static_cast<size_t>(kLines) + 1;

bool IsFormula(std::string_view text) {
    return !text.empty() && text.front() == '=';
}

// The points of two texts at matching places: 2 equal, 1 both formulas.
int Points(std::string_view a, std::string_view b) {
    if (a == b) {
        return 2;
    }
    return IsFormula(a) && IsFormula(b) ? 1 : 0;
}

bool Inside(const MatchCell& cell) {
    return cell.row >= 1 && cell.row <= kLines && cell.column >= 1 && cell.column <= kLines;
}

// Whether a stands before b in the sheet's order: by row, then column.
bool PlaceBefore(const MatchCell& a, const MatchCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

// Whether cells are in the sheet's order, one a place.
bool InSheetOrder(std::span<const MatchCell> cells) {
    return std::adjacent_find(cells.begin(), cells.end(),
                              [](const MatchCell& a, const MatchCell& b) {
                                  return !PlaceBefore(a, b);
                              }) == cells.end();
}

// A table over the pairs (new line, earlier line), or (row, column), both 1 to kLines.
template <class T>
class PairTable {
public:
    explicit PairTable(T fill) : m_values(kStride * kStride, fill) {}
    T& at(int a, int b) {
        return m_values[static_cast<size_t>(a) * kStride + static_cast<size_t>(b)];
    }
    T at(int a, int b) const {
        return m_values[static_cast<size_t>(a) * kStride + static_cast<size_t>(b)];
    }

private:
    std::vector<T> m_values;
};

// How a new line came by its earlier line.
// kNone: the line holds no cells; kNew: its cells come from nowhere.
enum class LineKind : uint8_t { kNone, kNew, kChained, kImplied, kMoved, kCopied };

struct LineMatch {
    int from = 0;
    LineKind kind = LineKind::kNone;
    // For a line that moved or was copied: the other earlier lines it matches as well.
    std::vector<int> alternatives;
};

// What the alignment of one kind of line works from: the points of each pair of lines, and
// how many cells each line holds.
struct LineScores {
    PairTable<int32_t> points{0};
    // Whether the pair shares an equal text: formulas alone are no match.
    PairTable<uint8_t> equal{0};
    std::array<int, kStride> newCells{};
    std::array<int, kStride> earlierCells{};

    bool Matches(int i, int j) const {
        const int32_t p = points.at(i, j);
        return equal.at(i, j) != 0 && p >= newCells[static_cast<size_t>(i)];
    }
};

// The earlier line of each new line, by the rules in the header.
std::array<LineMatch, kStride> Align(const LineScores& scores) {
    std::vector<int> news;
    std::vector<int> earliers;
    for (int line = 1; line <= kLines; ++line) {
        if (scores.newCells[static_cast<size_t>(line)] != 0) {
            news.push_back(line);
        }
        if (scores.earlierCells[static_cast<size_t>(line)] != 0) {
            earliers.push_back(line);
        }
    }
    // The chain: the most points over pairs in the order of both, a pair at its own place one
    // half point ahead.
    const size_t width = earliers.size() + 1;
    std::vector<int32_t> best((news.size() + 1) * width, 0);
    // A pair joins the chain only when it is the new line's best match: two lines that match
    // their neighbours' earlier lines half way do not outweigh one that matches whole.
    std::array<int32_t, kStride> bestOfNew{};
    for (int i : news) {
        for (int j : earliers) {
            if (scores.Matches(i, j)) {
                bestOfNew[static_cast<size_t>(i)] =
                    std::max(bestOfNew[static_cast<size_t>(i)], scores.points.at(i, j));
            }
        }
    }
    auto value = [&](size_t a, size_t b) {
        const int i = news[a - 1];
        const int j = earliers[b - 1];
        const int32_t p = scores.points.at(i, j);
        return scores.Matches(i, j) && p == bestOfNew[static_cast<size_t>(i)]
                   ? 2 * p + (i == j ? 1 : 0)
                   : -1;
    };
    for (size_t a = 1; a <= news.size(); ++a) {
        for (size_t b = 1; b < width; ++b) {
            int32_t top = std::max(best[(a - 1) * width + b], best[a * width + b - 1]);
            if (const int32_t v = value(a, b); v >= 0) {
                top = std::max(top, best[(a - 1) * width + b - 1] + v);
            }
            best[a * width + b] = top;
        }
    }
    std::array<LineMatch, kStride> match{};
    std::array<int, kStride> claimed{};
    for (size_t a = news.size(), b = earliers.size(); a > 0 && b > 0;) {
        const int32_t here = best[a * width + b];
        if (const int32_t v = value(a, b); v >= 0 && here == best[(a - 1) * width + b - 1] + v) {
            match[static_cast<size_t>(news[a - 1])] =
                LineMatch{earliers[b - 1], LineKind::kChained, {}};
            ++claimed[static_cast<size_t>(earliers[b - 1])];
            --a;
            --b;
        } else if (here == best[(a - 1) * width + b]) {
            --a;
        } else {
            --b;
        }
    }
    std::array<int, kStride> chained{};
    for (int line : news) {
        chained[static_cast<size_t>(line)] = match[static_cast<size_t>(line)].from;
    }
    auto free = [&](int j) {
        return j >= 1 && j <= kLines && scores.earlierCells[static_cast<size_t>(j)] != 0 &&
               claimed[static_cast<size_t>(j)] == 0;
    };
    for (size_t n = 0; n < news.size(); ++n) {
        const int i = news[n];
        LineMatch& line = match[static_cast<size_t>(i)];
        if (line.kind == LineKind::kChained) {
            continue;
        }
        // The line that the chain's nearest lines imply.
        int above = 0;
        int below = 0;
        for (size_t m = n; m > 0 && above == 0; --m) {
            above = chained[static_cast<size_t>(news[m - 1])] != 0 ? news[m - 1] : 0;
        }
        for (size_t m = n + 1; m < news.size() && below == 0; ++m) {
            below = chained[static_cast<size_t>(news[m])] != 0 ? news[m] : 0;
        }
        int implied = 0;
        if (above == 0 && below == 0) {
            implied = free(i) ? i : 0;
        }
        for (int anchor : {above, below}) {
            const int candidate =
                anchor == 0 ? 0 : i + chained[static_cast<size_t>(anchor)] - anchor;
            if (anchor != 0 && free(candidate) &&
                (implied == 0 || scores.points.at(i, candidate) > scores.points.at(i, implied))) {
                implied = candidate;
            }
        }
        // The line elsewhere that it matches best: an untaken one first, then the nearest.
        int elsewhere = 0;
        auto better = [&](int j, int than) {
            const int32_t p = scores.points.at(i, j);
            const int32_t q = scores.points.at(i, than);
            if (p != q) {
                return p > q;
            }
            if (free(j) != free(than)) {
                return free(j);
            }
            // The line that the match covers more of.
            const int cellsOfJ = scores.earlierCells[static_cast<size_t>(j)];
            const int cellsOfThan = scores.earlierCells[static_cast<size_t>(than)];
            if (cellsOfJ != cellsOfThan) {
                return cellsOfJ < cellsOfThan;
            }
            return std::abs(j - i) < std::abs(than - i);
        };
        for (int j : earliers) {
            if (scores.Matches(i, j) && (elsewhere == 0 || better(j, elsewhere))) {
                elsewhere = j;
            }
        }
        const int cells = scores.newCells[static_cast<size_t>(i)];
        const bool takeElsewhere =
            elsewhere != 0 &&
            (implied == 0 ||
             (scores.points.at(i, elsewhere) > scores.points.at(i, implied) &&
              (free(elsewhere) || (cells >= 2 && scores.points.at(i, elsewhere) == 2 * cells))));
        if (takeElsewhere) {
            line.from = elsewhere;
            line.kind = free(elsewhere) ? LineKind::kMoved : LineKind::kCopied;
            for (int j : earliers) {
                if (j != elsewhere && scores.Matches(i, j) &&
                    scores.points.at(i, j) == scores.points.at(i, elsewhere) &&
                    (line.kind == LineKind::kCopied || free(j))) {
                    line.alternatives.push_back(j);
                }
            }
        } else if (implied != 0) {
            line.from = implied;
            line.kind = LineKind::kImplied;
        }
        if (line.from != 0) {
            ++claimed[static_cast<size_t>(line.from)];
        } else if (scores.earlierCells[static_cast<size_t>(i)] == 0) {
            // A line typed where the earlier sheet had none: its cells' places are their own.
            line.from = i;
            line.kind = LineKind::kImplied;
        } else {
            line.kind = LineKind::kNew;
        }
    }
    // A line without cells stands at the distance of the chained lines around it, when they
    // agree (of the one, at either end).
    int above = 0;
    for (int i = 1; i <= kLines; ++i) {
        if (chained[static_cast<size_t>(i)] != 0) {
            above = i;
            continue;
        }
        if (scores.newCells[static_cast<size_t>(i)] != 0) {
            continue;
        }
        int below = i + 1;
        while (below <= kLines && chained[static_cast<size_t>(below)] == 0) {
            ++below;
        }
        const int distanceAbove = above == 0 ? 0 : chained[static_cast<size_t>(above)] - above;
        const int distanceBelow =
            below > kLines ? distanceAbove : chained[static_cast<size_t>(below)] - below;
        const int from = i + (above == 0 ? distanceBelow : distanceAbove);
        if (distanceAbove == distanceBelow || above == 0) {
            match[static_cast<size_t>(i)].from = from >= 1 && from <= kLines ? from : 0;
        }
    }
    return match;
}

// The lines that stand elsewhere, in runs of one distance and kind; new lines without cells
// between two lines of a run do not break it.
std::vector<MovedLines> Runs(const std::array<LineMatch, kStride>& match) {
    std::vector<MovedLines> runs;
    for (int i = 1; i <= kLines; ++i) {
        const LineMatch& line = match[static_cast<size_t>(i)];
        const bool copy = line.kind == LineKind::kCopied;
        if (line.from == 0 || (line.from == i && !copy) || line.kind == LineKind::kNone) {
            continue;
        }
        if (!runs.empty() && runs.back().copy == copy &&
            runs.back().from - runs.back().first == line.from - i) {
            bool between = true;
            for (int j = runs.back().last + 1; j < i && between; ++j) {
                between = match[static_cast<size_t>(j)].kind == LineKind::kNone;
            }
            if (between) {
                runs.back().last = i;
                continue;
            }
        }
        runs.push_back(MovedLines{i, i, line.from, copy});
    }
    return runs;
}

// A hash of a text for the table below: its bytes eight at a time, each word mixed in by a
// multiplication and a shift (splitmix64's constants), much cheaper than the standard
// library's for a sheet's short texts.
uint64_t HashText(std::string_view text) {
    constexpr uint64_t kMultiplier = 0xBF58476D1CE4E5B9;
    const char* const p = text.data();
    const size_t n = text.size();
    uint64_t hash = n * 0x9E3779B97F4A7C15;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 31;
    };
    auto load = [p]<class Word>(size_t at, Word word) {
        std::memcpy(&word, p + at, sizeof word);
        return static_cast<uint64_t>(word);
    };
    if (n >= 8) {
        size_t at = 0;
        for (; at + 8 <= n; at += 8) {
            mix(load(at, uint64_t{}));
        }
        if (at < n) {
            mix(load(n - 8, uint64_t{}));  // the last eight bytes, overlapping the word before
        }
    } else if (n >= 4) {
        mix(load(0, uint32_t{}) | load(n - 4, uint32_t{}) << 32);
    } else if (n > 0) {
        mix(static_cast<uint64_t>(static_cast<uint8_t>(p[0])) |
            static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
            static_cast<uint64_t>(static_cast<uint8_t>(p[n - 1])) << 16);
    }
    return hash ^ (hash >> 29);
}

// The earlier sheet's texts by number (in the order they first stand in it), so that the
// pairs of lines sharing a text are found by sorting numbers. A new text that the earlier
// sheet lacks has none (kNoText). The last number stands for any formula. An open-addressing
// table of the numbers, at most half full, found by HashText.
class TextNumbers {
public:
    static constexpr uint32_t kNoText = std::numeric_limits<uint32_t>::max();

    // numbers receives the number of each earlier cell's text.
    TextNumbers(std::span<const MatchCell> earlier, std::vector<uint32_t>& numbers)
        : m_slots(std::bit_ceil(std::max<size_t>(16, 2 * earlier.size()))),
          m_mask(m_slots.size() - 1) {
        m_texts.reserve(earlier.size());
        m_points.reserve(earlier.size() + 1);
        numbers.clear();
        numbers.reserve(earlier.size());
        for (const MatchCell& cell : earlier) {
            const uint64_t hash = HashText(cell.text);
            Slot& slot = m_slots[SlotOf(cell.text, hash)];
            numbers.push_back(slot.number == kNoText ? static_cast<uint32_t>(m_texts.size())
                                                     : slot.number);
            if (slot.number == kNoText) {
                slot =
                    Slot{static_cast<uint32_t>(m_texts.size()), static_cast<uint32_t>(hash >> 32)};
                m_texts.push_back(cell.text);
                m_points.push_back(IsFormula(cell.text) ? 1 : 2);
            }
        }
        m_points.push_back(1);
    }
    uint32_t Of(std::string_view text) const {
        return m_slots[SlotOf(text, HashText(text))].number;
    }
    uint32_t Formula() const { return static_cast<uint32_t>(m_points.size() - 1); }
    int PointsOf(uint32_t number) const { return m_points[number]; }

private:
    // A text's number and the high half of its hash, which tells most other texts apart
    // before their bytes are compared.
    struct Slot {
        uint32_t number = kNoText;
        uint32_t check = 0;
    };

    // The slot that holds the number of text (of the given hash), or the empty one where it
    // would go.
    size_t SlotOf(std::string_view text, uint64_t hash) const {
        const auto check = static_cast<uint32_t>(hash >> 32);
        for (size_t at = static_cast<size_t>(hash) & m_mask;; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.number == kNoText || (slot.check == check && m_texts[slot.number] == text)) {
                return at;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask;
    std::vector<std::string_view> m_texts;
    std::vector<uint8_t> m_points;
};

// Sorts keys, a byte at a time from the lowest (a stable counting sort each), leaving out the
// bytes that all keys share: linear in the keys, where a sheet's tens of thousands make a
// comparison sort the matcher's largest cost.
void SortKeys(std::vector<uint64_t>& keys) {
    constexpr size_t kFewKeys = 256;
    if (keys.size() < kFewKeys) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    uint64_t all = ~uint64_t{0};
    uint64_t any = 0;
    for (const uint64_t key : keys) {
        all &= key;
        any |= key;
    }
    const uint64_t varying = all ^ any;
    std::vector<uint64_t> sorted(keys.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xff) == 0) {
            continue;
        }
        std::array<size_t, 256> starts{};
        for (const uint64_t key : keys) {
            ++starts[(key >> shift) & 0xff];
        }
        size_t total = 0;
        for (size_t& start : starts) {
            const size_t count = start;
            start = total;
            total += count;
        }
        for (const uint64_t key : keys) {
            sorted[starts[(key >> shift) & 0xff]++] = key;
        }
        keys.swap(sorted);
    }
}

// A key of the sort: the group (the earlier column for rows, 0 for columns), the text's
// number, and the line, in one number.
uint64_t Key(int group, uint32_t text, int line) {
    return static_cast<uint64_t>(group) << 48 | static_cast<uint64_t>(text) << 16 |
           static_cast<uint64_t>(line);
}
uint64_t GroupOf(uint64_t key) {
    return key >> 16;
}
int LineOf(uint64_t key) {
    return static_cast<int>(key & 0xffff);
}
uint32_t TextOf(uint64_t key) {
    return static_cast<uint32_t>(key >> 16);
}

// Adds to scores.points, for each pair of a new and an earlier key of the same group and text,
// the points of the text; for columns (several cells of a line may share a text), the
// smaller of the two counts. equal: the keys are the texts themselves (not the formula class).
void AddSharedTexts(std::vector<uint64_t>& news, std::vector<uint64_t>& earliers, bool counted,
                    bool equal, const TextNumbers& texts, LineScores& scores) {
    SortKeys(news);
    SortKeys(earliers);
    // The lines of one group with how many keys each holds.
    std::vector<std::pair<int, int>> newLines;
    std::vector<std::pair<int, int>> earlierLines;
    auto collect = [&](const std::vector<uint64_t>& keys, size_t from, size_t to,
                       std::vector<std::pair<int, int>>& lines) {
        lines.clear();
        for (size_t k = from; k < to; ++k) {
            if (!lines.empty() && lines.back().first == LineOf(keys[k])) {
                ++lines.back().second;
            } else {
                lines.emplace_back(LineOf(keys[k]), 1);
            }
        }
    };
    size_t e = 0;
    for (size_t n = 0; n < news.size();) {
        const uint64_t group = GroupOf(news[n]);
        size_t nEnd = n + 1;
        while (nEnd < news.size() && GroupOf(news[nEnd]) == group) {
            ++nEnd;
        }
        while (e < earliers.size() && GroupOf(earliers[e]) < group) {
            ++e;
        }
        size_t eEnd = e;
        while (eEnd < earliers.size() && GroupOf(earliers[eEnd]) == group) {
            ++eEnd;
        }
        if (eEnd != e) {
            const int points = texts.PointsOf(TextOf(news[n]));
            collect(news, n, nEnd, newLines);
            collect(earliers, e, eEnd, earlierLines);
            for (const auto& [i, inNew] : newLines) {
                int32_t* const pointsOfLine = &scores.points.at(i, 0);
                for (const auto& [j, inEarlier] : earlierLines) {
                    pointsOfLine[j] += points * (counted ? std::min(inNew, inEarlier) : 1);
                }
                if (equal) {
                    uint8_t* const equalOfLine = &scores.equal.at(i, 0);
                    for (const auto& line : earlierLines) {
                        equalOfLine[line.first] = 1;
                    }
                }
            }
        }
        n = nEnd;
        e = eEnd;
    }
}

// The earlier place of each new cell's place, with the attributes that tell whether lines
// that cannot be told apart matter.
class Earlier {
public:
    explicit Earlier(std::span<const MatchCell> cells) : m_cells(cells), m_index(-1) {
        for (size_t k = 0; k < cells.size(); ++k) {
            if (Inside(cells[k])) {
                m_index.at(cells[k].row, cells[k].column) = static_cast<int32_t>(k);
            }
        }
    }
    int32_t IndexAt(int row, int column) const {
        return row == 0 || column == 0 ? -1 : m_index.at(row, column);
    }
    // The attribute at a place, or a value no attribute has for an empty one.
    int64_t AttributeAt(int row, int column) const {
        const int32_t k = IndexAt(row, column);
        return k < 0 ? std::numeric_limits<int64_t>::min()
                     : m_cells[static_cast<size_t>(k)].attribute;
    }
    const MatchCell* At(int row, int column) const {
        const int32_t k = IndexAt(row, column);
        return k < 0 ? nullptr : &m_cells[static_cast<size_t>(k)];
    }

private:
    std::span<const MatchCell> m_cells;
    PairTable<int32_t> m_index;
};

// The number of each cell's text (TextNumbers), in the order of the cells: of the new cells,
// kNoText for a text the earlier sheet lacks; of the earlier ones, kNoText for a text that no
// new cell holds.
struct CellTexts {
    std::vector<uint32_t> earlier;
    std::vector<uint32_t> now;
};

std::array<LineMatch, kStride> AlignColumns(std::span<const MatchCell> earlier,
                                            std::span<const MatchCell> now,
                                            const CellTexts& numbers, const TextNumbers& texts) {
    LineScores scores;
    std::vector<uint64_t> news;
    std::vector<uint64_t> earliers;
    news.reserve(now.size());
    earliers.reserve(earlier.size());
    std::array<int, kStride> newFormulas{};
    std::array<int, kStride> earlierFormulas{};
    for (size_t k = 0; k < now.size(); ++k) {
        const MatchCell& cell = now[k];
        if (Inside(cell)) {
            ++scores.newCells[static_cast<size_t>(cell.column)];
            if (numbers.now[k] != TextNumbers::kNoText) {
                news.push_back(Key(0, numbers.now[k], cell.column));
            }
            newFormulas[static_cast<size_t>(cell.column)] += IsFormula(cell.text) ? 1 : 0;
        }
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
        const MatchCell& cell = earlier[k];
        if (Inside(cell)) {
            ++scores.earlierCells[static_cast<size_t>(cell.column)];
            if (numbers.earlier[k] != TextNumbers::kNoText) {
                earliers.push_back(Key(0, numbers.earlier[k], cell.column));
            }
            earlierFormulas[static_cast<size_t>(cell.column)] += IsFormula(cell.text) ? 1 : 0;
        }
    }
    AddSharedTexts(news, earliers, true, true, texts, scores);
    for (int c = 1; c <= kLines; ++c) {
        for (int d = 1; d <= kLines && newFormulas[static_cast<size_t>(c)] != 0; ++d) {
            scores.points.at(c, d) += std::min(newFormulas[static_cast<size_t>(c)],
                                               earlierFormulas[static_cast<size_t>(d)]);
        }
    }
    return Align(scores);
}

std::array<LineMatch, kStride> AlignRows(std::span<const MatchCell> earlier,
                                         std::span<const MatchCell> now, const CellTexts& numbers,
                                         const TextNumbers& texts,
                                         const std::array<LineMatch, kStride>& columns) {
    LineScores scores;
    std::vector<uint64_t> news;
    std::vector<uint64_t> earliers;
    news.reserve(now.size());
    earliers.reserve(earlier.size());
    std::vector<uint64_t> newFormulas;
    std::vector<uint64_t> earlierFormulas;
    for (size_t k = 0; k < now.size(); ++k) {
        const MatchCell& cell = now[k];
        if (Inside(cell)) {
            ++scores.newCells[static_cast<size_t>(cell.row)];
            const int from = columns[static_cast<size_t>(cell.column)].from;
            if (from != 0) {
                if (numbers.now[k] != TextNumbers::kNoText) {
                    news.push_back(Key(from, numbers.now[k], cell.row));
                }
                if (IsFormula(cell.text)) {
                    newFormulas.push_back(Key(from, texts.Formula(), cell.row));
                }
            }
        }
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
        const MatchCell& cell = earlier[k];
        if (Inside(cell)) {
            ++scores.earlierCells[static_cast<size_t>(cell.row)];
            if (numbers.earlier[k] != TextNumbers::kNoText) {
                earliers.push_back(Key(cell.column, numbers.earlier[k], cell.row));
            }
            if (IsFormula(cell.text)) {
                earlierFormulas.push_back(Key(cell.column, texts.Formula(), cell.row));
            }
        }
    }
    AddSharedTexts(news, earliers, false, true, texts, scores);
    AddSharedTexts(newFormulas, earlierFormulas, false, false, texts, scores);
    return Align(scores);
}

}  // namespace

SheetMoves MatchSheetCells(std::span<const MatchCell> earlier, std::span<const MatchCell> now) {
    SheetMoves moves;
    moves.origins.resize(now.size());
    // The earlier cell at each new cell's place: found by walking both lists side by side when
    // both are in the sheet's order, else from a table of the places.
    std::optional<Earlier> places;
    const bool ordered = InSheetOrder(earlier) && InSheetOrder(now);
    if (!ordered) {
        places.emplace(earlier);
    }
    // The cheap path: every row and column matches its own place.
    std::array<int, kStride> rowPoints{};
    std::array<int, kStride> rowCells{};
    std::array<int, kStride> columnPoints{};
    std::array<int, kStride> columnCells{};
    size_t walked = 0;
    for (size_t k = 0; k < now.size(); ++k) {
        const MatchCell& cell = now[k];
        if (!Inside(cell)) {
            continue;
        }
        int32_t index = -1;
        if (ordered) {
            while (walked < earlier.size() && PlaceBefore(earlier[walked], cell)) {
                ++walked;
            }
            if (walked < earlier.size() && !PlaceBefore(cell, earlier[walked])) {
                index = static_cast<int32_t>(walked);
            }
        } else {
            index = places->IndexAt(cell.row, cell.column);
        }
        const int points =
            index < 0 ? 0 : Points(earlier[static_cast<size_t>(index)].text, cell.text);
        rowPoints[static_cast<size_t>(cell.row)] += points;
        ++rowCells[static_cast<size_t>(cell.row)];
        columnPoints[static_cast<size_t>(cell.column)] += points;
        ++columnCells[static_cast<size_t>(cell.column)];
        moves.origins[k] = CellOrigin{static_cast<uint8_t>(cell.row),
                                      static_cast<uint8_t>(cell.column), false, index};
    }
    // In place: each line lost at most a quarter of its points (a line of up to three cells
    // none), so that texts that a short line shares with its neighbour by chance do not hide
    // a move.
    auto kept = [](int points, int cells) { return 4 * (2 * cells - points) <= 2 * cells; };
    bool inPlace = true;
    for (size_t line = 1; line < kStride && inPlace; ++line) {
        inPlace =
            kept(rowPoints[line], rowCells[line]) && kept(columnPoints[line], columnCells[line]);
    }
    if (inPlace) {
        for (int line = 1; line <= kLines; ++line) {
            moves.rowFrom[static_cast<size_t>(line)] = static_cast<uint8_t>(line);
            moves.columnFrom[static_cast<size_t>(line)] = static_cast<uint8_t>(line);
        }
        return moves;
    }
    if (!places) {
        places.emplace(earlier);
    }

    CellTexts numbers;
    const TextNumbers texts(earlier, numbers.earlier);
    numbers.now.resize(now.size());
    std::vector<uint8_t> shared(texts.Formula(), 0);
    for (size_t k = 0; k < now.size(); ++k) {
        numbers.now[k] = texts.Of(now[k].text);
        if (numbers.now[k] != TextNumbers::kNoText) {
            shared[numbers.now[k]] = 1;
        }
    }
    // An earlier text that no new cell holds pairs no lines.
    for (uint32_t& number : numbers.earlier) {
        number = shared[number] != 0 ? number : TextNumbers::kNoText;
    }
    const std::array<LineMatch, kStride> columns = AlignColumns(earlier, now, numbers, texts);
    const std::array<LineMatch, kStride> rows = AlignRows(earlier, now, numbers, texts, columns);
    for (size_t k = 0; k < now.size(); ++k) {
        const MatchCell& cell = now[k];
        CellOrigin& origin = moves.origins[k];
        origin = CellOrigin{};
        if (!Inside(cell)) {
            continue;
        }
        const LineMatch& row = rows[static_cast<size_t>(cell.row)];
        const LineMatch& column = columns[static_cast<size_t>(cell.column)];
        if (row.from == 0 || column.from == 0) {
            continue;
        }
        origin.row = static_cast<uint8_t>(row.from);
        origin.column = static_cast<uint8_t>(column.from);
        origin.cell = places->IndexAt(row.from, column.from);
        const int64_t attribute = places->AttributeAt(row.from, column.from);
        for (int other : row.alternatives) {
            origin.undecided =
                origin.undecided || places->AttributeAt(other, column.from) != attribute;
        }
        for (int other : column.alternatives) {
            origin.undecided =
                origin.undecided || places->AttributeAt(row.from, other) != attribute;
        }
    }
    for (size_t line = 1; line < kStride; ++line) {
        moves.rowFrom[line] = static_cast<uint8_t>(rows[line].from);
        moves.columnFrom[line] = static_cast<uint8_t>(columns[line].from);
    }
    moves.rows = Runs(rows);
    moves.columns = Runs(columns);
    return moves;
}

}  // namespace tabrel
