#include "engine/sheet_csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>

#include "engine/byte_block.h"
#include "engine/hot_inline.h"
#include "platform/text.h"

namespace tabrel {

namespace {

using namespace csv_form;

// Maps a character of a CSV field to the internal form: first the decimal symbol to ".", then
// the list separator to ",", as two passes over the text would.
char ToInternal(char c, const Separators& s) {
    if (s.decimal != kInternalDecimalSymbol && c == s.decimal) {
        c = kInternalDecimalSymbol;
    }
    if (s.list != kInternalListSeparator && c == s.list) {
        c = kInternalListSeparator;
    }
    return c;
}

// The reverse mapping, for writing: first "," to the list separator, then "." to the decimal
// symbol.
char ToRegional(char c, const Separators& s) {
    if (s.list != kInternalListSeparator && c == kInternalListSeparator) {
        c = s.list;
    }
    if (s.decimal != kInternalDecimalSymbol && c == kInternalDecimalSymbol) {
        c = s.decimal;
    }
    return c;
}

// Returns the position of the first c in text at or after from, or npos. Fields are short, so a
// plain loop beats a library search here.
size_t FindIn(std::string_view text, char c, size_t from) {
    for (; from < text.size(); ++from) {
        if (text[from] == c) {
            return from;
        }
    }
    return std::string_view::npos;
}

// Appends "=N/0" to out.
void AppendCodedNumber(std::string& out, int32_t value) {
    char buffer[16] = {'='};
    // The digits, leaving room for "/0" after them; any 32-bit number fits.
    auto [end, error] = std::to_chars(buffer + 1, buffer + sizeof buffer - 2, value);
    (void)error;
    *end++ = '/';
    *end++ = '0';
    out.append(buffer, static_cast<size_t>(end - buffer));
}

}  // namespace

namespace {

// SplitCsvLine with or without noting flaws; Noting is a compile-time switch so that the plain
// tokenizer pays nothing for it.
template <bool Noting>
int SplitLine(std::string_view line, std::vector<std::string>& fields, const Separators& separators,
              CsvLineFlaws* flaws) {
    line = line.substr(0, line.find('\0'));
    if (line.empty()) {
        return 0;
    }
    // The line followed by one list separator, so that every field, the last one too, ends
    // with a separator. It holds no NUL, so its end is where the scan stops.
    const char separator = separators.list;
    std::string work;
    work.reserve(line.size() + 1);
    work.assign(line);
    work.push_back(separator);
    const bool mapped =
        separators.decimal != kInternalDecimalSymbol || separators.list != kInternalListSeparator;

    const size_t first = fields.size();
    int count = 0;
    size_t i = 0;
    while (i < work.size()) {
        if (work[i] == kQuote) {
            size_t close = FindIn(work, kQuote, i + 1);
            if (close == std::string_view::npos) {
                return kSplitUnmatchedQuote;
            }
            std::string& text = fields.emplace_back(work, i + 1, close - i - 1);
            // work[close + 1] is at most the string's terminating NUL.
            while (work[close + 1] == kQuote) {
                // A doubled quotation mark stands for one; the field goes on after it.
                size_t from = close + 2;
                close = FindIn(work, kQuote, from);
                if (close == std::string_view::npos) {
                    fields.pop_back();
                    return kSplitUnmatchedQuote;
                }
                text.push_back(kQuote);
                text.append(work, from, close - from);
            }
            if constexpr (Noting) {
                if (work[close + 1] != separator && flaws->textAfterQuoteField == 0) {
                    flaws->textAfterQuoteField = fields.size() - first;
                    flaws->textAfterQuoteOffset = close + 1;
                }
            }
            i = close + 2;  // past the closing quotation mark and the character after it
        } else {
            // The separator appended above ends the search at the latest.
            size_t j = i;
            if constexpr (Noting) {
                for (; work[j] != separator; ++j) {
                    if (work[j] == kQuote && flaws->strayQuoteField == 0) {
                        flaws->strayQuoteField = fields.size() - first + 1;
                        flaws->strayQuoteOffset = j;
                    }
                }
            } else {
                j = FindIn(work, separator, i);
            }
            fields.emplace_back(work, i, j - i);
            i = j + 1;
        }
        std::string& text = fields.back();
        if (mapped) {
            for (char& c : text) {
                c = ToInternal(c, separators);
            }
        }
        if (!text.empty()) {
            ++count;
        }
    }
    while (fields.size() > first && fields.back().empty()) {
        fields.pop_back();
    }
    return count;
}

}  // namespace

int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators) {
    return SplitLine<false>(line, fields, separators, nullptr);
}

