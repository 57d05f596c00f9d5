#include "bench/sheet_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tabrel::bench {
namespace {

constexpr int kFullWidth = 254;
constexpr int kCellLines = 254;
constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr std::string_view kLineEnd = "\r\n";

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    // A number from low to high, both included.
    int64_t Between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(Below(static_cast<size_t>(high - low + 1)));
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }

private:
    uint64_t m_state;
};

constexpr std::array<std::string_view, 12> kWords = {
    "rent", "food", "total", "Q1", "net", "budget", "tax", "paid", "due", "Smith", "May", "misc",
};

void AppendDigits(std::string& s, Random& random, int count) {
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('0' + random.Below(10)));
    }
}

// Appends one piece of a cell text of the given kind.
void AppendFragment(int kind, std::string& s, Random& random) {
    std::string_view word = kWords[random.Below(kWords.size())];
    switch (kind) {
        case 0:  // a number with a decimal point
            if (random.Chance(20)) {
                s.push_back('-');
            }
            AppendDigits(s, random, static_cast<int>(random.Between(1, 6)));
            s.push_back('.');
            AppendDigits(s, random, static_cast<int>(random.Between(1, 4)));
            s.push_back(' ');
            break;
        case 1:  // words with list separators
            s.append(word);
            s.append(random.Chance(50) ? ", " : " ");
            break;
        case 2:  // a word in quotation marks
            s.append(word);
            s.append(" \"");
            s.append(kWords[random.Below(kWords.size())]);
            s.append("\" ");
            break;
        default:  // a formula with both separators
            s.append("=SUM(A");
            AppendDigits(s, random, static_cast<int>(random.Between(1, 3)));
            s.append(",B");
            AppendDigits(s, random, static_cast<int>(random.Between(1, 3)));
            s.append(")*");
            AppendDigits(s, random, 1);
            s.push_back('.');
            AppendDigits(s, random, 1);
            s.push_back(' ');
            break;
    }
}

// Appends a quoted field whose text takes exactly width characters in the line, each
// quotation mark of the text counting twice; width is at least 1.
void AppendCellField(std::string& line, size_t width, Random& random) {
    auto kind = static_cast<int>(random.Below(4));
    std::string source;
    while (source.size() < width) {
        AppendFragment(kind, source, random);
    }
    line.push_back(kQuote);
    size_t used = 0;
    for (char c : source) {
        if (used == width) {
            break;
        }
        if (c == kQuote) {
            if (width - used < 2) {
                c = 'x';  // no room left for a doubled quotation mark
            } else {
                line.push_back(kQuote);
                ++used;
            }
        }
        line.push_back(c);
        ++used;
    }
    line.push_back(kQuote);
}

void AppendCellLine(std::string& out, const SheetShape& shape, int row, Random& random) {
    // The line's length in proportion to the columns: the first line is the longest a line
    // may be, the others between half of that and all of it.
    size_t longest = kMaxLineLength * static_cast<size_t>(shape.columns) / kFullWidth;
    size_t length = row == 1 ? longest : longest / 2 + random.Below(longest / 2 + 1);
    auto columns = static_cast<size_t>(shape.columns);
    size_t overhead = 3 * columns - 1;  // two quotation marks per field, separators between
    size_t texts = length - overhead;
    std::string line;
    line.reserve(length);
    for (size_t column = 0; column < columns; ++column) {
        size_t left = columns - column;
        size_t width = texts;  // the last field takes what remains
        if (left > 1) {
            size_t share = texts / left;
            width = share / 2 + random.Below(share + 1);  // half to one and a half shares
            width = std::min(width, texts - (left - 1));  // one character for each one left
        }
        width = std::max<size_t>(width, 1);
        texts -= width;
        if (column > 0) {
            line.push_back(kSeparator);
        }
        AppendCellField(line, width, random);
    }
    out += line;
    out += kLineEnd;
}

void AppendCodedNumber(std::string& out, int64_t value) {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "=%lld/0", static_cast<long long>(value));
    out.append(buffer, static_cast<size_t>(n));
}

// Coded numbers at about percent of the positions 1 to columns, empty fields between.
void AppendEntryLine(std::string& out, int columns, int percent, int64_t low, int64_t high,
                     Random& random) {
    for (int column = 1; column <= columns; ++column) {
        if (column > 1) {
            out.push_back(kSeparator);
        }
        if (random.Chance(percent)) {
            AppendCodedNumber(out, random.Between(low, high));
        }
    }
    out += kLineEnd;
}

}  // namespace

std::string GenerateSheetCsv(const SheetShape& shape) {
    Random random(shape.seed);
    std::string out;
    out.reserve(static_cast<size_t>(shape.rows) * (kMaxLineLength + 2100) + 8192);
    for (int row = 1; row <= shape.rows; ++row) {
        AppendCellLine(out, shape, row, random);
    }
    for (int row = shape.rows + 1; row <= kCellLines; ++row) {
        out += kLineEnd;
    }
    constexpr int64_t kInt32Min = INT32_MIN;
    constexpr int64_t kInt32Max = INT32_MAX;
    AppendEntryLine(out, shape.columns, 50, kInt32Min, kInt32Max, random);  // line 255
    for (int field = 1; field <= 11; ++field) {                             // line 256
        if (field > 1) {
            out.push_back(kSeparator);
        }
        AppendCodedNumber(out, random.Between(kInt32Min, kInt32Max));
    }
    out += kLineEnd;
    AppendEntryLine(out, shape.columns, 50, -128, 127, random);  // line 257
    out += kLineEnd;                                             // line 258
    for (int row = 1; row <= shape.rows; ++row) {                // lines 259 on
        for (int column = 1; column <= shape.columns; ++column) {
            if (random.Chance(75)) {
                AppendCodedNumber(out, random.Chance(60) ? 3840 : random.Between(0, 4095));
            }
            out.push_back(kSeparator);
        }
        out += kLineEnd;
    }
    return out;
}

bool WriteSheetCsv(const SheetShape& shape, const std::string& path) {
    std::string text = GenerateSheetCsv(shape);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace tabrel::bench
