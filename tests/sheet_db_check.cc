/*
 * Checks a written sheet database strictly against a fixed layout, describes how two parsed ones
 * differ, and builds such a file from parsed form. CheckWrittenSheetDb returns an empty string for
 * an accepted file and otherwise names the first departure, in which case its result is only
 * partly filled. The checks run from the header through the record list to the records, as later
 * steps index with offsets that earlier ones have bounded. BuildSheetDb works out counts and
 * offsets itself but does not validate the values it is given.
 */
#include "tests/sheet_db_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "tests/bytes.h"

namespace tabrel::testing {
namespace {

// The layout, spelled out again here on purpose.
constexpr size_t kHeader = 78;
constexpr size_t kNameField = 32;
constexpr size_t kCountAt = 76;
constexpr size_t kEntry = 8;
constexpr size_t kGap = 2;
constexpr size_t kAddress = 2;
constexpr size_t kSheetBody = 52;
constexpr size_t kSheetCellCountAt = 14;
constexpr uint8_t kSheetClearedBit = 0x08;
constexpr size_t kSheetClearedByteAt = 3;
constexpr size_t kEntry1 = 2;
constexpr size_t kEntry2 = 5;
constexpr size_t kMaxEntries = 254;
// Four attribute bytes, eight reserved ones and the two-byte text length make up the 14.
constexpr size_t kCellHeader = 14;
constexpr size_t kCellReservedAt = 4;
constexpr size_t kCellReserved = 8;
constexpr size_t kCellLengthAt = 12;
constexpr int kMaxPosition = 254;
// Comes to 64519, three fixed records and one per possible cell, which still fits the 16-bit
// count.
constexpr size_t kMaxRecords = 3 + 254 * 254;

// Header bytes 32 to 75 as every written file has them.
const unsigned char kHeaderConstants[kCountAt - kNameField] = {
    0x00, 0x08, 0x00, 0x1E, 0x36, 0x1D, 0x54, 0x75, 0x36, 0x1D, 0x54, 0x75, 0, 0,   0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 'D', 'a',
    't',  'a',  'T',  'b',  'R',  'l',  0,    0,    0,    0,    0,    0,    0, 0};
// Sheet-record bytes 0, 1 and 16 to 19.
const unsigned char kSheetVersion[2] = {0x00, 0x1E};
const unsigned char kSheetConstants[4] = {0x00, 0x01, 0x00, 0x01};

// Takes the same 32 bits as signed: FF FF FF FF gives -1.
int32_t Le32(std::string_view bytes, size_t at) {
    return static_cast<int32_t>(ReadLe32(bytes, at));
}

// An empty view passes as well.
bool AllZero(std::string_view bytes) {
    return bytes.find_first_not_of('\0') == std::string_view::npos;
}

std::string At(const char* what, size_t record) {
    return std::string(what) + " (record " + std::to_string(record) + ")";
}

// Appends to entries without clearing them, and returns an empty string for a good table. An empty
// body is a good table without entries.
std::string CheckEntries(std::string_view body, size_t entrySize, size_t record,
                         std::vector<CheckedEntry>& entries) {
    if (body.size() % entrySize != 0 || body.size() > kMaxEntries * entrySize) {
        return At("entry table of a wrong size", record);
    }
    int previous = 0;
    for (size_t at = 0; at < body.size(); at += entrySize) {
        CheckedEntry entry;
        entry.index = static_cast<uint8_t>(body[at]);
        // The short form holds one signed byte, so FF means -1; the long form holds four
        // little-endian bytes.
        entry.value =
            entrySize == kEntry1 ? static_cast<signed char>(body[at + 1]) : Le32(body, at + 1);
        // Each index must exceed the one before, so a repeated index is refused as well as a
        // falling one.
        if (entry.index < 1 || entry.index > kMaxPosition || entry.index <= previous) {
            return At("entry indices not ascending within 1 to 254", record);
        }
        previous = entry.index;
        entries.push_back(entry);
    }
    return {};
}

}  // namespace

std::string CheckWrittenSheetDb(std::string_view bytes, CheckedSheetDb* out) {
    CheckedSheetDb local;
    CheckedSheetDb& db = out != nullptr ? *out : local;
    // Resetting first keeps nothing from an earlier use of the same object, and gives CheckEntries
    // empty vectors to append to.
    db = CheckedSheetDb{};
    if (bytes.size() < kHeader) {
        return "shorter than the header";
    }
    std::string_view nameField = bytes.substr(0, kNameField);
    size_t nul = nameField.find('\0');
    // The NUL has to lie within the field and zeros have to fill the rest, so a name has at most
    // 31 bytes.
    if (nul == std::string_view::npos || !AllZero(nameField.substr(nul))) {
        return "name not NUL-terminated and zero-filled";
    }
    db.name = std::string(nameField.substr(0, nul));
    if (std::memcmp(bytes.data() + kNameField, kHeaderConstants, sizeof kHeaderConstants) != 0) {
        return "header constants differ";
    }
    size_t count = ReadBe(bytes, kCountAt, 2);
    if (count < 3 || count > kMaxRecords) {
        return "record count " + std::to_string(count);
    }
    // With three records the first one starts at 78 + 24 + 2 = 104. The size test that follows
    // covers the whole list and the gap, so the loop below stays inside the file.
    const size_t first = kHeader + kEntry * count + kGap;
    if (bytes.size() < first) {
        return "file ends inside the record list";
    }
    std::vector<size_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = kHeader + kEntry * i;
        offsets.push_back(ReadBe(bytes, entry, 4));
        if (!AllZero(bytes.substr(entry + 4, 4))) {
            return At("record attributes or unique ID not zero", i);
        }
    }
    if (!AllZero(bytes.substr(first - kGap, kGap))) {
        return "gap not zero";
    }
    if (offsets[0] != first) {
        return "first record not right behind the gap";
    }
    // The file's size serves as one more offset, so the last record gets its end the same way as
    // the others.
    offsets.push_back(bytes.size());
    for (size_t i = 0; i < count; ++i) {
        // Each record must have room for its two address bytes and end within the file. The two
        // lambdas below index and subtract without tests of their own and rely on this.
        if (offsets[i + 1] < offsets[i] + kAddress || offsets[i + 1] > bytes.size()) {
            return At("offsets not ascending within the file", i);
        }
    }