int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators, CsvLineFlaws& flaws) {
    return SplitLine<true>(line, fields, separators, &flaws);
}

namespace {

// The value of a coded number as CodedNumberValue reads it, held to one beyond the range of a
// signed 32-bit number on either side, so that a number out of the range shows as such.
int64_t CodedNumberReading(std::string_view field) {
    const char* p = field.data() + (field.empty() ? 0 : 1);
    const char* end = field.data() + field.size();
    while (p != end && IsAtoiSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    constexpr int64_t kHeld = int64_t{INT32_MAX} + 2;
    int64_t value = 0;
    for (unsigned digit = 0; p != end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p) {
        value = value * 10 + digit;
        if (value > kHeld) {
            value = kHeld;  // held; further digits cannot bring it back
            break;
        }
    }
    return negative ? -value : value;
}

}  // namespace

int32_t CodedNumberValue(std::string_view field) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(CodedNumberReading(field), INT32_MIN, INT32_MAX));
}

bool CodedNumberOutOfRange(std::string_view field) {
    int64_t value = CodedNumberReading(field);
    return value < INT32_MIN || value > INT32_MAX;
}

std::string FormatCodedNumber(int32_t value) {
    std::string text;
    AppendCodedNumber(text, value);
    return text;
}

namespace {

// The longest coded number, "=-2147483648/0".
constexpr size_t kMaxCodedNumberLength = 14;
constexpr std::string_view kDefaultCodedNumber = "=3840/0";
static_assert(kDefaultCellAttribute == 3840);
// The usual attribute field: the default coded number and a separator in eight bytes.
constexpr size_t kDefaultAttributeFieldSize = 8;
static_assert(kDefaultCodedNumber.size() + 1 == kDefaultAttributeFieldSize);
// The room that SheetCsvWriter::PutText needs beyond two characters for each of the text's.
constexpr size_t kTextSlack = 16;
// Separators and line ends go to the file in runs of at most this many bytes.
constexpr size_t kRunLength = 4096;
// A cell text goes to the file in pieces of at most this many characters, so that a piece
// with every character doubled, its quotation marks and a separator fits the room the file
// gives at once. The texts of a database are shorter; only a caller's own can be longer.
constexpr size_t kTextPiece = (ReplacementFile::kMaxRoom - 3 - kTextSlack) / 2;

// Puts "=N/0" at p, which has room for kMaxCodedNumberLength characters, and returns its end.
char* PutCodedNumber(char* p, int32_t value) {
    if (value == kDefaultCellAttribute) {
        std::memcpy(p, kDefaultCodedNumber.data(), kDefaultCodedNumber.size());
        return p + kDefaultCodedNumber.size();
    }
    *p = '=';
    char* end;
    if (value >= 0 && value < 10000) {
        // Up to four digits, as the attributes in use have, two at a time from a table.
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        auto digits = static_cast<unsigned>(value);
        unsigned high = digits / 100;
        const char* low = kPairs + 2 * (digits % 100);
        if (digits < 10) {
            p[1] = low[1];
            end = p + 2;
        } else if (digits < 100) {
            std::memcpy(p + 1, low, 2);
            end = p + 3;
        } else if (digits < 1000) {
            p[1] = static_cast<char>('0' + high);
            std::memcpy(p + 2, low, 2);
            end = p + 4;
        } else {
            std::memcpy(p + 1, kPairs + 2 * high, 2);
            std::memcpy(p + 3, low, 2);
            end = p + 5;
        }
    } else {
        // Room for the digits with their sign, leaving room for "/0"; any 32-bit number fits.
        end = std::to_chars(p + 1, p + kMaxCodedNumberLength - 2, value).ptr;
    }
    end[0] = '/';
    end[1] = '0';
    return end + 2;
}

}  // namespace

