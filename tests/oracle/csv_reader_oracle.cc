#include "tests/oracle/csv_reader_oracle.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "engine/sheet_db.h"
#include "platform/file.h"
#include "platform/text.h"

namespace tabrel::oracle {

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

// Bytes the line reader takes from the file at a time.
constexpr size_t kReadChunkSize = 64 * 1024;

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

bool IsCodedNumber(std::string_view field) {
    return field.size() > 3 && field.front() == '=' && field.ends_with("/0");
}

int32_t CodedNumberValue(std::string_view field) {
    size_t i = 1;
    while (i < field.size() && IsAtoiSpace(field[i])) {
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

CsvLineReader::CsvLineReader(InputFile& in, char listSeparator) : m_in(in) {
    // The rules, per state and byte; ReadLine looks them up.
    auto next = [listSeparator](State state, char c) {
        if (state == State::kQuoteInSpanning) {
            // The closing mark of a field that spans lines must end the field for certain.
            return c == kQuote                              ? State::kSpanning
                   : c == listSeparator                     ? State::kFieldStart
                   : c == kCarriageReturn || c == kLineFeed ? State::kLineEnd
                                                            : State::kBadClose;
        }
        if (c == kCarriageReturn || c == kLineFeed) {
            return State::kLineEnd;
        }
        if (c == '\0') {
            return State::kHidden;  // the tokenizer does not see past a NUL
        }
        switch (state) {
            case State::kFieldStart:
                return c == kQuote          ? State::kQuoted
                       : c == listSeparator ? State::kFieldStart
                                            : State::kUnquoted;
            case State::kUnquoted:
                return c == listSeparator ? State::kFieldStart : State::kUnquoted;
            case State::kQuoted:
                return c == kQuote ? State::kQuoteInQuoted : State::kQuoted;
            case State::kQuoteInQuoted:
                // A second quotation mark is a doubled one; anything else is consumed as the
                // separator after the closing quotation mark.
                return c == kQuote ? State::kQuoted : State::kFieldStart;
            case State::kSpanning:
                return c == kQuote ? State::kQuoteInSpanning : State::kSpanning;
            default:
                return State::kHidden;
        }
    };
    for (size_t state = 0; state < kStates; ++state) {
        for (size_t byte = 0; byte < 256; ++byte) {
            m_transitions[state][byte] =
                next(static_cast<State>(state), static_cast<char>(static_cast<uint8_t>(byte)));
        }
    }
}

bool CsvLineReader::FillChunk() {
    if (m_chunk.empty()) {
        m_chunk.resize(kReadChunkSize);
    }
    m_next = 0;
    m_end = m_in.Read(m_chunk.data(), m_chunk.size());
    return m_end != 0;
}

bool CsvLineReader::NextIsLineFeed() {
    if (m_next == m_end && !FillChunk()) {
        return false;
    }
    return m_chunk[m_next] == kLineFeed;
}

CsvLineReader::Result CsvLineReader::ReadLine(std::string& line) {
    m_startLine = m_fileLine;
    if (m_done) {
        line.clear();
        return Result::kEnd;
    }
    auto isOpen = [](State state) { return state == State::kQuoted || state == State::kSpanning; };
    // The line is gathered in m_line, its length counted aside; m_line grows with the longest
    // line read. The chunk is walked through local pointers, written back to m_next whenever
    // the members are used.
    size_t length = 0;
    char* text = m_line.data();
    auto makeRoom = [&](size_t more) {
        if (length + more > m_line.size()) {
            m_line.resize(std::min(std::max(2 * m_line.size(), length + more), kCsvMaxLineLength));
            text = m_line.data();
        }
    };
    auto finish = [&](Result result) {
        line.assign(text, length);
        return result;
    };
    State state = State::kFieldStart;
    for (;;) {
        if (m_next == m_end && !FillChunk()) {
            m_done = true;
            if (isOpen(state)) {
                return finish(Result::kUnmatchedQuote);
            }
            return finish(m_started ? Result::kLine : Result::kEnd);
        }
        m_started = true;
        const char* p = m_chunk.data() + m_next;
        const char* end = m_chunk.data() + m_end;
        // Every byte of the chunk adds at most one character to the line.
        makeRoom(std::min(static_cast<size_t>(end - p), kCsvMaxLineLength - length));
        while (p != end) {
            // First the run of bytes that leave the state as it is (the text of a field, as a
            // rule), as far as the line has room; it has no line end.
            const std::array<State, 256>& row = m_transitions[static_cast<size_t>(state)];
            const char* runEnd =
                p + std::min(static_cast<size_t>(end - p), kCsvMaxLineLength - length);
            while (p != runEnd && row[static_cast<uint8_t>(*p)] == state) {
                text[length++] = *p++;
            }
            if (p == end) {
                break;
            }
            // Then one byte that changes the state or ends the line, or one too many.
            char c = *p;
            State next = row[static_cast<uint8_t>(c)];
            if (next == State::kBadClose) {
                m_done = true;
                return finish(Result::kUnmatchedQuote);
            }
            if (length == kCsvMaxLineLength && (next != State::kLineEnd || isOpen(state))) {
                // Mended since: a quoted field still open at the limit (also by the first mark
                // of a doubled pair there) makes the line too long, no longer an unmatched
                // quotation mark.
                m_done = true;
                m_openAtLimit =
                    isOpen(state) ||
                    ((state == State::kQuoteInQuoted || state == State::kQuoteInSpanning) &&
                     c == kQuote);
                return finish(Result::kTooLong);
            }
            ++p;
            if (next != State::kLineEnd) {
                if (next == State::kQuoted && state == State::kFieldStart) {
                    m_quoteLine = m_fileLine;
                }
                state = next;
            } else {
                m_next = static_cast<size_t>(p - m_chunk.data());
                if (c == kCarriageReturn && NextIsLineFeed()) {
                    ++m_next;
                }
                ++m_fileLine;
                if (!isOpen(state)) {
                    return finish(Result::kLine);
                }
                // A line end inside quotation marks is the text's line feed, and the field now
                // spans lines.
                // The line feed takes the room of the CR; a chunk read to look past the CR
                // brings room for its own bytes.
                text[length++] = kLineFeed;
                state = State::kSpanning;
                p = m_chunk.data() + m_next;
                end = m_chunk.data() + m_end;
                makeRoom(std::min(static_cast<size_t>(end - p), kCsvMaxLineLength - length));
                continue;
            }
            text[length++] = c;
        }
        m_next = m_end;
    }
}

namespace {

constexpr uint8_t kSheetAddress[kRecordAddressSize] = {0, 0};
constexpr uint8_t kRecord1Address[kRecordAddressSize] = {0, 1};
constexpr uint8_t kRecord2Address[kRecordAddressSize] = {1, 0};
constexpr uint8_t kGap[kGapSize] = {0, 0};

// The first record's offset for n records.
uint32_t FirstRecordOffset(size_t n) {
    return static_cast<uint32_t>(kHeaderSize + kRecordEntrySize * n + kGapSize);
}

void OracleWriteHead(ReplacementFile& out, std::string_view name,
                     const std::array<uint8_t, kSheetBodySize>& sheetBody,
                     std::span<const uint8_t> record1Body, std::span<const uint8_t> record2Body,
                     std::span<const uint32_t> bodySizes) {
    std::array<uint8_t, kHeaderSize> header = kHeaderTemplate;
    std::memcpy(header.data(), name.data(), std::min(name.size(), kMaxNameLength));
    StoreBigEndian16(header.data() + kHeaderRecordCountOffset,
                     static_cast<uint16_t>(bodySizes.size()));
    out.Write(header.data(), header.size());

    // The record list, handed to the file a batch of entries at a time.
    constexpr size_t kEntriesPerBatch = 512;
    uint8_t batch[kEntriesPerBatch * kRecordEntrySize];
    size_t filled = 0;
    uint32_t offset = FirstRecordOffset(bodySizes.size());
    for (uint32_t bodySize : bodySizes) {
        uint8_t* entry = batch + filled;
        std::memset(entry, 0, kRecordEntrySize);
        StoreBigEndian32(entry, offset);
        filled += kRecordEntrySize;
        if (filled == sizeof batch) {
            out.Write(batch, filled);
            filled = 0;
        }
        offset += static_cast<uint32_t>(kRecordAddressSize) + bodySize;
    }
    out.Write(batch, filled);
    out.Write(kGap, sizeof kGap);

    out.Write(kSheetAddress, sizeof kSheetAddress);
    out.Write(sheetBody.data(), sheetBody.size());
    out.Write(kRecord1Address, sizeof kRecord1Address);
    out.Write(record1Body.data(), record1Body.size());
    out.Write(kRecord2Address, sizeof kRecord2Address);
    out.Write(record2Body.data(), record2Body.size());
}

void OracleWriteCell(ReplacementFile& out, uint8_t row, uint8_t column, int32_t attribute,
                     std::string_view text) {
    // The whole record in one piece: address, cell header, text and NUL.
    uint8_t record[kRecordAddressSize + kCellHeaderSize + kCellTextBufferSize];
    size_t length = std::min(text.size(), kCellTextBufferSize - 1);
    record[0] = row;
    record[1] = column;
    uint8_t* header = record + kRecordAddressSize;
    std::memcpy(header, kCellHeaderTemplate.data(), kCellHeaderSize);
    StoreLittleEndian32(header, attribute);
    StoreBigEndian16(header + kCellTextLengthOffset, static_cast<uint16_t>(text.size() + 1));
    if (length < text.size()) {
        // Longer than any text the CSV side produces; written in pieces.
        out.Write(record, kRecordAddressSize + kCellHeaderSize);
        out.Write(text.data(), text.size());
        out.WriteByte(0);
        return;
    }
    std::memcpy(header + kCellHeaderSize, text.data(), length);
    header[kCellHeaderSize + length] = 0;
    out.Write(record, kRecordAddressSize + kCellHeaderSize + length + 1);
}

}  // namespace

namespace {

// Where each field of the sheet line goes in the sheet record, by field position from 1.
size_t SheetLineFieldOffset(size_t position) {
    switch (position) {
        case 1:
            return kSheetFirstOffset;
        case 2:
            return kSheetSecondOffset;
        case 3:
            return kSheetThirdOffset;
        default:
            return kSheetExtraValuesOffset + 4 * (position - 4);
    }
}

// A non-empty cell of lines 1 to 254; its text lies in the sheet's text store.
struct CellText {
    uint8_t row;
    uint8_t column;
    uint32_t offset;
    uint32_t length;
};

// What the CSV file gives the database, gathered while it is read.
struct SheetContent {
    std::vector<CellText> cells;
    std::string texts;
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    std::vector<uint8_t> record1Body;
    std::vector<uint8_t> record2Body;
    AttributeGrid attributes{kDefaultCellAttribute};
};

// Lines whose fields stand for columns of the sheet, so that no non-empty field may lie beyond
// the last column.
bool HasColumnPositions(int line) {
    return line <= kSheetRows || line == kRecord2Line || line == kRecord1Line ||
           (line >= kFirstAttributeLine && line <= kLastAttributeLine);
}

// Takes the fields of one line into content by the line's role.
void TakeLine(int line, const std::vector<std::string>& fields, SheetContent& content) {
    if (line <= kSheetRows) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].empty()) {
                continue;
            }
            content.cells.push_back(CellText{static_cast<uint8_t>(line),
                                             static_cast<uint8_t>(i + 1),
                                             static_cast<uint32_t>(content.texts.size()),
                                             static_cast<uint32_t>(fields[i].size())});
            content.texts += fields[i];
        }
        return;
    }
    auto codedNumbers = [&fields](auto take) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (IsCodedNumber(fields[i])) {
                take(i + 1, CodedNumberValue(fields[i]));
            }
        }
    };
    if (line == kRecord2Line) {
        codedNumbers([&](size_t position, int32_t value) {
            AppendRecord2Entry(content.record2Body, static_cast<uint8_t>(position), value);
        });
    } else if (line == kSheetLine) {
        codedNumbers([&](size_t position, int32_t value) {
            if (position <= kSheetLineFields) {
                StoreLittleEndian32(content.sheetBody.data() + SheetLineFieldOffset(position),
                                    value);
            }
        });
    } else if (line == kRecord1Line) {
        codedNumbers([&](size_t position, int32_t value) {
            AppendRecord1Entry(content.record1Body, static_cast<uint8_t>(position), value);
        });
    } else if (line >= kFirstAttributeLine && line <= kLastAttributeLine) {
        int row = line - kSpacerLine;
        codedNumbers([&](size_t position, int32_t value) {
            content.attributes.at(row, static_cast<int>(position)) = value;
        });
    }
    // Line 258 and the lines after 512 carry nothing.
}