    auto address = [&](size_t i) {
        return std::make_pair(static_cast<unsigned char>(bytes[offsets[i]]),
                              static_cast<unsigned char>(bytes[offsets[i] + 1]));
    };
    auto body = [&](size_t i) {
        return bytes.substr(offsets[i] + kAddress, offsets[i + 1] - offsets[i] - kAddress);
    };
    using Address = std::pair<unsigned char, unsigned char>;
    if (address(0) != Address{0, 0} || address(1) != Address{0, 1} || address(2) != Address{1, 0}) {
        return "addresses of records 0 to 2";
    }

    std::string_view sheet = body(0);
    if (sheet.size() != kSheetBody) {
        return "sheet record not 52 bytes";
    }
    // The size test above makes the copy fit. Copying before the remaining checks leaves the bytes
    // in the result even when one of them fails.
    std::memcpy(db.sheetBody.data(), sheet.data(), kSheetBody);
    if (std::memcmp(sheet.data(), kSheetVersion, 2) != 0 ||
        std::memcmp(sheet.data() + 16, kSheetConstants, 4) != 0) {
        return "sheet record version or constants";
    }
    if ((db.sheetBody[kSheetClearedByteAt] & kSheetClearedBit) != 0) {
        return "sheet record bit 0x08 of byte 3 set";
    }
    // The sheet record repeats the number of cells, which has to agree with the header: 10 records
    // mean 7 cells.
    if (ReadBe(sheet, kSheetCellCountAt, 2) != count - 3) {
        return "sheet record cell count";
    }
    if (std::string error = CheckEntries(body(1), kEntry1, 1, db.record1); !error.empty()) {
        return error;
    }
    if (std::string error = CheckEntries(body(2), kEntry2, 2, db.record2); !error.empty()) {
        return error;
    }

    // Row 0, column 0 comes before any valid position, so the first cell needs no special case.
    std::tuple<int, int> previous{0, 0};
    for (size_t i = 3; i < count; ++i) {
        std::string_view cell = body(i);
        CheckedCell checked;
        std::tie(checked.row, checked.column) = address(i);
        if (checked.row < 1 || checked.row > kMaxPosition || checked.column < 1 ||
            checked.column > kMaxPosition) {
            return At("cell address outside 1 to 254", i);
        }
        std::tuple<int, int> position{checked.row, checked.column};
        // Tuples compare the row first, so (2, 1) may follow (1, 254). Equal positions are
        // refused, which rules out two cells at one address.
        if (position <= previous) {
            return At("cells not in ascending row-major order", i);
        }
        previous = position;
        // One byte must follow the header, as even an empty text has its NUL. This also keeps
        // length - 1 below from wrapping.
        if (cell.size() < kCellHeader + 1) {
            return At("cell record too short", i);
        }
        if (!AllZero(cell.substr(kCellReservedAt, kCellReserved))) {
            return At("reserved cell bytes not zero", i);
        }
        size_t length = ReadBe(cell, kCellLengthAt, 2);
        // The length counts the NUL: the text abc is stored with length 4 in a body of 18 bytes.
        if (length != cell.size() - kCellHeader) {
            return At("text length does not span the record", i);
        }
        std::string_view text = cell.substr(kCellHeader);
        // Asking that the first NUL be the last byte catches both a missing end and a NUL inside
        // the text.
        if (text.find('\0') != length - 1) {
            return At("text not ended by its only NUL", i);
        }
        checked.attribute = Le32(cell, 0);
        checked.text = std::string(text.substr(0, length - 1));
        db.cells.push_back(std::move(checked));
    }
    return {};
}