SheetCsvWriter::SheetCsvWriter(ReplacementFile& out, const Separators& separators)
    : m_out(out),
      m_separators(separators),
      // Left unfilled: a row is filled when its first cell is written, before it is read.
      m_attributes(new int32_t[static_cast<size_t>(kSheetRows) * kSheetColumns]) {
    std::array<char, 4> specialChars;
    specialChars.fill(kQuote);
    size_t specials = 0;
    for (size_t byte = 0; byte < m_regional.size(); ++byte) {
        auto original = static_cast<char>(static_cast<uint8_t>(byte));
        char c = ToRegional(original, separators);
        m_regional[byte] = c;
        // Only "," and "." change, so that no more than four characters are special.
        const bool special = c != original || c == kQuote || c == kLineFeed;
        if (special && specials < specialChars.size()) {
            specialChars[specials++] = original;
        }
    }
    // In byte order the line feed and the quotation mark, which are always special, come
    // first; "," and "." follow where they are mapped.
    m_specialCount = specials;
    for (size_t i = 0; i < specialChars.size(); ++i) {
        m_specialBlocks[i].fill(specialChars[i]);
    }
    std::memcpy(m_defaultAttributeField.data(), kDefaultCodedNumber.data(),
                kDefaultCodedNumber.size());
    m_defaultAttributeField.back() = separators.list;
}

void SheetCsvWriter::WriteLineEnds(int count) {
    for (size_t left = static_cast<size_t>(std::max(count, 0)); left > 0;) {
        size_t n = std::min(left, kRunLength / 2);
        char* start = Room(2 * n);
        char* p = start;
        for (size_t i = 0; i < n; ++i) {
            *p++ = kCarriageReturn;
            *p++ = kLineFeed;
        }
        Produced(start, p);
        left -= n;
    }
}

void SheetCsvWriter::WriteSeparators(int count) {
    for (size_t left = static_cast<size_t>(std::max(count, 0)); left > 0;) {
        size_t n = std::min(left, kRunLength);
        char* start = Room(n);
        std::memset(start, m_separators.list, n);
        Produced(start, start + n);
        left -= n;
    }
}

char* SheetCsvWriter::PutSpecial(char* p, char c) const {
    char regional = m_regional[static_cast<uint8_t>(c)];
    if (regional == kQuote) {
        *p++ = kQuote;
    } else if (regional == kLineFeed) {
        *p++ = kCarriageReturn;  // the text stream's line end
    }
    *p++ = regional;
    return p;
}

template <size_t Specials>
TABREL_HOT_INLINE char* SheetCsvWriter::PutText(char* p, const char* text, size_t n) const {
    // Sixteen characters at a time are copied whole and looked at for the special ones; from
    // the first special one found the copying goes on after it. Nothing past the text is
    // read; the room takes a whole block even at the text's end.
    std::array<ByteBlock, Specials> specials;
    for (size_t i = 0; i < Specials; ++i) {
        specials[i] = ByteBlock::LoadAligned(m_specialBlocks[i].data());
    }
    const char* end = text + n;
    while (text != end) {
        auto left = static_cast<size_t>(end - text);
        size_t take = left;
        ByteBlock block;
        if (left >= ByteBlock::kSize) {
            take = ByteBlock::kSize;
            block = ByteBlock::Load(text);
        } else {
            block = ByteBlock::LoadShort(text, left);
        }
        block.Store(p);
        const unsigned mask = MaskOfAny(block, specials) & ((1u << take) - 1);
        if (mask == 0) {
            p += take;
            text += take;
            continue;
        }
        auto before = static_cast<size_t>(std::countr_zero(mask));
        p = PutSpecial(p + before, text[before]);
        text += before + 1;
    }
    return p;
}