// The fixed-line role of a line below the cells, 0 for the spacer and the lines after 512.
unsigned FixedLineRoleOf(int line) {
    switch (line) {
        case kRecord2Line:
            return kRoleRecord2;
        case kSheetLine:
            return kRoleSheet;
        case kRecord1Line:
            return kRoleRecord1;
        default:
            return line >= kFirstAttributeLine && line <= kLastAttributeLine ? kRoleAttributes : 0;
    }
}

// The line of the file on which offset of a line read from startLine stands: a line feed in a
// line stands for a line end inside a quoted field.
uint64_t FileLineAt(std::string_view line, uint64_t startLine, size_t offset) {
    return startLine + static_cast<uint64_t>(std::count(line.begin(), line.begin() + offset, '\n'));
}

// Notes in report what the fields of a line after 254 carry, or fail to carry, into the
// database.
void NoteFixedLine(int line, uint64_t sheetLine, uint64_t fileLine,
                   const std::vector<std::string>& fields, ConversionReport& report) {
    if (line == kSpacerLine) {
        return;  // noted for the whole line
    }
    const unsigned role = FixedLineRoleOf(line);
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (field.empty()) {
            continue;
        }
        if (role != 0 && IsCodedNumber(field)) {
            ++report.codedFields;
        }
        if (role != 0 && !IsCodedNumber(field)) {
            if (report.valueFields++ == 0) {
                report.firstValue = field;
                report.firstValuePlace = CsvPlace{fileLine, i + 1};
                report.firstValueLine = line;
            }
            report.lastValueLine = line;
            report.valueRoles |= role;
        } else if (role == 0 ||
                   (line == kSheetLine && i >= static_cast<size_t>(kSheetLineFields))) {
            ++report.skippedFields;
            report.lastSkippedLine = sheetLine;
            if (report.firstSkippedLine == 0) {
                report.firstSkippedLine = sheetLine;
            }
        }
    }
}

