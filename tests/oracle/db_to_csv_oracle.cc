/*
 * Converts a sheet database into CSV text, or reports what such a database holds. SheetDbReader
 * moves forward through its input: ReadHead takes the header, the record list and the fixed
 * records, and has to succeed before ReadCell can yield one cell per call. SheetCsvWriter turns
 * cells into quoted fields and remembers its line, its column and the last column written in each
 * row. ConvertPdbToCsv joins the two and commits the output only once everything is written.
 * InspectSheetDb uses the reader alone and keeps what was learned before a failure.
 */
#include "tests/oracle/db_to_csv_oracle.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <utility>

namespace tabrel::oracle {
namespace {

// Rows and columns share these inclusive limits, so ReadCell refuses a position of 0 or 255.
constexpr int kMinCellPosition = 1;
constexpr int kMaxCellPosition = 254;
constexpr size_t kBigEndianNumberMax = 4;
constexpr char kInternalListSeparator = ',';
constexpr char kInternalDecimalSymbol = '.';
constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// The byte codecs as they stood: big-endian numbers turned with a byte swap around the
// little-endian loop.
void SwapByteOrder(void* bytes, size_t length) {
    auto* p = static_cast<uint8_t*>(bytes);
    // The two ends move toward each other: 4 bytes take two swaps, the middle byte of an odd
    // length stays put, and lengths 0 and 1 change nothing.
    for (size_t i = 0, j = length; i + 1 < j; ++i, --j) {
        std::swap(p[i], p[j - 1]);
    }
}

uint32_t LoadLittleEndian(const uint8_t* p, size_t n) {
    uint32_t value = 0;
    // Starts at the highest byte, so 34 12 gives 0x12 and then 0x1234. Decrementing inside the
    // condition lets the unsigned index reach 0 and stop without wrapping in the body.
    for (size_t i = n; i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

uint32_t LoadBigEndian(const uint8_t* p, size_t n) {
    // The swap is done on a copy, which leaves the caller's bytes in their order. The copy holds 4
    // bytes, so n must not be larger.
    uint8_t turned[kBigEndianNumberMax];
    std::memcpy(turned, p, n);
    SwapByteOrder(turned, n);
    return LoadLittleEndian(turned, n);
}

uint16_t LoadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(LoadBigEndian(p, 2));
}
uint32_t LoadBigEndian32(const uint8_t* p) {
    return LoadBigEndian(p, 4);
}
void StoreBigEndian16(uint8_t* p, uint16_t value) {
    // The low byte goes first and the pair is then turned: 0x0014 is written as 14 00 and ends as
    // 00 14.
    for (size_t i = 0; i < 2; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    SwapByteOrder(p, 2);
}
int32_t LoadLittleEndian32(const uint8_t* p) {
    return static_cast<int32_t>(LoadLittleEndian(p, 4));
}

// The reverse mapping, for writing: first "," to the list separator, then "." to the decimal
// symbol.
char ToRegional(char c, const Separators& s) {
    // With ';' for lists and ',' for decimals, ',' becomes ';' and '.' becomes ','. Testing '.'
    // first would turn it into ',' and then on into ';'.
    if (s.list != kInternalListSeparator && c == kInternalListSeparator) {
        c = s.list;
    }
    if (s.decimal != kInternalDecimalSymbol && c == kInternalDecimalSymbol) {
        c = s.decimal;
    }
    return c;
}

// Appends "=N/0" to out.
void AppendCodedNumber(std::string& out, int32_t value) {
    // The longest number, -2147483648, takes 11 characters; with '=' and "/0" that makes 14 of the
    // 16 bytes.
    char buffer[16] = {'='};
    // The digits, leaving room for "/0" after them; any 32-bit number fits.
    auto [end, error] = std::to_chars(buffer + 1, buffer + sizeof buffer - 2, value);
    (void)error;
    *end++ = '/';
    *end++ = '0';
    out.append(buffer, static_cast<size_t>(end - buffer));
}

std::string FormatCodedNumber(int32_t value) {
    std::string text;
    AppendCodedNumber(text, value);
    return text;
}

// Takes the field at its full size, so NUL bytes stay in the string; a caller that wants the text
// alone has to cut it.
std::string HeaderText(const std::array<uint8_t, kHeaderSize>& header, size_t offset, size_t size) {
    const auto* start = reinterpret_cast<const char*>(header.data() + offset);
    return std::string(start, size);
}

// Where the counting of a pipe's length stops: record offsets reach no further.
constexpr uint64_t kMaxCountedSize = uint64_t{1} << 32;

}  // namespace

size_t SheetDbReader::recordCount() const {
    return LoadBigEndian16(m_header.data() + kHeaderRecordCountOffset);
}

ConvStatus SheetDbReader::ReadHead() {
    std::array<uint8_t, kHeaderSize>& header = m_header;
    bool complete = ReadExactly(header.data(), header.size());
    // The two tags are judged before completeness: a short file that lacks them is reported as a
    // foreign file, one that has them as a bad record list.
    if (std::memcmp(header.data() + kHeaderTypeOffset, "Data", 4) != 0 ||
        std::memcmp(header.data() + kHeaderCreatorOffset, "TbRl", 4) != 0) {
        return kStatusNotTbRl;
    }
    if (!complete) {
        return kStatusBadRecordList;
    }
    // The count is a 16-bit number, so the list has at most 65535 entries.
    size_t count = LoadBigEndian16(header.data() + kHeaderRecordCountOffset);
    try {
        m_sizes.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
    // The code below indexes records 1, 2 and count - 1 without further checks and relies on this
    // minimum.
    if (count < kFixedRecords) {
        return kStatusBadRecordList;
    }

    // The record list, taken from the file a batch of entries at a time.
    constexpr size_t kEntriesPerBatch = 512;
    uint8_t batch[kEntriesPerBatch * kRecordEntrySize];
    uint32_t previous = 0;
    // The inner loop advances i, one step per whole entry. A list of 1000 records takes two
    // batches, of 512 and 488 entries; a short batch ends the function, so the loop cannot stall.
    for (size_t i = 0; i < count;) {
        size_t wanted = std::min(count - i, kEntriesPerBatch) * kRecordEntrySize;
        size_t got = m_in.Read(batch, wanted);
        for (size_t at = 0; at + kRecordEntrySize <= got; at += kRecordEntrySize, ++i) {
            uint32_t offset = LoadBigEndian32(batch + at);
            // An entry only tells where its record starts, so a size is known once the next offset
            // arrives: offsets 100 and 150 give the earlier record 50 bytes, its address included.
            if (i > 0) {
                m_sizes[i - 1] = offset - previous;  // unsigned: a lower offset gives a huge size
                if (m_sizes[i - 1] < kRecordAddressSize) {
                    return kStatusBadRecordList;
                }
            }
            previous = offset;
        }
        if (got < wanted) {
            return kStatusBadRecordList;  // the file ends inside the list
        }
    }
    // The last record runs to the end of the file; the length of a pipe is known only there.
    m_lastOffset = previous;
    // For a pipe the last element of m_sizes keeps its initial 0 until SizeRecord measures the
    // input.
    m_lastSized = m_in.SizeKnown();
    if (m_lastSized) {
        m_sizes[count - 1] = static_cast<uint32_t>(m_in.Size() - previous);
    }

    // The records are read in file order, without seeking. This one comes first and also sets
    // m_version, which decides the entry size of record 2 and the layout of the cells.
    if (ConvStatus status = ReadSheetRecord(); status != kStatusOk) {
        return status;
    }
    if (ConvStatus status = ReadEntries(1, kRecord1EntrySize, kMaxEntries * kRecord1EntrySize,
                                        kStatusBadRecord1, m_record1);
        status != kStatusOk) {
        return status;
    }
    size_t entrySize =
        m_version >= kVersionWithAttributes ? kRecord2EntrySize : kRecord2EntrySizeBefore20;
    if (ConvStatus status =
            ReadEntries(2, entrySize, kMaxEntries * entrySize, kStatusBadRecord2, m_record2);
        status != kStatusOk) {
        return status;
    }
    m_nextRecord = kFixedRecords;
    return kStatusOk;
}

// Makes sure m_sizes[record] is usable before a caller reads it. Only the last record of an input
// of unknown length needs work, and only once; false means that its size could not be found.
bool SheetDbReader::SizeRecord(size_t record) {
    if (m_lastSized || record + 1 != m_sizes.size()) {
        return true;
    }
    // What a record can need read: record 2's entries, or a cell's header and text.
    constexpr size_t kKeep = kRecordAddressSize + std::max(kMaxEntries * kRecord2EntrySize,
                                                           kCellHeaderSize + kCellTextBufferSize);
    // The limit keeps the difference between the end and m_lastOffset within 32 bits, so that the
    // cast below loses nothing.
    if (!m_in.MeasureToEnd(kKeep, uint64_t{m_lastOffset} + UINT32_MAX)) {
        return false;
    }
    m_sizes[record] = static_cast<uint32_t>(m_in.Size() - m_lastOffset);
    m_lastSized = true;
    return true;
}

// Reads record 0 into m_sheetBody in one common layout, whatever the version. How much is read
// depends on the version alone, not on m_sizes[0].
ConvStatus SheetDbReader::ReadSheetRecord() {
    // Covers the gap after the record list, the record's address and the two version bytes that
    // open its body.
    uint8_t start[kGapSize + kRecordAddressSize + 2];
    if (!ReadExactly(start, sizeof start)) {
        return kStatusBadRecordList;
    }
    m_version = LoadBigEndian16(start + kGapSize + kRecordAddressSize);
    // Set before the age check, so that InspectSheetDb can still report the version of an obsolete
    // file.
    m_hasVersion = true;
    if (m_version < kOldestVersion) {
        return kStatusObsolete;
    }
    // Fields that a version does not have, such as the extra values before
    // kVersionWithExtraValues, read as zero.
    m_sheetBody.fill(0);
    // The version bytes were already consumed with the address, so they are put back in their
    // place in the body.
    StoreBigEndian16(m_sheetBody.data() + kSheetVersionOffset, m_version);
    uint8_t* body = m_sheetBody.data();
    bool complete;
    if (m_version >= kVersionWithAttributes) {
        // Offsets 2 to 19 as they stand, then the eight values from version 30 on.
        complete = ReadExactly(body + kSheetSecondOffset, kSheetExtraValuesOffset - 2);
        if (complete && m_version >= kVersionWithExtraValues) {
            complete = ReadExactly(body + kSheetExtraValuesOffset,
                                   kSheetBodySize - kSheetExtraValuesOffset);
        }
    } else {
        // Two bytes A and B stand for the value 00 A B 00; the rest is shifted by two.
        uint8_t ab[2];
        complete =
            ReadExactly(ab, sizeof ab) &&
            ReadExactly(body + kSheetThirdOffset, kSheetExtraValuesOffset - kSheetThirdOffset);
        // Read as a little-endian number, A = 34 and B = 12 (hex) give the bytes 00 34 12 00,
        // which is 0x00123400.
        body[kSheetSecondOffset] = 0;
        body[kSheetSecondOffset + 1] = ab[0];
        body[kSheetSecondOffset + 2] = ab[1];
        body[kSheetSecondOffset + 3] = 0;
    }
    return complete ? kStatusOk : kStatusBadRecordList;
}

// Reads a record made of fixed-size entries, each a one-byte index followed by a signed value. The
// given status reports a wrong size, while an input that ends too early gives
// kStatusBadRecordList.
ConvStatus SheetDbReader::ReadEntries(size_t record, size_t entrySize, size_t maxBody,
                                      ConvStatus status, std::vector<SheetEntry>& entries) {
    if (!SizeRecord(record)) {
        return status;
    }
    auto body = static_cast<int32_t>(m_sizes[record] - kRecordAddressSize);
    // The upper limit also keeps the read below inside the local array, so maxBody must never
    // exceed that array's size.
    if (body > static_cast<int32_t>(maxBody) || body % static_cast<int32_t>(entrySize) != 0) {
        return status;
    }
    uint8_t address[kRecordAddressSize];
    // The address is consumed even when the body is empty, which leaves the input at the start of
    // the next record.
    if (!ReadExactly(address, sizeof address)) {
        return kStatusBadRecordList;
    }
    entries.clear();
    if (body <= 0) {
        return kStatusOk;
    }
    std::array<uint8_t, kMaxEntries * kRecord2EntrySize> bytes;
    if (!ReadExactly(bytes.data(), static_cast<size_t>(body))) {
        return kStatusBadRecordList;
    }
    for (size_t at = 0; at < static_cast<size_t>(body); at += entrySize) {
        SheetEntry entry;
        entry.index = bytes[at];
        // The entry size selects the width of the value: one signed byte in record 1, four
        // little-endian bytes or, in older versions, two in record 2.
        if (entrySize == kRecord1EntrySize) {
            entry.value = static_cast<int8_t>(bytes[at + 1]);
        } else if (entrySize == kRecord2EntrySize) {
            entry.value = LoadLittleEndian32(&bytes[at + 1]);
        } else {
            // The cast restores the sign: the bytes FE FF combine to 65534 and become -2.
            entry.value = static_cast<int16_t>(bytes[at + 1] | (bytes[at + 2] << 8));
        }
        entries.push_back(entry);
    }
    return kStatusOk;
}

// Reads the next cell record and leaves the input at the one after it. cell.text points into
// m_text, which the next call overwrites, so a caller that keeps the text must copy it.
ConvStatus SheetDbReader::ReadCell(SheetDbCell& cell) {
    if (!SizeRecord(m_nextRecord)) {
        ++m_nextRecord;
        return kStatusBadCellRecord;
    }
    // m_nextRecord moves on before any check, so after a failure it is already past the bad
    // record.
    uint32_t body = m_sizes[m_nextRecord++] - static_cast<uint32_t>(kRecordAddressSize);
    bool withAttribute = m_version >= kVersionWithAttributes;
    size_t headerSize = withAttribute ? kCellHeaderSize : kCellHeaderSizeBefore20;
    // A body of exactly the header's size is refused too: at least one byte has to follow the
    // header.
    if (body <= headerSize) {
        return kStatusBadCellRecord;
    }
    // A record that the rest of the file cannot hold is refused before it is read; where the
    // length is not known yet, the reads below find the same.
    uint64_t remaining = m_in.Size() - std::min(m_in.Size(), m_in.Position());
    if (m_in.SizeKnown() && kRecordAddressSize + static_cast<uint64_t>(body) > remaining) {
        return kStatusBadCellRecord;
    }
    uint8_t start[kRecordAddressSize + kCellHeaderSize];
    if (!ReadExactly(start, kRecordAddressSize + headerSize)) {
        return kStatusBadCellRecord;
    }
    // For a cell the record's address carries its position, row first and column second.
    cell.row = start[0];
    cell.column = start[1];
    if (cell.row < kMinCellPosition || cell.row > kMaxCellPosition ||
        cell.column < kMinCellPosition || cell.column > kMaxCellPosition) {
        return kStatusBadCellRecord;
    }
    const uint8_t* header = start + kRecordAddressSize;
    cell.hasAttribute = withAttribute;
    cell.attribute = withAttribute ? LoadLittleEndian32(header) : 0;
    // The length is the last two bytes of the header in both layouts and is big-endian, unlike the
    // little-endian attribute before it.
    size_t length = LoadBigEndian16(header + headerSize - 2);
    // The length must fit both the record and the buffer; the second test protects the read into
    // m_text.
    if (length > body - headerSize || length > m_text.size()) {
        return kStatusBadCellRecord;
    }
    if (!ReadExactly(m_text.data(), length)) {
        return kStatusBadCellRecord;
    }
    // The text ends at its NUL, or with the length when it has none. Texts are short, so a
    // plain loop beats a library search here.
    size_t end = 0;
    while (end < length && m_text[end] != '\0') {
        ++end;
    }
    // Mended since: a text that fills the whole buffer without its NUL is cut to what a cell
    // holds.
    cell.text = std::string_view(m_text.data(), std::min(end, kMaxCellTextLength));
    // Bytes after the text still belong to this record. With a body of 30, a header of 6 and a
    // length of 10, 14 bytes are skipped so that the next read starts on an address.
    uint64_t rest = body - headerSize - length;
    if (rest > 0 && m_in.Skip(rest) != rest) {
        return kStatusBadCellRecord;
    }
    return kStatusOk;
}

SheetCsvWriter::SheetCsvWriter(ReplacementFile& out, const Separators& separators)
    : m_out(out), m_separators(separators) {
    // Marks the bytes that WriteCell cannot copy as they are: those the separators change, quotes,
    // which are doubled, and line feeds, which gain a carriage return.
    for (size_t byte = 0; byte < m_special.size(); ++byte) {
        auto original = static_cast<char>(static_cast<uint8_t>(byte));
        char c = ToRegional(original, separators);
        m_special[byte] = c != original || c == kQuote || c == kLineFeed;
    }
}

void SheetCsvWriter::WriteLineEnds(int count) {
    // A count of zero or less writes nothing, so callers may pass a plain difference.
    for (int i = 0; i < count; ++i) {
        m_out.Write("\r\n", 2);
    }
}

void SheetCsvWriter::WriteSeparators(int count) {
    for (int i = 0; i < count; ++i) {
        m_out.WriteByte(static_cast<uint8_t>(m_separators.list));
    }
}

// Moves to the cell's position and writes its quoted text. The position only advances, so cells
// must come in row order, and in column order within a row.
void SheetCsvWriter::WriteCell(int row, int column, std::string_view text) {
    // With a table width set, each line left behind, including rows without cells, is filled up to
    // that width.
    while (m_tableWidth != 0 && row > m_line) {
        EndTableLine();
        ++m_line;
        m_column = 1;
    }
    if (row > m_line) {
        WriteLineEnds(row - m_line);
        m_line = row;
        m_column = 1;
    }
    // Going from column 1 to column 3 takes two separators, which leaves the skipped column as an
    // empty field.
    if (m_column < column) {
        WriteSeparators(column - m_column);
        m_column = column;
    }
    // EndTableLine, EndLastCellLine and WriteAttributeLines rely on this; 0 means that the row has
    // no cell.
    m_lastColumn[static_cast<size_t>(row - 1)] = static_cast<uint8_t>(column);

    m_scratch.clear();
    m_scratch.push_back(kQuote);
    size_t copied = 0;  // text before this position is in m_scratch
    for (size_t i = 0; i < text.size(); ++i) {
        // Ordinary characters are not copied one by one; the whole run goes into m_scratch when a
        // special character or the end of the text is reached.
        if (!m_special[static_cast<uint8_t>(text[i])]) {
            continue;
        }
        m_scratch.append(text.data() + copied, i - copied);
        copied = i + 1;
        char c = ToRegional(text[i], m_separators);
        // Tested after the mapping, so a separator that maps to a quote is doubled as well. The
        // text a"b is written as "a""b".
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

// Record 2 always starts on the same line, however few rows have cells, because the missing lines
// are written empty here.
void SheetCsvWriter::FinishCellLines() {
    if (m_line <= kSheetRows) {
        WriteLineEnds(kRecord2Line - m_line);
        m_line = kRecord2Line;
    }
}

void SheetCsvWriter::EndTableLine() {
    // In a table one column wide, a row without a cell needs no separators and would be a blank
    // line; the quoted empty field keeps it visible as a row.
    if (m_tableWidth == 1 && m_lastColumn[static_cast<size_t>(m_line - 1)] == 0) {
        m_out.Write("\"\"", 2);
    } else {
        // At width 4 with the last cell in column 2, two separators complete the four fields.
        WriteSeparators(m_tableWidth - m_column);
    }
    WriteLineEnds(1);
}

// Ends the line that WriteCell left open. Without any cells nothing is written, so the output
// stays empty.
void SheetCsvWriter::EndLastCellLine() {
    // Every cell written records its column, which is at least 1.
    if (std::any_of(m_lastColumn.begin(), m_lastColumn.end(), [](uint8_t c) { return c != 0; })) {
        if (m_tableWidth != 0) {
            EndTableLine();
        } else {
            WriteLineEnds(1);
        }
    }
}

void SheetCsvWriter::WriteEntries(std::span<const SheetEntry> entries) {
    int column = 1;
    for (const SheetEntry& entry : entries) {
        // Entries must come in rising index order. Indexes 1 and 3 give one number, two separators
        // and the other number; nothing follows the last one.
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

// Writes the attributes as a second grid shaped like the cells. It needs m_lastColumn complete, so
// it must run after the last WriteCell; a lastRow of 0 writes nothing.
void SheetCsvWriter::WriteAttributeLines(const AttributeGrid& attributes, int lastRow) {
    for (int row = 1; row <= lastRow; ++row) {
        int lastColumn = m_lastColumn[static_cast<size_t>(row - 1)];
        m_scratch.clear();
        // Each column is followed by a separator, the last one too. Attributes 5 and 7 in columns
        // 1 and 3 give "=5/0,,=7/0," with a comma as separator; a row without cells is just a line
        // end.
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

ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report, CsvContent content) {
    ConversionReport ownReport;
    // The report is optional. Its counts are raised as cells are read and are not reset here, so
    // after a failure they cover the cells before it.
    ConversionReport& notes = report ? *report : ownReport;
    try {
        InputFile in;
        if (!in.Open(pdbPath)) {
            notes.failureReason = in.openFailure();
            return kStatusPdbCannotOpen;
        }
        // Must come before Create, so that a conversion onto its own input is refused while the
        // input is still untouched.
        if (IdentifyPath(csvPath).SameFileAs(in.Identity())) {
            notes.failureReason = kOutputIsInput;
            return kStatusOutputCannotCreate;
        }
        ReplacementFile out;
        if (!out.Create(csvPath)) {
            notes.failureReason = out.createFailure();
            return kStatusOutputCannotCreate;
        }
        // Positions that never receive an attribute keep kNoAttribute and come out as empty
        // fields.
        AttributeGrid attributes(kNoAttribute);
        SheetDbReader reader(in);
        if (ConvStatus status = reader.ReadHead(); status != kStatusOk) {
            return status;
        }

        // Cells are written as they are read; the rest of the file follows the last one.
        SheetCsvWriter writer(out, separators);
        int lastRow = 0;
        // The width must be set before the first line is written, yet the widest cell may come
        // last; hence this mode keeps all cells in memory and writes them in a second pass.
        if (content == CsvContent::kCellsOnly) {
            // All cells first, for the table's width.
            std::vector<std::pair<SheetDbCell, std::string>> read;
            int width = 0;
            while (reader.HasMoreCells()) {
                SheetDbCell cell;
                if (ConvStatus status = reader.ReadCell(cell); status != kStatusOk) {
                    return status;
                }
                // The text is copied because cell.text refers to the reader's buffer, which the
                // next ReadCell reuses.
                read.emplace_back(cell, std::string(cell.text));
                ++notes.cells;
                notes.rows = std::max(notes.rows, cell.row);
                notes.columns = std::max(notes.columns, cell.column);
                width = std::max(width, cell.column);
            }
            writer.SetTableWidth(width);
            for (const auto& [cell, text] : read) {
                writer.WriteCell(cell.row, cell.column, text);
            }
            writer.EndLastCellLine();
            in.Close();
            out.Commit();
            return kStatusOk;
        }
        while (reader.HasMoreCells()) {
            SheetDbCell cell;
            if (ConvStatus status = reader.ReadCell(cell); status != kStatusOk) {
                return status;
            }
            if (cell.hasAttribute) {
                attributes.at(cell.row, cell.column) = cell.attribute;
            }
            writer.WriteCell(cell.row, cell.column, cell.text);
            // Bounds the attribute lines written at the end.
            lastRow = cell.row;
            ++notes.cells;
            notes.rows = std::max(notes.rows, cell.row);
            notes.columns = std::max(notes.columns, cell.column);
        }
        if (content == CsvContent::kCellsOnly) {
            writer.EndLastCellLine();
            in.Close();
            out.Commit();
            return kStatusOk;
        }
        // The order of these calls is the layout of the file: record 2, the sheet numbers, record
        // 1 and the attributes each continue where the previous call stopped.
        writer.FinishCellLines();
        writer.WriteRecord2Line(reader.record2());
        const uint8_t* sheet = reader.sheetBody().data();
        writer.WriteSheetLine(LoadLittleEndian32(sheet + kSheetFirstOffset),
                              LoadLittleEndian32(sheet + kSheetSecondOffset),
                              LoadLittleEndian32(sheet + kSheetThirdOffset));
        writer.WriteRecord1Line(reader.record1());
        writer.WriteAttributeLines(attributes, lastRow);
        in.Close();
        out.Commit();
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

// Fills info as far as the file can be read and returns the first problem found. If the file
// cannot be opened, info is left as the caller passed it.
ConvStatus InspectSheetDb(const char* path, SheetDbInfo& info) {
    try {
        InputFile in;
        if (!in.Open(path)) {
            return kStatusPdbCannotOpen;
        }
        info = SheetDbInfo{};
        info.fileSize = in.Size();
        SheetDbReader reader(in);
        // A failure does not end the function here: the header fields, the record count and the
        // version are reported for a damaged file too.
        ConvStatus status = reader.ReadHead();

        const std::array<uint8_t, kHeaderSize>& header = reader.header();
        std::string name = HeaderText(header, 0, kNameFieldSize);
        // Without a NUL, find returns npos and substr keeps the whole field.
        info.name = name.substr(0, name.find('\0'));
        info.type = HeaderText(header, kHeaderTypeOffset, 4);
        info.creator = HeaderText(header, kHeaderCreatorOffset, 4);
        info.recordCount = reader.recordCount();
        if (reader.hasVersion()) {
            info.version = reader.version();
        }
        if (status == kStatusBadRecord1 || status == kStatusBadRecord2) {
            info.problemRecord = status == kStatusBadRecord1 ? 1 : 2;
        }
        if (status == kStatusOk) {
            info.headRead = true;
            const uint8_t* sheet = reader.sheetBody().data();
            info.sheetNumbers = {LoadLittleEndian32(sheet + kSheetFirstOffset),
                                 LoadLittleEndian32(sheet + kSheetSecondOffset),
                                 LoadLittleEndian32(sheet + kSheetThirdOffset)};
            for (size_t i = 0; i < kSheetExtraValues; ++i) {
                info.extraValues[i] = LoadLittleEndian32(sheet + kSheetExtraValuesOffset + 4 * i);
            }
            info.record1.assign(reader.record1().begin(), reader.record1().end());
            info.record2.assign(reader.record2().begin(), reader.record2().end());
        }
        while (status == kStatusOk && reader.HasMoreCells()) {
            // Taken before the call because ReadCell advances the record number even when it
            // fails.
            size_t record = reader.nextRecord();
            SheetDbCell cell;
            status = reader.ReadCell(cell);
            if (status != kStatusOk) {
                info.problemRecord = record;
                break;
            }
            ++info.cells;
            info.rows = std::max(info.rows, cell.row);
            info.columns = std::max(info.columns, cell.column);
            if (cell.hasAttribute) {
                // Counts how many cells carry each attribute value.
                ++info.attributes[cell.attribute];
            }
        }
        if (!in.SizeKnown()) {
            // A pipe: its length is what it holds to its end, counted but not kept. Beyond
            // what a record list can reach, the count stops.
            in.MeasureToEnd(0, kMaxCountedSize);
        }
        // Replaces the size noted at the start, which for a pipe was not yet the full length.
        info.fileSize = in.Size();
        info.problem = status;
        return status;
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

}  // namespace tabrel::oracle
