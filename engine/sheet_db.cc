#include "engine/sheet_db.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byte_order.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr uint8_t kSheetAddress[kRecordAddressSize] = {0, 0};
constexpr uint8_t kRecord1Address[kRecordAddressSize] = {0, 1};
constexpr uint8_t kRecord2Address[kRecordAddressSize] = {1, 0};
constexpr uint8_t kGap[kGapSize] = {0, 0};

// The first record's offset for n records.
uint32_t FirstRecordOffset(size_t n) {
    return static_cast<uint32_t>(kHeaderSize + kRecordEntrySize * n + kGapSize);
}

// The end of a text of length bytes at text: its first NUL, or its length when it has none.
size_t TextEnd(const char* text, size_t length) {
    if (length == 0) {
        return 0;
    }
    const void* nul = std::memchr(text, '\0', length);
    return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

}  // namespace

const std::array<uint8_t, kHeaderSize> kHeaderTemplate = {
    // 0: name, 32 bytes of zero
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0x00, 0x08,                                                  // 32: attributes: backup
    0x00, 0x1E,                                                  // 34: version 30
    0x36, 0x1D, 0x54, 0x75,                                      // 36: creation date
    0x36, 0x1D, 0x54, 0x75,                                      // 40: modification date
    0,    0,    0,    0,                                         // 44: last backup date
    0,    0,    0,    0,                                         // 48: modification number
    0,    0,    0,    0,                                         // 52: application-info offset
    0,    0,    0,    0,                                         // 56: sort-info offset
    'D',  'a',  't',  'a',                                       // 60: type
    'T',  'b',  'R',  'l',                                       // 64: creator
    0,    0,    0,    0,                                         // 68: unique-ID seed
    0,    0,    0,    0,                                         // 72: next record list
    0,    0,                                                     // 76: record count
};