// Mended since: the offset in line (as ReadLine gives it) of the field at position, from 1,
// where the tokenizer would begin it; for the places of failures, which name the line of the
// field itself rather than that of the row. Not for a quotation mark as list separator.
size_t FieldStartOffset(std::string_view line, char separator, size_t position) {
    line = line.substr(0, line.find('\0'));
    size_t i = 0;
    for (size_t field = 1; field < position && i < line.size(); ++field) {
        if (line[i] == kQuote) {
            size_t close = line.find(kQuote, i + 1);
            while (close != std::string_view::npos && close + 1 < line.size() &&
                   line[close + 1] == kQuote) {
                close = line.find(kQuote, close + 2);
            }
            i = close == std::string_view::npos ? line.size() : close + 2;
        } else {
            size_t end = line.find(separator, i);
            i = end == std::string_view::npos ? line.size() : end + 1;
        }
    }
    return std::min(i, line.size());
}

// Added since: the position of the field in which the first NUL of line outside a quoted field
// stands (or that it begins, or whose closing quotation mark it follows), which hides the rest
// of the line from the tokenizer; 0 when there is none.
size_t NulCutField(std::string_view line, char separator) {
    const size_t nul = line.find('\0');
    if (nul == std::string_view::npos) {
        return 0;
    }
    size_t i = 0;
    for (size_t field = 1;; ++field) {
        if (i >= nul) {
            return field;
        }
        if (line[i] == kQuote) {
            size_t close = line.find(kQuote, i + 1);
            while (close != std::string_view::npos && close + 1 < line.size() &&
                   line[close + 1] == kQuote) {
                close = line.find(kQuote, close + 2);
            }
            if (close == std::string_view::npos || close > nul) {
                return 0;  // inside the quoted field: an unmatched quotation mark
            }
            if (close + 1 >= nul) {
                return field;
            }
            i = close + 2;
        } else {
            size_t end = line.find(separator, i);
            if (end == std::string_view::npos || end >= nul) {
                return field;
            }
            i = end + 1;
        }
    }
}