TABREL_HOT_INLINE char* SheetCsvWriter::PutQuoted(char* p, const char* text, size_t n) const {
    return m_specialCount <= 2 ? PutText<2>(p, text, n) : PutText<4>(p, text, n);
}

void SheetCsvWriter::WriteCell(int row, int column, std::string_view text) {
    PutCell(row, column, text);
}

void SheetCsvWriter::WriteCell(int row, int column, std::string_view text, int32_t attribute) {
    PutCell(row, column, text);
    m_attributes[static_cast<size_t>(row - 1) * kSheetColumns + static_cast<size_t>(column - 1)] =
        attribute;
}

void SheetCsvWriter::NoteOutOfOrder(int row, int column) {
    m_order.Note(CellOrder::Record{m_cells - 1, row, column, m_line, m_column});
}

TABREL_HOT_INLINE void SheetCsvWriter::PutCell(int row, int column, std::string_view text) {
    ++m_cells;
    // Out of order (CellOrder): a row above the cursor's (here), or a column at or before the
    // cursor's in a row that has a cell already (below).
    if (row < m_line) [[unlikely]] {
        NoteOutOfOrder(row, column);
    }
    if (row > m_line) {
        if (m_tableWidth == 0) {
            WriteLineEnds(row - m_line);
            m_line = row;
            m_column = 1;
        } else {
            for (; m_line < row; ++m_line) {
                EndTableLine();
                m_column = 1;
            }
        }
    }
    // One separator, the usual case, goes into the room of the text.
    bool oneSeparator = m_column + 1 == column;
    if (m_column < column) {
        if (!oneSeparator) {
            WriteSeparators(column - m_column);
        }
        m_column = column;
    } else if (row == m_line && m_lastColumn[static_cast<size_t>(row - 1)] != 0) [[unlikely]] {
        NoteOutOfOrder(row, column);
    }
    uint8_t& lastColumn = m_lastColumn[static_cast<size_t>(row - 1)];
    if (lastColumn == 0) {
        int32_t* attributes = m_attributes.get() + static_cast<size_t>(row - 1) * kSheetColumns;
        std::fill(attributes, attributes + kSheetColumns, kNoAttribute);
    }
    lastColumn = static_cast<uint8_t>(column);

    // The text quoted, each character at most doubled (or a CR and a line feed), straight
    // into the file's buffer.
    size_t n = text.size();
    if (n > kTextPiece) {
        WriteLongText(text, oneSeparator);
        return;
    }
    char* start = Room(1 + 2 * n + 2 + kTextSlack);
    char* p = start;
    *p = m_separators.list;
    p += oneSeparator ? 1 : 0;
    *p++ = kQuote;
    p = PutQuoted(p, text.data(), n);
    *p++ = kQuote;
    Produced(start, p);
}

void SheetCsvWriter::WriteLongText(std::string_view text, bool oneSeparator) {
    // In pieces, each of which fits the room the file gives at once.
    for (size_t at = 0; at < text.size(); at += kTextPiece) {
        size_t n = std::min(text.size() - at, kTextPiece);
        char* start = Room(1 + 2 * n + 2 + kTextSlack);
        char* p = start;
        if (at == 0) {
            if (oneSeparator) {
                *p++ = m_separators.list;
            }
            *p++ = kQuote;
        }
        p = PutQuoted(p, text.data() + at, n);
        if (at + n == text.size()) {
            *p++ = kQuote;
        }
        Produced(start, p);
    }
}

void SheetCsvWriter::FinishCellLines() {
    if (m_line <= kSheetRows) {
        WriteLineEnds(kRecord2Line - m_line);
        m_line = kRecord2Line;
    }
}

