#include "engine/sheet_csv.h"

#include <charconv>
#include <climits>

#include "desktop/registry_path.h"

namespace tabrel {

char g_listSeparator = ',';
char g_decimalSymbol = '.';

namespace {

constexpr char kInternalListSeparator = ',';
constexpr char kInternalDecimalSymbol = '.';
constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr const char* kInternationalKey = "HKEY_CURRENT_USER\\Control Panel\\International";

// Reads a regional value and returns its first character, or fallback when it is empty.
char RegionalCharacter(const char* valueName, char fallback) {
    char buffer[512];
    buffer[0] = '\0';
    RegPathValue(kInternationalKey, valueName, buffer, nullptr);
    return buffer[0] != '\0' ? buffer[0] : fallback;
}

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

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void LoadLocaleSeparators() {
    g_decimalSymbol = RegionalCharacter("sDecimal", g_decimalSymbol);
    g_listSeparator = RegionalCharacter("sList", g_listSeparator);
}

Separators CurrentSeparators() {
    return Separators{g_listSeparator, g_decimalSymbol};
}

int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators) {
    line = line.substr(0, line.find('\0'));
    if (line.empty()) {
        return 0;
    }
    // The line followed by one list separator, so that every field, the last one too, ends
    // with a separator.
    const char separator = separators.list;
    std::string work;
    work.reserve(line.size() + 1);
    work.assign(line);
    work.push_back(separator);
    auto at = [&work](size_t i) { return i < work.size() ? work[i] : '\0'; };

    const size_t first = fields.size();
    int count = 0;
    size_t i = 0;
    while (at(i) != '\0') {
        std::string text;
        if (at(i) == kQuote) {
            size_t j = i + 1;
            for (;;) {
                size_t start = j;
                while (at(j) != '\0' && at(j) != kQuote) {
                    ++j;
                }
                text.append(work, start, j - start);
                if (at(j) == '\0') {
                    return kSplitUnmatchedQuote;
                }
                if (at(j + 1) != kQuote) {
                    break;
                }
                text.push_back(kQuote);  // a doubled quotation mark
                j += 2;
            }
            i = j + 2;  // past the closing quotation mark and the character after it
        } else {
            size_t j = i;
            while (at(j) != '\0' && at(j) != separator) {
                ++j;
            }
            text.assign(work, i, j - i);
            i = at(j) == '\0' ? j : j + 1;
        }
        for (char& c : text) {
            c = ToInternal(c, separators);
        }
        if (!text.empty()) {
            ++count;
        }
        fields.push_back(std::move(text));
    }
    while (fields.size() > first && fields.back().empty()) {
        fields.pop_back();
    }
    return count;
}

int SplitCsvLine(const char* line, std::vector<std::string>& fields) {
    return SplitCsvLine(std::string_view(line), fields, CurrentSeparators());
}

bool IsCodedNumber(std::string_view field) {
    return field.size() > 3 && field.front() == '=' && field.ends_with("/0");
}

int32_t CodedNumberValue(std::string_view field) {
    size_t i = 1;
    while (i < field.size() && IsAsciiSpace(field[i])) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) {
            value = int64_t{INT32_MAX} + 1;  // held; further digits cannot bring it back
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

std::string FormatCodedNumber(int32_t value) {
    char buffer[16];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    std::string text = "=";
    text.append(buffer, end);
    text.append("/0");
    return text;
}

CsvLineReader::Result CsvLineReader::ReadLine(std::string& line) {
    line.clear();
    if (m_done) {
        return Result::kEnd;
    }
    // Where the byte just read stands, as the tokenizer will see it.
    enum class State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted, kHidden };
    State state = State::kFieldStart;
    for (;;) {
        uint8_t byte = 0;
        if (!m_in.ReadByte(byte)) {
            m_done = true;
            return m_started ? Result::kLine : Result::kEnd;
        }
        m_started = true;
        char c = static_cast<char>(byte);
        bool lineEnd = c == kCarriageReturn || c == kLineFeed;
        if (state == State::kQuoted && lineEnd) {
            // A line end inside quotation marks is the text's line feed.
            if (c == kCarriageReturn && m_in.PeekByte() == kLineFeed) {
                m_in.ReadByte(byte);
            }
            c = kLineFeed;
        } else if (lineEnd) {
            if (c == kCarriageReturn && m_in.PeekByte() == kLineFeed) {
                m_in.ReadByte(byte);
            }
            return Result::kLine;
        } else if (c == '\0') {
            state = State::kHidden;  // the tokenizer does not see past a NUL
        } else {
            switch (state) {
                case State::kFieldStart:
                    if (c == kQuote) {
                        state = State::kQuoted;
                    } else if (c != m_listSeparator) {
                        state = State::kUnquoted;
                    }
                    break;
                case State::kUnquoted:
                    if (c == m_listSeparator) {
                        state = State::kFieldStart;
                    }
                    break;
                case State::kQuoted:
                    if (c == kQuote) {
                        state = State::kQuoteInQuoted;
                    }
                    break;
                case State::kQuoteInQuoted:
                    // A second quotation mark is a doubled one; anything else is consumed as
                    // the separator after the closing quotation mark.
                    state = c == kQuote ? State::kQuoted : State::kFieldStart;
                    break;
                case State::kHidden:
                    break;
            }
        }
        if (line.size() == kCsvMaxLineLength) {
            return Result::kTooLong;
        }
        line.push_back(c);
    }
}

SheetCsvWriter::SheetCsvWriter(ReplacementFile& out, const Separators& separators)
    : m_out(out), m_separators(separators) {}

void SheetCsvWriter::WriteLineEnds(int count) {
    for (int i = 0; i < count; ++i) {
        m_out.Write("\r\n", 2);
    }
}

void SheetCsvWriter::WriteSeparators(int count) {
    for (int i = 0; i < count; ++i) {
        m_out.WriteByte(static_cast<uint8_t>(m_separators.list));
    }
}

void SheetCsvWriter::WriteCell(int row, int column, std::string_view text) {
    if (row > m_line) {
        WriteLineEnds(row - m_line);
        m_line = row;
        m_column = 1;
    }
    if (m_column < column) {
        WriteSeparators(column - m_column);
        m_column = column;
    }
    m_lastColumn[static_cast<size_t>(row - 1)] = static_cast<uint8_t>(column);

    m_scratch.clear();
    m_scratch.push_back(kQuote);
    for (char original : text) {
        char c = ToRegional(original, m_separators);
        if (c == kQuote) {
            m_scratch.push_back(kQuote);
        } else if (c == kLineFeed) {
            m_scratch.push_back(kCarriageReturn);  // the text stream's line end
        }
        m_scratch.push_back(c);
    }
    m_scratch.push_back(kQuote);
    m_out.Write(m_scratch);
}

void SheetCsvWriter::FinishCellLines() {
    if (m_line <= kSheetRows) {
        WriteLineEnds(kRecord2Line - m_line);
        m_line = kRecord2Line;
    }
}

void SheetCsvWriter::WriteEntries(std::span<const SheetEntry> entries) {
    int column = 1;
    for (const SheetEntry& entry : entries) {
        if (entry.index > column) {
            WriteSeparators(entry.index - column);
            column = entry.index;
        }
        m_out.Write(FormatCodedNumber(entry.value));
    }
}

void SheetCsvWriter::WriteRecord2Line(std::span<const SheetEntry> entries) {
    WriteEntries(entries);
    WriteLineEnds(1);
}

void SheetCsvWriter::WriteSheetLine(int32_t first, int32_t second, int32_t third) {
    std::string line = FormatCodedNumber(first);
    line.push_back(m_separators.list);
    line += FormatCodedNumber(second);
    line.push_back(m_separators.list);
    line += FormatCodedNumber(third);
    m_out.Write(line);
    WriteLineEnds(1);
}

void SheetCsvWriter::WriteRecord1Line(std::span<const SheetEntry> entries) {
    WriteEntries(entries);
    WriteLineEnds(2);  // ends line 257 and writes the empty line 258
}

void SheetCsvWriter::WriteAttributeLines(const AttributeGrid& attributes, int lastRow) {
    for (int row = 1; row <= lastRow; ++row) {
        int lastColumn = m_lastColumn[static_cast<size_t>(row - 1)];
        m_scratch.clear();
        for (int column = 1; column <= lastColumn; ++column) {
            int32_t attribute = attributes.at(row, column);
            if (attribute != kNoAttribute) {
                m_scratch += FormatCodedNumber(attribute);
            }
            m_scratch.push_back(m_separators.list);
        }
        m_scratch.append("\r\n");
        m_out.Write(m_scratch);
    }
}

}  // namespace tabrel