// Reads the whole CSV file into content. Returns kStatusOk or the failure's status, with its
// place in report.
ConvStatus ReadSheetCsv(InputFile& in, const Separators& separators, SheetContent& content,
                        ConversionReport& report) {
    CsvLineReader reader(in, separators.list);
    std::string line;
    std::vector<std::string> fields;
    // The failures mended since in the places they name, for every list separator but the
    // quotation mark (the conversion cuts lines with it as before).
    const bool mended = separators.list != kQuote;
    for (uint64_t sheetLine = 1;; ++sheetLine) {
        // The line of the sheet, counted in logical lines; all lines after 512 play one role.
        const int number = static_cast<int>(
            std::min<uint64_t>(sheetLine, static_cast<uint64_t>(kLastAttributeLine) + 1));
        CsvLineReader::Result result = reader.ReadLine(line);
        switch (result) {
            case CsvLineReader::Result::kLine:
                break;
            case CsvLineReader::Result::kEnd:
                return kStatusOk;
            case CsvLineReader::Result::kTooLong:
                // Mended since: a NUL inside a quoted field before the limit is an unmatched
                // quotation mark, found before the length; an open field at the limit is named.
                if (mended && line.find('\0') != std::string::npos &&
                    oracle::SplitCsvLine(line, fields, separators) < 0) {
                    report.failure = CsvPlace{reader.quoteLine(), 0};
                    return kStatusUnmatchedQuote;
                }
                report.failure = CsvPlace{reader.startLine(), 0};
                report.openQuoteLine = reader.openAtLimit() ? reader.quoteLine() : 0;
                return kStatusLineTooLong;
            case CsvLineReader::Result::kUnmatchedQuote:
                report.failure = CsvPlace{reader.quoteLine(), 0};
                return kStatusUnmatchedQuote;
        }
        fields.clear();
        CsvLineFlaws flaws;
        int count = line.empty() ? 0 : oracle::SplitCsvLine(line, fields, separators, flaws);
        // Mended since: the line of the field itself.
        auto fieldLine = [&](size_t position) {
            return mended ? FileLineAt(line, reader.startLine(),
                                       FieldStartOffset(line, separators.list, position))
                          : reader.startLine();
        };
        if (count < 0) {
            // Mended since: the line on which the open quoted field begins.
            report.failure = CsvPlace{mended ? reader.quoteLine() : reader.startLine(), 0};
            return kStatusUnmatchedQuote;
        }
        // After SplitCsvLine the last field is non-empty, so the field count is the position of
        // the last non-empty field.
        if (count > kSheetColumns ||
            (HasColumnPositions(number) && fields.size() > static_cast<size_t>(kSheetColumns))) {
            size_t position = static_cast<size_t>(kSheetColumns) + 1;
            if (count > kSheetColumns) {
                // The position of the first non-empty field beyond the limit.
                int seen = 0;
                for (position = 0; position < fields.size(); ++position) {
                    if (!fields[position].empty() && ++seen > kSheetColumns) {
                        break;
                    }
                }
                ++position;
            }
            report.failure = CsvPlace{fieldLine(position), position};
            return kStatusTooManyColumns;
        }
        if (number <= kSheetRows) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].size() > kMaxCellTextLength) {
                    report.failure = CsvPlace{fieldLine(i + 1), i + 1};
                    return kStatusLineTooLong;
                }
            }
        }
        if (size_t field = mended ? NulCutField(line, separators.list) : 0; field != 0) {
            report.nulCuts.Note(
                CsvPlace{FileLineAt(line, reader.startLine(), line.find('\0')), field});
        }
        if (flaws.strayQuoteField != 0) {
            report.strayQuotes.Note(
                CsvPlace{FileLineAt(line, reader.startLine(), flaws.strayQuoteOffset),
                         flaws.strayQuoteField});
        }
        if (flaws.textAfterQuoteField != 0) {
            report.textAfterQuotes.Note(
                CsvPlace{FileLineAt(line, reader.startLine(), flaws.textAfterQuoteOffset),
                         flaws.textAfterQuoteField});
        }
        if (number == kSpacerLine && count > 0 && report.spacerLineUsed == 0) {
            report.spacerLineUsed = reader.startLine();
        }
        TakeLine(number, fields, content);
        if (number > kSheetRows) {
            NoteFixedLine(number, sheetLine, reader.startLine(), fields, report);
        }
    }
}