namespace {

// Makes texts readable in messages: a line feed shows as \x0a. The backslash is escaped too, so
// that a literal \x0a in a text cannot be mistaken for one.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

std::string Entries(const std::vector<CheckedEntry>& entries) {
    std::string out;
    for (const CheckedEntry& e : entries) {
        out += " " + std::to_string(e.index) + ":" + std::to_string(e.value);
    }
    return out;
}

}  // namespace

// Returns the first difference as the value in a, a slash and the value in b, or an empty string
// when there is none.
std::string DescribeDifference(const CheckedSheetDb& a, const CheckedSheetDb& b) {
    if (a.name != b.name) {
        return "name " + Printable(a.name) + " / " + Printable(b.name);
    }
    for (size_t i = 0; i < a.sheetBody.size(); ++i) {
        if (a.sheetBody[i] != b.sheetBody[i]) {
            return "sheet record byte " + std::to_string(i) + ": " +
                   std::to_string(a.sheetBody[i]) + " / " + std::to_string(b.sheetBody[i]);
        }
    }
    if (a.record1 != b.record1) {
        return "record 1:" + Entries(a.record1) + " /" + Entries(b.record1);
    }
    if (a.record2 != b.record2) {
        return "record 2:" + Entries(a.record2) + " /" + Entries(b.record2);
    }
    // The cells both have are compared before the counts, so a cell missing in the middle is
    // reported at its place and not merely as a different total.
    for (size_t i = 0; i < std::min(a.cells.size(), b.cells.size()); ++i) {
        const CheckedCell& x = a.cells[i];
        const CheckedCell& y = b.cells[i];
        if (!(x == y)) {
            auto describe = [](const CheckedCell& c) {
                return "(" + std::to_string(c.row) + ", " + std::to_string(c.column) + ") " +
                       std::to_string(c.attribute) + " \"" + Printable(c.text) + "\"";
            };
            return "cell " + std::to_string(i) + ": " + describe(x) + " / " + describe(y);
        }
    }
    if (a.cells.size() != b.cells.size()) {
        return std::to_string(a.cells.size()) + " / " + std::to_string(b.cells.size()) + " cells";
    }
    return {};
}

// Produces the layout that the check above expects. Values are narrowed to their field widths
// without a test, so positions, indices and text lengths have to be in range already.
std::string BuildSheetDb(const CheckedSheetDb& db) {
    // Cutting the name to 31 bytes leaves room for at least one NUL.
    std::string name = db.name.substr(0, kNameField - 1);
    std::string out = name + std::string(kNameField - name.size(), '\0');
    out.append(reinterpret_cast<const char*>(kHeaderConstants), sizeof kHeaderConstants);
    const size_t count = 3 + db.cells.size();
    out += Be16(static_cast<uint32_t>(count));

    std::string sheet(reinterpret_cast<const char*>(db.sheetBody.data()), kSheetBody);
    // The count stored in sheetBody is replaced by the actual one, so a caller may add or remove
    // cells without adjusting it.
    sheet.replace(kSheetCellCountAt, 2, Be16(static_cast<uint32_t>(db.cells.size())));
    // The lengths are given because these strings contain NULs, at which construction from a plain
    // literal would stop.
    std::vector<std::string> records = {std::string("\0\0", 2) + sheet, std::string("\0\1", 2),
                                        std::string("\1\0", 2)};
    for (const CheckedEntry& entry : db.record1) {
        records[1].push_back(static_cast<char>(entry.index));
        // Keeps the low byte, which for values from -128 to 127 reads back unchanged: -1 becomes
        // FF.
        records[1].push_back(static_cast<char>(entry.value & 0xFF));
    }
    for (const CheckedEntry& entry : db.record2) {
        records[2].push_back(static_cast<char>(entry.index));
        records[2] += Le32(static_cast<uint32_t>(entry.value));
    }
    for (const CheckedCell& cell : db.cells) {
        std::string record;
        record.push_back(static_cast<char>(cell.row));
        record.push_back(static_cast<char>(cell.column));
        record += Le32(static_cast<uint32_t>(cell.attribute));
        record.append(kCellReserved, '\0');
        // One more than the text, for the NUL appended below.
        record += Be16(static_cast<uint32_t>(cell.text.size() + 1));
        record += cell.text;
        record.push_back('\0');
        records.push_back(std::move(record));
    }
    // Starts where the first record will land and grows by each record's full size, address
    // included. With empty tables and no cells the offsets are 104, 158 and 160.
    size_t offset = kHeader + kEntry * count + kGap;
    for (const std::string& record : records) {
        out += Be32(static_cast<uint32_t>(offset));
        out.append(4, '\0');
        offset += record.size();
    }
    out.append(kGap, '\0');
    for (const std::string& record : records) {
        out += record;
    }
    return out;
}

}  // namespace tabrel::testing
