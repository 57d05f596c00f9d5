// The sheet database: one Tabrel worksheet as a Palm OS database file of type "Data" and
// creator "TbRl". This file and sheet_db.cc are the one place that knows its byte layout.
//
// File, in this order and without holes (we write format version 30; we read 10 and above):
//
//   offset        size  field
//   0             78    header
//   78            8n    record list, one entry per record, n = record count
//   78 + 8n       2     gap, 00 00
//   80 + 8n             records 0 .. n-1, contiguous, in list order; each is a 2-byte record
//                       address (row, column) followed by its body
//
// Header (numbers big-endian):
//   0   32  name, NUL-terminated, at most 31 characters, rest zero    (ignored when read)
//   32  2   attributes 0x0008 (backup)       34  2  version 30
//   36  4   creation date 0x361D5475         40  4  modification date 0x361D5475
//   44  4   last backup date 0               48  4  modification number 0
//   52  4   application-info offset 0        56  4  sort-info offset 0
//   60  4   type "Data"                      64  4  creator "TbRl"   (both checked exactly)
//   68  4   unique-ID seed 0                 72  4  next record list 0
//   76  2   record count n = 3 + cell records
//
// Record list entry: 0 4 offset of the record from the start of the file (big-endian);
//                    4 1 attributes 0; 5 3 unique ID 0.
// Reading takes the size of record i as offset(i+1) - offset(i), the last one's as file length
// - its offset; the offsets serve for nothing else: the records are read in sequence.
//
// Record addresses: sheet record 00 00, record 1 00 01, record 2 01 00, cell (r, c) r c.
//
// Sheet record body (record 0); "raw" numbers are little-endian, copied byte for byte:
//   version 30+ (52 bytes)           20-29 (20 bytes)      10-19 (18 bytes)
//   0   2  format version (BE)       same as 30+,          0  2  format version (BE)
//   2   4  raw: 2nd number of line   without the eight     2  1  byte A  -> value at 2 is
//          256; bit 0x08 of byte 3   values at 20          3  1  byte B     00 A B 00
//          cleared when written                            4  4  raw -> value at 6
//   6   4  raw: 3rd number of line 256                     8  4  raw -> value at 10
//   10  4  raw: 1st number of line 256                     12 2  cell records
//   14  2  cell records (BE)                               14 2  constant
//   16  2  constant 1 (BE)                                 16 2  constant
//   18  2  constant 1 (BE)
//   20  32 eight raw 32-bit values: numbers 4 to 11 of line 256
//
// Record 1 body: entries of 2 bytes, at most 254: column (1-254), signed value byte.
// Record 2 body: entries of 5 bytes (3 before version 20), at most 254: column (1-254), then a
//                raw 32-bit value (before version 20 a raw 16-bit value, read as signed).
// Cell record body, version 20+:  0 4 attribute (raw); 4 8 reserved zero;
//                                 12 2 text length with its NUL (BE); 14 text, NUL
//                 before version 20: 0 6 ignored; 6 2 text length (BE); 8 text. No attribute.
// Anything in a body after the text is skipped.
//
// Size rules, checked in this order when reading (body = record size - 2):
//   type "Data" and creator "TbRl"                                           else 12
//   every record but the last at least 2 bytes (unsigned difference)         else 14
//   sheet record format version at least 10                                  else 19
//   record 1 body (signed) at most 508 and even                              else 16
//   record 2 body (signed) at most 254 entries and a multiple of the entry   else 17
//   each cell record body (unsigned) greater than its cell header (14 or 8)  else 18
// Beyond these, the reader refuses what its working state cannot hold: fewer than three
// records, or a file that ends inside the record list or records 0 to 2 (14); a cell record
// whose row or column lies outside 1 to 254, whose text is longer than its body or the text
// buffer, or that runs past the end of the file (18).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hot_inline.h"
#include "engine/status.h"
#include "platform/byte_order.h"
#include "platform/file.h"