// Notes the cells whose earlier text was a formula and whose text in the CSV file is another
// text that is no formula: a spreadsheet saved the formula's value.
void NoteFormulaValues(const SheetContent& content,
                       const std::vector<SheetExtras::Formula>& formulas,
                       ConversionReport& report) {
    // Both are in row and column order.
    auto formula = formulas.begin();
    for (const CellText& cell : content.cells) {
        auto before = [&cell](const SheetExtras::Formula& f) {
            return f.row != cell.row ? f.row < cell.row : f.column < cell.column;
        };
        while (formula != formulas.end() && before(*formula)) {
            ++formula;
        }
        if (formula == formulas.end()) {
            return;
        }
        if (formula->row != cell.row || formula->column != cell.column) {
            continue;
        }
        std::string_view text = std::string_view(content.texts).substr(cell.offset, cell.length);
        if (text != formula->text && !text.starts_with('=')) {
            if (report.formulaValueCount++ < CsvPlaces::kKept) {
                report.formulaValues.push_back(
                    FormulaValue{cell.row, cell.column, std::string(text), formula->text});
            }
        }
    }
}

}  // namespace

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report, const CsvToPdbOptions& options) {
    const SheetExtras* keep = options.sheet.keep;
    ConversionReport ownReport;
    ConversionReport& notes = report ? *report : ownReport;
    try {
        SheetContent content;
        FileIdentity inputIdentity;
        {
            InputFile in;
            if (!in.Open(csvPath)) {
                notes.failureReason = in.openFailure();
                return kStatusInputCannotOpen;
            }
            inputIdentity = in.Identity();
            // Room for every cell and every text at once (the texts fit the file and the
            // sheet): growing them would copy what was read so far, and untouched room costs
            // no memory.
            content.cells.reserve(static_cast<size_t>(kSheetRows) * kSheetColumns);
            content.texts.reserve(static_cast<size_t>(std::min<uint64_t>(
                in.Size(), uint64_t{kSheetRows} * kSheetColumns * kMaxCellTextLength)));
            if (ConvStatus status = ReadSheetCsv(in, separators, content, notes);
                status != kStatusOk) {
                return status;
            }
        }
        if (keep) {
            // The cells are the CSV file's; everything else comes from the earlier database.
            content.sheetBody = keep->sheetBody;
            content.record1Body = keep->record1Body;
            content.record2Body = keep->record2Body;
            content.attributes = keep->attributes;
            NoteFormulaValues(content, keep->formulas, notes);
        }

        content.sheetBody[kSheetClearedByte] &= static_cast<uint8_t>(~kSheetClearedBit);
        StoreBigEndian16(content.sheetBody.data() + kSheetCellCountOffset,
                         static_cast<uint16_t>(content.cells.size()));
        std::vector<uint32_t> bodySizes;
        bodySizes.reserve(kFixedRecords + content.cells.size());
        bodySizes.push_back(static_cast<uint32_t>(kSheetBodySize));
        bodySizes.push_back(static_cast<uint32_t>(content.record1Body.size()));
        bodySizes.push_back(static_cast<uint32_t>(content.record2Body.size()));
        for (const CellText& cell : content.cells) {
            bodySizes.push_back(CellBodySize(cell.length));
        }

        if (IdentifyPath(pdbPath).SameFileAs(inputIdentity)) {
            notes.failureReason = kOutputIsInput;
            return kStatusPdbCannotCreate;
        }
        ReplacementFile out;
        if (!out.Create(pdbPath)) {
            notes.failureReason = out.createFailure();
            return kStatusPdbCannotCreate;
        }
        const std::string name = options.sheet.databaseName
                                     ? options.sheet.databaseName->substr(0, kMaxNameLength)
                                     : DatabaseNameFor(pdbPath);
        OracleWriteHead(out, name, content.sheetBody, content.record1Body, content.record2Body,
                        bodySizes);
        std::string_view texts = content.texts;
        for (const CellText& cell : content.cells) {
            OracleWriteCell(out, cell.row, cell.column,
                            content.attributes.at(cell.row, cell.column),
                            texts.substr(cell.offset, cell.length));
        }
        out.Commit();
        notes.cells = content.cells.size();
        for (const CellText& cell : content.cells) {
            notes.rows = std::max(notes.rows, static_cast<int>(cell.row));
            notes.columns = std::max(notes.columns, static_cast<int>(cell.column));
        }
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusToPdbOutOfMemory;
    }
}

}  // namespace tabrel::oracle
