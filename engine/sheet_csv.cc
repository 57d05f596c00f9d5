#include "engine/sheet_csv.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/text.h"

namespace tabrel {

namespace {

constexpr char kInternalListSeparator = ',';
constexpr char kInternalDecimalSymbol = '.';
constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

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

std::string FormatCodedNumber(int32_t value) {
    std::string text;
    AppendCodedNumber(text, value);
    return text;
}

SheetCsvWriter::SheetCsvWriter(ReplacementFile& out, const Separators& separators)
    : m_out(out), m_separators(separators) {
    for (size_t byte = 0; byte < m_special.size(); ++byte) {
        auto original = static_cast<char>(static_cast<uint8_t>(byte));
        char c = ToRegional(original, separators);
        m_special[byte] = c != original || c == kQuote || c == kLineFeed;
    }
}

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
    size_t copied = 0;  // text before this position is in m_scratch
    for (size_t i = 0; i < text.size(); ++i) {
        if (!m_special[static_cast<uint8_t>(text[i])]) {
            continue;
        }
        m_scratch.append(text.data() + copied, i - copied);
        copied = i + 1;
        char c = ToRegional(text[i], m_separators);
        if (c == kQuote) {
            m_scratch.push_back(kQuote);
        } else if (c == kLineFeed) {
            m_scratch.push_back(kCarriageReturn);  // the text stream's line end
        }
        m_scratch.push_back(c);
    }
    m_scratch.append(text.data() + copied, text.size() - copied);
    m_scratch.push_back(kQuote);
    m_out.Write(m_scratch);
}

void SheetCsvWriter::FinishCellLines() {
    if (m_line <= kSheetRows) {
        WriteLineEnds(kRecord2Line - m_line);
        m_line = kRecord2Line;
    }
}

void SheetCsvWriter::EndLastCellLine() {
    // Every cell written records its column, which is at least 1.
    if (std::any_of(m_lastColumn.begin(), m_lastColumn.end(), [](uint8_t c) { return c != 0; })) {
        WriteLineEnds(1);
    }
}

void SheetCsvWriter::WriteEntries(std::span<const SheetEntry> entries) {
    int column = 1;
    for (const SheetEntry& entry : entries) {
        if (entry.index > column) {
            WriteSeparators(entry.index - column);
            column = entry.index;
        }
        m_scratch.clear();
        AppendCodedNumber(m_scratch, entry.value);
        m_out.Write(m_scratch);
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
                AppendCodedNumber(m_scratch, attribute);
            }
            m_scratch.push_back(m_separators.list);
        }
        m_scratch.append("\r\n");
        m_out.Write(m_scratch);
    }
}

}  // namespace tabrel