namespace tabrel {

inline constexpr size_t kHeaderSize = 78;
inline constexpr size_t kNameFieldSize = 32;
inline constexpr size_t kMaxNameLength = kNameFieldSize - 1;
inline constexpr size_t kHeaderTypeOffset = 60;
inline constexpr size_t kHeaderCreatorOffset = 64;
inline constexpr size_t kHeaderRecordCountOffset = 76;
// The header's bytes up to the creator's end, which tell a sheet database from other files.
inline constexpr size_t kHeaderIdentityEnd = kHeaderCreatorOffset + 4;

// True when bytes, the start of a file, hold the type "Data" and the creator "TbRl" at their
// offsets: what the reader checks first (status 12).
inline bool HasSheetDbTypeAndCreator(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    return size >= kHeaderIdentityEnd && std::memcmp(p + kHeaderTypeOffset, "Data", 4) == 0 &&
           std::memcmp(p + kHeaderCreatorOffset, "TbRl", 4) == 0;
}
inline constexpr size_t kRecordEntrySize = 8;
inline constexpr size_t kGapSize = 2;
inline constexpr size_t kRecordAddressSize = 2;
inline constexpr size_t kFixedRecords = 3;  // sheet record, records 1 and 2

inline constexpr size_t kMaxRecords = kFixedRecords + 254 * 254;

inline constexpr uint16_t kWrittenVersion = 30;
inline constexpr uint16_t kOldestVersion = 10;
inline constexpr uint16_t kVersionWithAttributes =
    20;  // 5-byte record-2 entries, 14-byte cell header
inline constexpr uint16_t kVersionWithExtraValues = 30;  // the eight values at offset 20

inline constexpr size_t kSheetBodySize = 52;
inline constexpr size_t kSheetVersionOffset = 0;
inline constexpr size_t kSheetSecondOffset = 2;
inline constexpr size_t kSheetThirdOffset = 6;
inline constexpr size_t kSheetFirstOffset = 10;
inline constexpr size_t kSheetCellCountOffset = 14;
inline constexpr size_t kSheetExtraValuesOffset = 20;
inline constexpr size_t kSheetExtraValues = 8;
inline constexpr size_t kSheetClearedByte = 3;
inline constexpr uint8_t kSheetClearedBit = 0x08;
// Where each number of the sheet record goes, by its position on the sheet line (the order in
// which the CSV form and the workbook's second worksheet give them: first, second, third, then
// the extra values), from 1 to kSheetLineFields.
size_t SheetLineFieldOffset(size_t position);

inline constexpr size_t kMaxEntries = 254;
inline constexpr size_t kRecord1EntrySize = 2;
inline constexpr size_t kRecord2EntrySize = 5;
inline constexpr size_t kRecord2EntrySizeBefore20 = 3;

inline constexpr size_t kCellHeaderSize = 14;
inline constexpr size_t kCellHeaderSizeBefore20 = 8;
inline constexpr size_t kCellTextLengthOffset = 12;
inline constexpr size_t kCellTextBufferSize = 4096;
// The rows and columns that a cell record may give.
inline constexpr int kMinCellPosition = 1;
inline constexpr int kMaxCellPosition = 254;

// The templates every written file starts from.
extern const std::array<uint8_t, kHeaderSize> kHeaderTemplate;
extern const std::array<uint8_t, kSheetBodySize> kSheetBodyTemplate;
extern const std::array<uint8_t, kCellHeaderSize> kCellHeaderTemplate;

// An entry of record 1 or record 2: the field position in its CSV line, and its value.
struct SheetEntry {
    uint8_t index = 0;
    int32_t value = 0;
};

// Appends an entry to a record-1 body (the value's low 8 bits) or a record-2 body.
void AppendRecord1Entry(std::vector<uint8_t>& body, uint8_t index, int32_t value);
void AppendRecord2Entry(std::vector<uint8_t>& body, uint8_t index, int32_t value);

// How a file name's extension is compared: as the conversion names a database ("Budget.PDB"
// stays "Budget.PDB"), or in any case, as the command-line tool names its files.
enum class ExtensionCase { kExact, kAny };
// Returns the part of a target path after its last "\" or "/", less a final ".pdb"
// (compared by extensionCase, not when that is the whole name): the database name before its
// cut.
std::string_view DatabaseFileStem(std::string_view targetPath,
                                  ExtensionCase extensionCase = ExtensionCase::kExact);
// Returns the database name for a target path: its DatabaseFileStem cut to 31 characters.
std::string DatabaseNameFor(std::string_view targetPath);

// Returns the body size of the cell record of a text of length bytes.
inline uint32_t CellBodySize(size_t length) {
    return static_cast<uint32_t>(kCellHeaderSize + length + 1);
}

// The cell records of a file being written, laid out one after the other as the file holds
// them (record address, cell header, text, NUL) while the cells are gathered, so that each text
// is copied once. Their attributes, which a CSV file gives after the cells, stay 0 until
// SetAttributes; WriteSheetDb then writes the records out in one piece.
class SheetDbCellRecords {
public:
    static constexpr size_t kHeadSize = kRecordAddressSize + kCellHeaderSize;
    // How far past a text's end its copy may write.
    static constexpr size_t kTextSlack = 32;