const std::array<uint8_t, kSheetBodySize> kSheetBodyTemplate = {
    0x00, 0x1E,              // 0: format version 30
    0x00, 0x00, 0x00, 0x06,  // 2: second number of the sheet line
    0x00, 0x2B, 0x00, 0x0C,  // 6: third number
    0x00, 0x00, 0x00, 0x00,  // 10: first number
    0x00, 0x00,              // 14: cell records
    0x00, 0x01,              // 16: constant
    0x00, 0x01,              // 18: constant
    // 20: eight values
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

const std::array<uint8_t, kCellHeaderSize> kCellHeaderTemplate = {
    0, 0, 0, 0,              // 0: attribute
    0, 0, 0, 0, 0, 0, 0, 0,  // 4: reserved
    0, 0,                    // 12: text length
};

void AppendRecord1Entry(std::vector<uint8_t>& body, uint8_t index, int32_t value) {
    body.push_back(index);
    body.push_back(static_cast<uint8_t>(value & 0xFF));
}

void AppendRecord2Entry(std::vector<uint8_t>& body, uint8_t index, int32_t value) {
    uint8_t entry[kRecord2EntrySize];
    entry[0] = index;
    StoreLittleEndian32(entry + 1, value);
    body.insert(body.end(), entry, entry + kRecord2EntrySize);
}

std::string_view DatabaseFileStem(std::string_view targetPath, ExtensionCase extensionCase) {
    size_t slash = targetPath.find_last_of("\\/");
    std::string_view name =
        slash == std::string_view::npos ? targetPath : targetPath.substr(slash + 1);
    constexpr std::string_view kExtension = ".pdb";
    if (name.size() > kExtension.size()) {
        std::string_view end = name.substr(name.size() - kExtension.size());
        if (extensionCase == ExtensionCase::kExact ? end == kExtension
                                                   : EqualsIgnoringAsciiCase(end, kExtension)) {
            name.remove_suffix(kExtension.size());
        }
    }
    return name;
}

std::string DatabaseNameFor(std::string_view targetPath) {
    return std::string(DatabaseFileStem(targetPath).substr(0, kMaxNameLength));
}

void SheetDbCellRecords::Reserve(size_t count, size_t textBytes) {
    if (const size_t size = count * (kHeadSize + 1) + textBytes + kTextSlack; size > m_capacity) {
        GrowBytes(size);
    }
    if (count > m_starts) {
        GrowStarts(count);
    }
}

void SheetDbCellRecords::GrowBytes(size_t capacity) {
    auto bytes = std::unique_ptr<uint8_t[]>(new uint8_t[capacity]);
    std::copy(m_bytes.get(), m_bytes.get() + m_size, bytes.get());
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

void SheetDbCellRecords::GrowStarts(size_t starts) {
    auto start = std::unique_ptr<uint32_t[]>(new uint32_t[starts]);
    std::copy(m_start.get(), m_start.get() + m_count, start.get());
    m_start = std::move(start);
    m_starts = starts;
}

void WriteSheetDb(ReplacementFile& out, std::string_view name,
                  const std::array<uint8_t, kSheetBodySize>& sheetBody,
                  std::span<const uint8_t> record1Body, std::span<const uint8_t> record2Body,
                  const SheetDbCellRecords& cells) {
    const size_t records = kFixedRecords + cells.count();
    std::array<uint8_t, kHeaderSize> header = kHeaderTemplate;
    std::memcpy(header.data(), name.data(), std::min(name.size(), kMaxNameLength));
    StoreBigEndian16(header.data() + kHeaderRecordCountOffset, static_cast<uint16_t>(records));
    out.Write(header.data(), header.size());

    // The record list, laid out a batch of entries at a time.
    constexpr size_t kEntriesPerBatch = 512;
    uint8_t batch[kEntriesPerBatch * kRecordEntrySize];
    size_t filled = 0;
    uint32_t offset = FirstRecordOffset(records);
    auto addEntry = [&](uint32_t recordOffset) {
        uint8_t* entry = batch + filled;
        std::memset(entry, 0, kRecordEntrySize);
        StoreBigEndian32(entry, recordOffset);
        filled += kRecordEntrySize;
        if (filled == sizeof batch) {
            out.Write(batch, filled);
            filled = 0;
        }
    };
    for (size_t bodySize : {sheetBody.size(), record1Body.size(), record2Body.size()}) {
        addEntry(offset);
        offset += static_cast<uint32_t>(kRecordAddressSize + bodySize);
    }
    // The cell records follow, as they lie in cells.
    for (uint32_t start : cells.starts()) {
        addEntry(offset + start);
    }
    out.Write(batch, filled);
    out.Write(kGap, sizeof kGap);

    out.Write(kSheetAddress, sizeof kSheetAddress);
    out.Write(sheetBody.data(), sheetBody.size());
    out.Write(kRecord1Address, sizeof kRecord1Address);
    out.Write(record1Body.data(), record1Body.size());
    out.Write(kRecord2Address, sizeof kRecord2Address);
    out.Write(record2Body.data(), record2Body.size());
    out.Write(cells.bytes().data(), cells.bytes().size());
}

ConvStatus SheetDbReader::ReadHead() {
    std::array<uint8_t, kHeaderSize>& header = m_header;
    bool complete = ReadExactly(header.data(), header.size());
    if (!HasSheetDbTypeAndCreator(header.data(), header.size())) {
        return kStatusNotTbRl;
    }
    if (!complete) {
        return kStatusBadRecordList;
    }
    size_t count = LoadBigEndian16(header.data() + kHeaderRecordCountOffset);
    try {
        m_sizes.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
    if (count < kFixedRecords) {
        return kStatusBadRecordList;
    }

    // The record list, taken from the file a batch of entries at a time.
    constexpr size_t kEntriesPerBatch = 512;
    uint8_t batch[kEntriesPerBatch * kRecordEntrySize];
    uint32_t previous = 0;
    for (size_t i = 0; i < count;) {
        size_t wanted = std::min(count - i, kEntriesPerBatch) * kRecordEntrySize;
        size_t got = m_in.Read(batch, wanted);
        for (size_t at = 0; at + kRecordEntrySize <= got; at += kRecordEntrySize, ++i) {
            uint32_t offset = LoadBigEndian32(batch + at);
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
    m_lastSized = m_in.SizeKnown();
    if (m_lastSized) {
        m_sizes[count - 1] = static_cast<uint32_t>(m_in.Size() - previous);
    }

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

bool SheetDbReader::SizeRecord(size_t record) {
    if (m_lastSized || record + 1 != m_sizes.size()) {
        return true;
    }
    // What a record can need read: record 2's entries, or a cell's header and text.
    constexpr size_t kKeep = kRecordAddressSize + std::max(kMaxEntries * kRecord2EntrySize,
                                                           kCellHeaderSize + kCellTextBufferSize);
    if (!m_in.MeasureToEnd(kKeep, uint64_t{m_lastOffset} + UINT32_MAX)) {
        return false;
    }
    m_sizes[record] = static_cast<uint32_t>(m_in.Size() - m_lastOffset);
    m_lastSized = true;
    return true;
}

ConvStatus SheetDbReader::ReadSheetRecord() {
    uint8_t start[kGapSize + kRecordAddressSize + 2];
    if (!ReadExactly(start, sizeof start)) {
        return kStatusBadRecordList;
    }
    m_version = LoadBigEndian16(start + kGapSize + kRecordAddressSize);
    m_hasVersion = true;
    if (m_version < kOldestVersion) {
        return kStatusObsolete;
    }
    m_sheetBody.fill(0);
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
        body[kSheetSecondOffset] = 0;
        body[kSheetSecondOffset + 1] = ab[0];
        body[kSheetSecondOffset + 2] = ab[1];
        body[kSheetSecondOffset + 3] = 0;
    }
    return complete ? kStatusOk : kStatusBadRecordList;
}

ConvStatus SheetDbReader::ReadEntries(size_t record, size_t entrySize, size_t maxBody,
                                      ConvStatus status, std::vector<SheetEntry>& entries) {
    if (!SizeRecord(record)) {
        return status;
    }
    auto body = static_cast<int32_t>(m_sizes[record] - kRecordAddressSize);
    if (body > static_cast<int32_t>(maxBody) || body % static_cast<int32_t>(entrySize) != 0) {
        return status;
    }
    uint8_t address[kRecordAddressSize];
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
        if (entrySize == kRecord1EntrySize) {
            entry.value = static_cast<int8_t>(bytes[at + 1]);
        } else if (entrySize == kRecord2EntrySize) {
            entry.value = LoadLittleEndian32<int32_t>(&bytes[at + 1]);
        } else {
            entry.value = static_cast<int16_t>(LoadLittleEndian16(&bytes[at + 1]));
        }
        entries.push_back(entry);
    }
    return kStatusOk;
}

ConvStatus SheetDbReader::ReadCell(SheetDbCell& cell) {
    if (!m_lastSized && !SizeRecord(m_nextRecord)) {
        ++m_nextRecord;
        return kStatusBadCellRecord;
    }
    uint32_t body = m_sizes[m_nextRecord++] - static_cast<uint32_t>(kRecordAddressSize);
    const size_t headerSize = CellHeaderSize();
    if (body <= headerSize) {
        return kStatusBadCellRecord;
    }
    // A record that the rest of the file cannot hold is refused before it is read; where the
    // length is not known yet, the reads below find the same.
    uint64_t remaining = m_in.Size() - std::min(m_in.Size(), m_in.Position());
    if (m_in.SizeKnown() && kRecordAddressSize + static_cast<uint64_t>(body) > remaining) {
        return kStatusBadCellRecord;
    }
    // As a rule the address, the cell header and the text lie in the input's buffer and are
    // taken from there in place; a record that straddles the buffer's end is read piece by
    // piece into the text buffer instead. Both take the same bytes and make the same checks.
    const size_t startSize = kRecordAddressSize + headerSize;
    const uint8_t* start = m_in.buffered();
    const size_t buffered = m_in.bufferedSize();
    if (buffered < startSize) {
        return ReadCellPieces(cell, body, headerSize);
    }
    size_t length;
    if (!DecodeCellHead(start, headerSize, body, cell, length)) {
        m_in.Consume(startSize);
        return kStatusBadCellRecord;
    }
    if (buffered - startSize < length) {
        return ReadCellPieces(cell, body, headerSize);
    }
    const char* text = reinterpret_cast<const char*>(start + startSize);
    size_t end = TextEnd(text, length);
    uint64_t rest = body - headerSize - length;
    if (rest > buffered - startSize - length) {
        // Skipping the rest reads the input on, over the text in its buffer: the text is kept
        // in the text buffer instead.
        std::memcpy(m_text.data(), text, end);
        text = m_text.data();
    }
    cell.text = std::string_view(text, end);
    m_in.Consume(startSize + length);
    if (rest > 0 && m_in.Skip(rest) != rest) {
        return kStatusBadCellRecord;
    }
    return kStatusOk;
}

ConvStatus SheetDbReader::ReadCellPieces(SheetDbCell& cell, uint32_t body, size_t headerSize) {
    uint8_t start[kRecordAddressSize + kCellHeaderSize];
    if (!ReadExactly(start, kRecordAddressSize + headerSize)) {
        return kStatusBadCellRecord;
    }
    size_t length;
    if (!DecodeCellHead(start, headerSize, body, cell, length) ||
        !ReadExactly(m_text.data(), length)) {
        return kStatusBadCellRecord;
    }
    cell.text = std::string_view(m_text.data(), TextEnd(m_text.data(), length));
    uint64_t rest = body - headerSize - length;
    if (rest > 0 && m_in.Skip(rest) != rest) {
        return kStatusBadCellRecord;
    }
    return kStatusOk;
}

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

}  // namespace tabrel