void SheetCsvWriter::EndTableLine() {
    // A line holds as many fields as the column it has reached; one without a cell has one.
    if (m_tableWidth == 1 && m_lastColumn[static_cast<size_t>(m_line - 1)] == 0) {
        char* start = Room(2);
        start[0] = kQuote;
        start[1] = kQuote;
        Produced(start, start + 2);
    } else {
        WriteSeparators(m_tableWidth - m_column);
    }
    WriteLineEnds(1);
}

void SheetCsvWriter::EndLastCellLine() {
    // Every cell written records its column, which is at least 1.
    if (std::any_of(m_lastColumn.begin(), m_lastColumn.end(), [](uint8_t c) { return c != 0; })) {
        if (m_tableWidth == 0) {
            WriteLineEnds(1);
        } else {
            EndTableLine();
        }
    }
}

void SheetCsvWriter::WriteEntries(std::span<const SheetEntry> entries) {
    int column = 1;
    for (const SheetEntry& entry : entries) {
        if (entry.index > column) {
            WriteSeparators(entry.index - column);
            column = entry.index;
        }
        char* start = Room(kMaxCodedNumberLength);
        Produced(start, PutCodedNumber(start, entry.value));
    }
}

void SheetCsvWriter::WriteRecord2Line(std::span<const SheetEntry> entries) {
    WriteEntries(entries);
    WriteLineEnds(1);
}

void SheetCsvWriter::WriteSheetLine(int32_t first, int32_t second, int32_t third) {
    char* start = Room(3 * kMaxCodedNumberLength + 2);
    char* p = PutCodedNumber(start, first);
    *p++ = m_separators.list;
    p = PutCodedNumber(p, second);
    *p++ = m_separators.list;
    p = PutCodedNumber(p, third);
    Produced(start, p);
    WriteLineEnds(1);
}

void SheetCsvWriter::WriteRecord1Line(std::span<const SheetEntry> entries) {
    WriteEntries(entries);
    WriteLineEnds(2);  // ends line 257 and writes the empty line 258
}

void SheetCsvWriter::WriteAttributeLines(const AttributeGrid& attributes, int lastRow) {
    WriteAttributeLinesFrom(
        [&attributes](int row, int column) { return attributes.at(row, column); }, lastRow);
}

void SheetCsvWriter::WriteAttributeLines(int lastRow) {
    const int32_t* attributes = m_attributes.get();
    WriteAttributeLinesFrom(
        [attributes](int row, int column) {
            return attributes[static_cast<size_t>(row - 1) * kSheetColumns +
                              static_cast<size_t>(column - 1)];
        },
        lastRow);
}

template <typename Attribute>
void SheetCsvWriter::WriteAttributeLinesFrom(Attribute attributeOf, int lastRow) {
    for (int row = 1; row <= lastRow; ++row) {
        int lastColumn = m_lastColumn[static_cast<size_t>(row - 1)];
        // Each field a coded number at most and its separator, then the line end.
        char* start = Room(static_cast<size_t>(lastColumn) * (kMaxCodedNumberLength + 1) + 2);
        char* p = start;
        for (int column = 1; column <= lastColumn; ++column) {
            int32_t attribute = attributeOf(row, column);
            if (attribute == kDefaultCellAttribute) {
                // The usual field, with its separator, in one piece.
                std::memcpy(p, m_defaultAttributeField.data(), m_defaultAttributeField.size());
                p += m_defaultAttributeField.size();
                continue;
            }
            if (attribute != kNoAttribute) {
                p = PutCodedNumber(p, attribute);
            }
            *p++ = m_separators.list;
        }
        *p++ = kCarriageReturn;
        *p++ = kLineFeed;
        Produced(start, p);
    }
}

char ThroughCsvFile(char c, const Separators& separators) {
    return ToInternal(ToRegional(c, separators), separators);
}

}  // namespace tabrel