    // Takes room at once for count records whose texts hold textBytes bytes in all (room not
    // yet used costs no memory). More records grow the room.
    void Reserve(size_t count, size_t textBytes);
    // Adds the record of cell (row, column) with a text of length bytes (less than
    // kCellTextBufferSize), which copy(char* destination) puts in place; it may write up to
    // kTextSlack bytes past them.
    template <class Copy>
    TABREL_HOT_INLINE void Add(uint8_t row, uint8_t column, size_t length, Copy copy) {
        if (m_capacity - m_size < kHeadSize + length + 1 + kTextSlack) {
            GrowBytes(std::max(2 * m_capacity, m_size + kHeadSize + length + 1 + kTextSlack));
        }
        if (m_count == m_starts) {
            GrowStarts(std::max<size_t>(2 * m_starts, 64));
        }
        // The store's own state first, then the bytes, after which it would have to be loaded
        // again.
        const size_t start = m_size;
        uint8_t* const record = m_bytes.get() + start;
        m_start[m_count++] = static_cast<uint32_t>(start);
        m_size = start + kHeadSize + length + 1;
        copy(reinterpret_cast<char*>(record + kHeadSize));
        record[kHeadSize + length] = 0;
        record[0] = row;
        record[1] = column;
        std::memset(record + kRecordAddressSize, 0, kCellHeaderSize);
        StoreBigEndian16(record + kRecordAddressSize + kCellTextLengthOffset,
                         static_cast<uint16_t>(length + 1));  // the text length with its NUL
    }
    size_t count() const { return m_count; }
    // Where each record starts, from the first one's start, in order.
    std::span<const uint32_t> starts() const { return std::span(m_start.get(), m_count); }
    // Calls visit(row, column, text) for each record, in order.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (uint32_t start : starts()) {
            const uint8_t* record = m_bytes.get() + start;
            visit(record[0], record[1],
                  std::string_view(reinterpret_cast<const char*>(record + kHeadSize),
                                   TextLength(record)));
        }
    }
    // Sets each record's attribute to attribute(row, column).
    template <class Attribute>
    void SetAttributes(Attribute attribute) {
        for (uint32_t start : starts()) {
            uint8_t* record = m_bytes.get() + start;
            StoreLittleEndian32(record + kRecordAddressSize, attribute(record[0], record[1]));
        }
    }
    std::span<const uint8_t> bytes() const { return std::span(m_bytes.get(), m_size); }

private:
    static size_t TextLength(const uint8_t* record) {
        return size_t{LoadBigEndian16(record + kRecordAddressSize + kCellTextLengthOffset)} - 1;
    }
    // Move the records, or their starts, to room of the given size.
    void GrowBytes(size_t capacity);
    void GrowStarts(size_t starts);

    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::unique_ptr<uint32_t[]> m_start;  // of each record, m_starts at most
    size_t m_count = 0;
    size_t m_starts = 0;
};

// Writes the whole file: the header, the record list, the gap, records 0 to 2 and the cell
// records. Throws FileError.
void WriteSheetDb(ReplacementFile& out, std::string_view name,
                  const std::array<uint8_t, kSheetBodySize>& sheetBody,
                  std::span<const uint8_t> record1Body, std::span<const uint8_t> record2Body,
                  const SheetDbCellRecords& cells);

// One cell as read from the database. text stays valid until the next ReadCell or another read
// of the reader's input (it may lie in the input's buffer).
struct SheetDbCell {
    int row = 0;
    int column = 0;
    bool hasAttribute = false;
    int32_t attribute = 0;
    std::string_view text;
};

// Reads a sheet database in one pass, checking it as it goes.
class SheetDbReader {
public:
    explicit SheetDbReader(InputFile& in) : m_in(in) {}

    // Reads and checks the header, the record list, the sheet record and records 1 and 2.
    // Returns kStatusOk or the status of the first rule broken.
    ConvStatus ReadHead();

    // The header as read (zero where the file ended), the record count it gives, and whether
    // the sheet record's format version has been read.
    const std::array<uint8_t, kHeaderSize>& header() const { return m_header; }
    size_t recordCount() const {
        return LoadBigEndian16(m_header.data() + kHeaderRecordCountOffset);
    }
    bool hasVersion() const { return m_hasVersion; }
    uint16_t version() const { return m_version; }
    // The sheet record body in the version-30 layout, whatever the file's version.
    const std::array<uint8_t, kSheetBodySize>& sheetBody() const { return m_sheetBody; }
    std::span<const SheetEntry> record1() const { return m_record1; }
    std::span<const SheetEntry> record2() const { return m_record2; }

    bool HasMoreCells() const { return m_nextRecord < m_sizes.size(); }
    // The index of the record that ReadCell reads next.
    size_t nextRecord() const { return m_nextRecord; }
    // Reads the next cell record into cell. Returns kStatusOk or kStatusBadCellRecord.
    ConvStatus ReadCell(SheetDbCell& cell);
    // Reads the cell records that remain, as ReadCell would one after the other, handing each
    // cell to visit(const SheetDbCell&); stops at the first that fails and returns its status,
    // else kStatusOk. visit must not read the input: the cell's text may lie in its buffer.
    template <typename Visit>
    ConvStatus ReadCells(Visit visit);

private:
    // Takes the cell head at start (a record's address and cell header of headerSize bytes, of a
    // body of body bytes): the text's length into length and, when it keeps every rule, the
    // rest into cell (all but the text). False when it breaks one (status 18): a row or column
    // outside 1 to 254, or a text longer than the body or the text buffer.
    static bool DecodeCellHead(const uint8_t* start, size_t headerSize, uint32_t body,
                               SheetDbCell& cell, size_t& length);
    // The length of the text at text up to its first NUL, or length when it has none. The
    // eight bytes before text are read too: they must be readable (in a record in the input's
    // buffer they are its address and cell header).
    static size_t TextInRecordLength(const char* text, size_t length);
    // The size of the cell header in the file's version.
    size_t CellHeaderSize() const {
        return m_version >= kVersionWithAttributes ? kCellHeaderSize : kCellHeaderSizeBefore20;
    }
    bool ReadExactly(void* dst, size_t n) { return m_in.Read(dst, n) == n; }
    // Learns the size of the last record when the input's length was not known (a pipe):
    // reads the input to its end, keeping what a record can need. False when the record is
    // longer than a record list can describe.
    bool SizeRecord(size_t record);
    ConvStatus ReadSheetRecord();
    // ReadCell for a record whose start or text is not all in the input's buffer: reads them
    // into the text buffer.
    ConvStatus ReadCellPieces(SheetDbCell& cell, uint32_t body, size_t headerSize);
    ConvStatus ReadEntries(size_t record, size_t entrySize, size_t maxBody, ConvStatus status,
                           std::vector<SheetEntry>& entries);

    InputFile& m_in;
    std::array<uint8_t, kHeaderSize> m_header{};
    bool m_hasVersion = false;
    std::vector<uint32_t> m_sizes;  // whole record sizes, addresses included
    bool m_lastSized = true;        // false until the last record's size is known
    uint32_t m_lastOffset = 0;
    size_t m_nextRecord = 0;
    uint16_t m_version = 0;
    std::array<uint8_t, kSheetBodySize> m_sheetBody{};
    std::vector<SheetEntry> m_record1;
    std::vector<SheetEntry> m_record2;
    std::array<char, kCellTextBufferSize> m_text{};
};

TABREL_HOT_INLINE bool SheetDbReader::DecodeCellHead(const uint8_t* start, size_t headerSize,
                                                     uint32_t body, SheetDbCell& cell,
                                                     size_t& length) {
    const uint8_t* header = start + kRecordAddressSize;
    const int row = start[0];
    const int column = start[1];
    length = LoadBigEndian16(header + headerSize - 2);
    if (row < kMinCellPosition || row > kMaxCellPosition || column < kMinCellPosition ||
        column > kMaxCellPosition || length > body - headerSize || length > kCellTextBufferSize) {
        return false;
    }
    const bool withAttribute = headerSize == kCellHeaderSize;
    cell.row = row;
    cell.column = column;
    cell.hasAttribute = withAttribute;
    cell.attribute = withAttribute ? LoadLittleEndian32<int32_t>(header) : 0;
    return true;
}

inline size_t SheetDbReader::TextInRecordLength(const char* text, size_t length) {
    constexpr size_t kWord = 8;
    static_assert(kRecordAddressSize + kCellHeaderSizeBefore20 >= kWord);
    if constexpr (std::endian::native == std::endian::little) {
        if (length <= 2 * kWord) {
            // Eight bytes at a time: the word's first zero byte is its lowest one whose bit 7
            // survives (w - 0x01..01) & ~w & 0x80..80; a byte above a zero one may survive
            // too, never one below it.
            constexpr uint64_t kLow = 0x0101010101010101;
            constexpr uint64_t kHigh = 0x8080808080808080;
            auto firstZero = [](uint64_t w) {
                uint64_t zeros = (w - kLow) & ~w & kHigh;
                return zeros == 0 ? kWord : static_cast<size_t>(std::countr_zero(zeros)) / 8;
            };
            uint64_t word;
            if (length <= kWord) {
                // The word that ends with the text, the bytes before it shifted out (zeros come
                // in above the text, where they count for nothing).
                std::memcpy(&word, text + length - kWord, kWord);
                word = length == 0 ? 0 : word >> (8 * (kWord - length));
                return std::min(firstZero(word), length);
            }
            std::memcpy(&word, text, kWord);
            if (size_t at = firstZero(word); at < kWord) {
                return at;
            }
            // The word that ends with the text; its bytes before the text's ninth are known to
            // be no zero.
            std::memcpy(&word, text + length - kWord, kWord);
            size_t at = firstZero(word);
            return at == kWord ? length : length - kWord + at;
        }
    }
    const void* nul = length == 0 ? nullptr : std::memchr(text, '\0', length);
    return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

template <typename Visit>
ConvStatus SheetDbReader::ReadCells(Visit visit) {
    const size_t headerSize = CellHeaderSize();
    const uint32_t* sizes = m_sizes.data();
    const size_t records = m_sizes.size();
    SheetDbCell cell;
    while (HasMoreCells()) {
        if (m_lastSized && m_in.SizeKnown()) {
            // The run of usual records that lie whole in the input's buffer, taken from there
            // in place: records that pass every check of ReadCell and hold nothing after their
            // text. The first other record ends the run and goes through ReadCell.
            const uint8_t* p = m_in.buffered();
            const uint8_t* const end = p + m_in.bufferedSize();
            const uint64_t position = m_in.Position();
            uint64_t fileLeft = position <= m_in.Size() ? m_in.Size() - position : 0;
            size_t record = m_nextRecord;
            while (record < records) {
                const uint32_t body = sizes[record] - static_cast<uint32_t>(kRecordAddressSize);
                const uint64_t recordSize = kRecordAddressSize + uint64_t{body};
                if (body <= headerSize || recordSize > fileLeft ||
                    recordSize > static_cast<size_t>(end - p)) {
                    break;
                }
                size_t length;
                if (!DecodeCellHead(p, headerSize, body, cell, length) ||
                    length != body - headerSize) {
                    break;
                }
                const char* text =
                    reinterpret_cast<const char*>(p + kRecordAddressSize + headerSize);
                cell.text = std::string_view(text, TextInRecordLength(text, length));
                p += recordSize;
                fileLeft -= recordSize;
                m_in.Consume(static_cast<size_t>(recordSize));
                m_nextRecord = ++record;
                visit(static_cast<const SheetDbCell&>(cell));
            }
            if (record == records) {
                break;
            }
        }
        if (ConvStatus status = ReadCell(cell); status != kStatusOk) {
            return status;
        }
        visit(static_cast<const SheetDbCell&>(cell));
    }
    return kStatusOk;
}

}  // namespace tabrel
