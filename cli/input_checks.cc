#include "cli/input_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/conversion_messages.h"
#include "cli/separator_choice.h"
#include "cli/text_encoding.h"
#include "engine/open_document.h"
#include "engine/sheet_db.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
// The longest UTF-8 sequence.
constexpr size_t kMaxSequence = 4;

// The line of the byte at offset in the file at path, lines counted as a text editor does.
int LineAt(const std::string& path, uint64_t offset) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return 0;
    }
    int line = 1;
    bool afterCr = false;
    for (uint64_t i = 0; i < offset; ++i) {
        uint8_t byte = 0;
        if (!in.ReadByte(byte)) {
            break;
        }
        if (byte == '\r' || (byte == '\n' && !afterCr)) {
            ++line;
        }
        afterCr = byte == '\r';
    }
    return line;
}

// The list separators that the check tries besides the one in use, in order of preference.
constexpr std::array<char, 4> kOtherSeparators = {';', '\t', ',', '|'};

// Cuts the lines of bytes under separator as the conversion reads them, handing each field to
// field(text) (a quoted field's text without its quotation marks, doubled ones as they stand) and
// each line that holds anything to line(number, fields, clean). Stops after the cell lines, or at
// the end of bytes; a line cut by that end is handed on only when bytes are the whole file or when
// it is the first line.
template <class Field, class Line>
void CutLines(std::string_view bytes, bool whole, char separator, Field&& field, Line&& line) {
    using namespace csv_form;
    // The bytes that end an unquoted field or are out of place in it.
    std::array<bool, 256> stops{};
    for (char c : {separator, kQuote, kCarriageReturn, kLineFeed}) {
        stops[static_cast<uint8_t>(c)] = true;
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (int number = 1; number <= kSheetRows && p != end; ++number) {
        const char* const lineStart = p;
        int fields = 1;
        bool clean = true;
        bool ended = false;        // by a line end rather than by the end of bytes
        const char* lastByte = p;  // the line's bytes end here, before its line end
        for (;;) {
            bool afterQuote = false;
            if (*p == kQuote) {
                const char* text = p + 1;
                p = text;
                for (;;) {
                    p = static_cast<const char*>(
                        std::memchr(p, kQuote, static_cast<size_t>(end - p)));
                    if (p == nullptr) {
                        // Open to the end: an unmatched quotation mark, unless the bytes were
                        // cut there.
                        p = end;
                        clean = clean && !whole;
                        field(std::string_view(text, static_cast<size_t>(p - text)));
                        break;
                    }
                    if (p + 1 != end && p[1] == kQuote) {
                        p += 2;
                        continue;
                    }
                    field(std::string_view(text, static_cast<size_t>(p - text)));
                    ++p;
                    afterQuote = true;
                    break;
                }
            } else {
                const char* text = p;
                while (p != end && !stops[static_cast<uint8_t>(*p)]) {
                    ++p;
                }
                while (p != end && *p == kQuote) {
                    clean = false;
                    for (++p; p != end && !stops[static_cast<uint8_t>(*p)]; ++p) {
                    }
                }
                field(std::string_view(text, static_cast<size_t>(p - text)));
            }
            lastByte = p;
            if (p == end) {
                break;
            }
            if (*p == kCarriageReturn || *p == kLineFeed) {
                p += (*p == kCarriageReturn && p + 1 != end && p[1] == kLineFeed) ? 2 : 1;
                ended = true;
                break;
            }
            // The separator, or any character after a closing quotation mark, which the
            // conversion takes as the separator.
            clean = clean && (!afterQuote || *p == separator);
            ++p;
            ++fields;
            if (p == end) {
                lastByte = p;
                break;
            }
        }
        if (lastByte != lineStart && (ended || whole || number == 1)) {
            line(number, fields, clean);
        }
    }
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for a number as a spreadsheet writes it with a decimal symbol: an optional minus sign,
// digits, the symbol, digits. Sets symbol to it.
bool IsDecimalNumber(std::string_view text, char& symbol) {
    size_t i = text.starts_with('-') ? 1 : 0;
    const size_t intStart = i;
    while (i < text.size() && IsAsciiDigit(text[i])) {
        ++i;
    }
    if (i == intStart || i + 1 >= text.size() || (text[i] != ',' && text[i] != '.')) {
        return false;
    }
    symbol = text[i];
    for (++i; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Sets guess.decimal and guess.number from the fields of the cell lines under its separator.
void FindDecimalSymbol(std::string_view bytes, bool whole, SeparatorGuess& guess) {
    constexpr size_t kNumberShown = 20;
    size_t comma = 0;
    size_t point = 0;
    std::string firstComma;
    std::string firstPoint;
    CutLines(
        bytes, whole, guess.separator,
        [&](std::string_view text) {
            char symbol = '\0';
            if (IsDecimalNumber(text, symbol)) {
                std::string& first = symbol == ',' ? firstComma : firstPoint;
                if (first.empty()) {
                    first.assign(text.substr(0, kNumberShown));
                }
                ++(symbol == ',' ? comma : point);
            }
        },
        [](int, int, bool) {});
    if (comma != 0 || point != 0) {
        guess.decimal = comma >= point ? ',' : '.';
        guess.number = comma >= point ? firstComma : firstPoint;
    }
}

}  // namespace

std::optional<std::string> NotCsvText(std::string_view start, const std::string& toCsvCommand) {
    start = start.substr(0, kTextCheckBytes);
    const std::string save =
        ": save it as CSV in UTF-8 or Windows-1252 (for UTF-8 convert with --utf8)";
    if (HasSheetDbTypeAndCreator(start.data(), start.size())) {
        return "this is a sheet database, not a CSV file: convert it with to-csv (" + toCsvCommand +
               ")";
    }
    struct Mark {
        std::string_view bytes;
        const char* name;
    };
    // UTF-32 little-endian first: its mark begins with UTF-16's.
    static constexpr Mark kMarks[] = {{std::string_view("\xFF\xFE\0\0", 4), "UTF-32"},
                                      {std::string_view("\0\0\xFE\xFF", 4), "UTF-32"},
                                      {"\xFF\xFE", "UTF-16"},
                                      {"\xFE\xFF", "UTF-16"}};
    for (const Mark& mark : kMarks) {
        if (start.starts_with(mark.bytes)) {
            return std::string("the file is ") + mark.name +
                   " text (it starts with the byte order mark of " + mark.name +
                   "), which the conversion does not read" + save;
        }
    }
    // NUL bytes by their place in a pair: [0] the first byte, [1] the second.
    const size_t pairs = start.size() / 2;
    if (pairs < 2) {
        return std::nullopt;
    }
    size_t nuls[2] = {0, 0};
    for (size_t i = 0; i < 2 * pairs; ++i) {
        nuls[i % 2] += start[i] == '\0';
    }
    auto most = [pairs](size_t n) { return 2 * n > pairs; };
    auto few = [pairs](size_t n) { return 4 * n < pairs; };
    const std::string read = " of the first " + std::to_string(2 * pairs) + " bytes";
    if (most(nuls[0]) && most(nuls[1])) {
        return std::to_string(nuls[0] + nuls[1]) + read +
               " are NUL bytes: this is no CSV text (UTF-32, or no text at all)" + save;
    }
    for (size_t place = 0; place < 2; ++place) {
        if (most(nuls[place]) && few(nuls[1 - place])) {
            return std::string("the file looks like UTF-16 text (") +
                   (place == 1 ? "little" : "big") +
                   "-endian, without a byte order mark: " + std::to_string(nuls[place]) +
                   " of the " + std::to_string(pairs) + " byte pairs" + read + " have a NUL byte " +
                   (place == 1 ? "second" : "first") + "), which the conversion does not read" +
                   save;
        }
    }
    return std::nullopt;
}

std::optional<std::string> NotCsvTextFile(const std::string& path,
                                          const std::string& toCsvCommand) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return std::nullopt;
    }
    char start[kTextCheckBytes];
    return NotCsvText(std::string_view(start, in.Read(start, sizeof start)), toCsvCommand);
}

bool StartsWithUtf8ByteOrderMark(const std::string& path) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return false;
    }
    char start[kUtf8ByteOrderMark.size()];
    return in.Read(start, sizeof start) == sizeof start &&
           std::string_view(start, sizeof start) == kUtf8ByteOrderMark;
}

bool StartsAsWorkbook(std::string_view start) {
    return start.starts_with(kZipSignature);
}

namespace {

// The local file header that starts a zip archive's first entry (all numbers little-endian;
// engine/open_document.h tables it whole, for the media type of an OpenDocument file):
//   offset  size  field
//        0     4  signature "PK" 03 04 (kZipSignature)
//       26     2  file name length n
//       30     n  file name
constexpr size_t kZipNameLengthOffset = 26;
constexpr size_t kZipNameOffset = 30;

const uint8_t* BytesAt(std::string_view bytes, size_t at) {
    return reinterpret_cast<const uint8_t*>(bytes.data() + at);
}

// What a zip archive is, by its name and its first entry: nothing for a workbook's, an
// OpenDocument spreadsheet's, or one that the bytes read do not hold whole.
std::optional<ForeignFile> ForeignArchive(std::string_view start, std::string_view name) {
    const std::string unpack = "unpack it, and convert the sheet file it holds";
    if (EndsWithIgnoringAsciiCase(name, ".numbers")) {
        return ForeignFile{"an Apple Numbers document",
                           "export it from Numbers as CSV or as Excel (.xlsx), and convert that"};
    }
    if (start.size() < kZipNameOffset) {
        return std::nullopt;
    }
    const size_t nameLength = LoadLittleEndian16(BytesAt(start, kZipNameLengthOffset));
    if (nameLength == 0 || kZipNameOffset + nameLength > start.size()) {
        return std::nullopt;
    }
    const std::string_view entry = start.substr(kZipNameOffset, nameLength);
    for (std::string_view part :
         {"[Content_Types].xml", "_rels/", "docProps/", "xl/", "customXml/"}) {
        if (entry.starts_with(part)) {
            return std::nullopt;
        }
    }
    if (entry == kOpenDocumentMediaTypeEntry) {
        const std::optional<std::string_view> type = OpenDocumentMediaType(start);
        const std::optional<OpenDocumentKind> kind =
            type ? DescribeOpenDocument(*type) : std::nullopt;
        if (!kind || kind->spreadsheet) {
            return std::nullopt;
        }
        return ForeignFile{kind->description + ", not a spreadsheet",
                           "save its table as CSV, and convert that"};
    }
    std::string shown;  // printable ASCII as it is, any other byte as \xNN
    for (char c : entry) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += {'\\', 'x', kUpperHexDigits[byte >> 4], kUpperHexDigits[byte & 0xF]};
        }
    }
    return ForeignFile{"a zip archive that holds no workbook (its first file is " + shown + ")",
                       unpack};
}

}  // namespace

std::optional<ForeignFile> RecognizeForeignFile(std::string_view start, std::string_view name) {
    struct Signature {
        std::string_view bytes;
        const char* what;
        const char* fix;
    };
    static constexpr const char* kCompressed = "decompress it, and convert the file it holds";
    static constexpr const char* kImage = "a sheet file holds text; an image has none to convert";
    static constexpr Signature kSignatures[] = {
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", nullptr, nullptr},  // the Office compound file
        {"\x1F\x8B", "a gzip file", kCompressed},
        {std::string_view("\xFD"
                          "7zXZ\0",
                          6),
         "an xz file", kCompressed},
        {"7z\xBC\xAF\x27\x1C", "a 7-Zip archive", kCompressed},
        {"\x28\xB5\x2F\xFD", "a zstd file", kCompressed},
        {"%PDF-", "a PDF document",
         "a PDF document holds no table to read: convert the spreadsheet it was made from"},
        {"\x89PNG\r\n\x1A\n", "a PNG image", kImage},
        {"\xFF\xD8\xFF", "a JPEG image", kImage},
        {"GIF87a", "a GIF image", kImage},
        {"GIF89a", "a GIF image", kImage},
        {std::string_view("II*\0", 4), "a TIFF image", kImage},
        {std::string_view("MM\0*", 4), "a TIFF image", kImage},
    };
    for (const Signature& signature : kSignatures) {
        if (!start.starts_with(signature.bytes)) {
            continue;
        }
        if (signature.what != nullptr) {
            return ForeignFile{signature.what, signature.fix};
        }
        const std::string save =
            "save it from its program as a workbook (.xlsx) or as CSV, and "
            "convert that";
        if (EndsWithIgnoringAsciiCase(name, ".doc")) {
            return ForeignFile{"a Word 97-2003 document (.doc, an Office compound file)", save};
        }
        return ForeignFile{
            "an Excel 97-2003 workbook (.xls) or another Office 97-2003 file (an Office compound "
            "file)",
            save};
    }
    if (start.size() >= 10 && start.starts_with("BZh") && start[3] >= '1' && start[3] <= '9' &&
        start.substr(4, 6) == "\x31\x41\x59\x26\x53\x59") {
        return ForeignFile{"a bzip2 file", kCompressed};
    }
    if (start.size() >= 12 && start.starts_with("RIFF") && start.substr(8, 4) == "WEBP") {
        return ForeignFile{"a WebP image", kImage};
    }
    // BMP: "BM", the file's size, then four reserved bytes that are NUL.
    if (start.size() >= 10 && start.starts_with("BM") &&
        start.substr(6, 4) == std::string_view("\0\0\0\0", 4)) {
        return ForeignFile{"a BMP image", kImage};
    }
    if (StartsAsWorkbook(start)) {
        return ForeignArchive(start, name);
    }
    // A flat OpenDocument file: XML whose root is office:document (an .ods's parts in one file).
    std::string_view xml = start;
    if (xml.starts_with(kUtf8ByteOrderMark)) {
        xml.remove_prefix(kUtf8ByteOrderMark.size());
    }
    if (xml.starts_with("<?xml") && xml.find("<office:document ") != std::string_view::npos) {
        return ForeignFile{"a flat OpenDocument file (.fods, XML outside a zip archive)",
                           "save it as an OpenDocument spreadsheet (.ods) or a workbook (.xlsx), "
                           "and convert that"};
    }
    return std::nullopt;
}

std::optional<ForeignFile> RecognizeForeignFileAt(const std::string& path, std::string_view name) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return std::nullopt;
    }
    char start[kTextCheckBytes];
    return RecognizeForeignFile(std::string_view(start, in.Read(start, sizeof start)), name);
}

bool IsWorkbookFile(const std::string& path) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return false;
    }
    char start[kZipSignature.size()];
    return StartsAsWorkbook(std::string_view(start, in.Read(start, sizeof start)));
}

bool StartsAsOpenDocumentSpreadsheet(std::string_view start) {
    const std::optional<std::string_view> type = OpenDocumentMediaType(start);
    const std::optional<OpenDocumentKind> kind = type ? DescribeOpenDocument(*type) : std::nullopt;
    return kind && kind->spreadsheet;
}

std::optional<std::string> NotADatabaseHint(const std::string& path) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return std::nullopt;
    }
    char start[kTextCheckBytes];
    const size_t got = in.Read(start, sizeof start);
    const std::string_view bytes(start, got);
    if (got == 0) {
        return "an empty file";
    }
    if (auto foreign = RecognizeForeignFile(bytes, path)) {
        return "this is " + foreign->what + ": " + foreign->fix;
    }
    if (StartsAsWorkbook(bytes)) {
        return std::string("this looks like a workbook (") +
               (StartsAsOpenDocumentSpreadsheet(bytes) ? ".ods" : ".xlsx") +
               "): convert it with to-pdb";
    }
    // A database header holds NUL bytes (the name's end, its attributes and dates); text holds
    // none.
    if (bytes.substr(0, kHeaderSize).find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return "this looks like a CSV file: convert it with to-pdb";
}

Utf8Scan ScanUtf8(const std::string& path) {
    Utf8Scan scan;
    InputFile in;
    if (!in.Open(path.c_str())) {
        return scan;
    }
    // A sequence cut by the end of a chunk is moved to the buffer's start and completed by the
    // next read.
    std::vector<uint8_t> buffer(kMaxSequence + kChunkSize);
    size_t carried = 0;
    uint64_t bufferStart = 0;  // the offset in the file of the buffer's first byte
    uint64_t firstNonAscii = 0;
    for (;;) {
        // Straight from the system into the buffer, as much as one read gives.
        size_t got = 0;
        for (size_t more = 1; got < kChunkSize && more != 0; got += more) {
            more = in.ReadAvailable(buffer.data() + carried + got, kChunkSize - got);
        }
        const bool last = got < kChunkSize;
        const uint8_t* p = buffer.data();
        const uint8_t* end = p + carried + got;
        carried = 0;
        while (p != end) {
            // ASCII bytes 32 and then 8 at a time where they come in runs.
            constexpr uint64_t kHighBits = 0x8080808080808080u;
            uint64_t words[4];
            while (end - p >= 32 &&
                   (std::memcpy(words, p, 32),
                    ((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0)) {
                p += 32;
            }
            uint64_t word = 0;
            while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHighBits) == 0)) {
                p += 8;
            }
            if (p == end) {
                break;
            }
            if (*p < 0x80) {
                ++p;
                continue;
            }
            if (scan.kind == Utf8Scan::Kind::kAscii) {
                scan.kind = Utf8Scan::Kind::kUtf8;
                firstNonAscii = bufferStart + static_cast<uint64_t>(p - buffer.data());
            }
            size_t length = Utf8SequenceLength(*p);
            if (length == 0 || (last && static_cast<size_t>(end - p) < length)) {
                scan.kind = Utf8Scan::Kind::kNotUtf8;
                return scan;
            }
            if (static_cast<size_t>(end - p) < length) {
                carried = static_cast<size_t>(end - p);
                break;
            }
            if (uint32_t codePoint = 0; !DecodeUtf8(
                    std::string_view(reinterpret_cast<const char*>(p), length), 0, codePoint)) {
                scan.kind = Utf8Scan::Kind::kNotUtf8;
                return scan;
            }
            p += length;
        }
        if (last) {
            break;
        }
        bufferStart += static_cast<uint64_t>(end - buffer.data()) - carried;
        std::memmove(buffer.data(), end - carried, carried);
    }
    if (scan.kind == Utf8Scan::Kind::kUtf8) {
        // Lines are counted only for the warning, so that the scan itself stays a fast pass.
        scan.firstNonAsciiLine = LineAt(path, firstNonAscii);
    }
    return scan;
}

SeparatorCut CutCellLines(std::string_view bytes, bool whole, char separator) {
    SeparatorCut cut;
    cut.separator = separator;
    // The clean lines by their number of fields; the rare line of more fields than a sheet
    // has columns counts with those of kSheetColumns + 1.
    std::array<int, kSheetColumns + 2> lines{};
    CutLines(
        bytes, whole, separator, [](std::string_view) {},
        [&](int number, int fields, bool clean) {
            ++cut.lines;
            cut.lastLine = number;
            cut.oneFieldLines += fields == 1;
            if (clean) {
                ++lines[static_cast<size_t>(std::min(fields, kSheetColumns + 1))];
            }
        });
    for (int fields = 2; fields <= kSheetColumns + 1; ++fields) {
        if (lines[static_cast<size_t>(fields)] != 0 &&
            lines[static_cast<size_t>(fields)] >= cut.evenLines) {
            cut.evenLines = lines[static_cast<size_t>(fields)];
            cut.fields = fields;
        }
    }
    return cut;
}

std::optional<SeparatorGuess> GuessListSeparator(const std::string& path, const Separators& inUse) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return std::nullopt;
    }
    // One byte more than the check reads tells whether the file goes on after them.
    const size_t room = kSeparatorCheckBytes + 1;
    // Not value-initialised: the read fills what is looked at.
    std::unique_ptr<char[]> start(new char[room]);
    const size_t got = in.Read(start.get(), room);
    const bool whole = got < room;
    const std::string_view bytes(start.get(), std::min(got, kSeparatorCheckBytes));

    // A separator that the bytes do not hold cuts no line (evenness 0), and the separator in
    // use matters only once another is even: most files cost a search for each character.
    std::optional<SeparatorCut> used;
    std::optional<SeparatorCut> best;
    for (char separator : kOtherSeparators) {
        if (separator == inUse.list || bytes.find(separator) == std::string_view::npos) {
            continue;
        }
        SeparatorCut cut = CutCellLines(bytes, whole, separator);
        if (cut.evenness() < kEvenShare || (best && cut.evenness() <= best->evenness())) {
            continue;
        }
        if (!used) {
            used = CutCellLines(bytes, whole, inUse.list);
        }
        if (cut.evenness() - used->evenness() >= kEvenMargin) {
            best = cut;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    SeparatorGuess guess{best->separator, best->fields, best->lastLine, *best, *used, '\0', {}};
    FindDecimalSymbol(bytes, whole, guess);
    return guess;
}

std::optional<Finding> Utf8Finding(const std::string& path) {
    Utf8Scan scan = ScanUtf8(path);
    if (scan.kind != Utf8Scan::Kind::kUtf8) {
        return std::nullopt;
    }
    Finding finding;
    finding.kind = FindingKind::kLooksLikeUtf8;
    finding.at.line = static_cast<uint64_t>(scan.firstNonAsciiLine);
    finding.fixes = {Fix{FixKind::kReadAsUtf8}};
    return finding;
}

std::optional<std::string> Utf8Warning(const std::string& path) {
    std::optional<Finding> finding = Utf8Finding(path);
    return finding ? std::optional(InputCheckText(*finding)) : std::nullopt;
}

std::optional<Finding> SeparatorFinding(const std::string& path, const Separators& inUse) {
    std::optional<SeparatorGuess> guess = GuessListSeparator(path, inUse);
    if (!guess) {
        return std::nullopt;
    }
    const SeparatorCut& cut = guess->cut;
    const SeparatorCut& used = guess->inUse;
    Finding finding;
    finding.kind = FindingKind::kOtherSeparatorFits;
    finding.character = guess->separator;
    finding.becomes = inUse.list;
    finding.number = cut.fields;
    finding.count = static_cast<uint64_t>(cut.lines);
    finding.first = static_cast<uint64_t>(cut.evenLines);
    finding.last = static_cast<uint64_t>(guess->lastLine);
    finding.which = static_cast<unsigned>(used.evenLines);
    if (used.oneFieldLines == used.lines && cut.evenLines == cut.lines) {
        finding.flags = kEveryLineOneField;
    }
    // The decimal symbol goes with it: that of the numbers in its fields where it is another,
    // else "." where the separator would equal the one in use.
    Fix fix{FixKind::kUseSeparators};
    fix.list = guess->separator;
    if (guess->decimal != '\0' && guess->decimal != inUse.decimal &&
        guess->decimal != guess->separator) {
        fix.decimal = guess->decimal;
        finding.text = guess->number;
    } else if (guess->separator == inUse.decimal) {
        fix.decimal = '.';
    }
    finding.fixes = {fix};
    return finding;
}

std::optional<std::string> SeparatorWarning(const std::string& path, const Separators& inUse) {
    std::optional<Finding> finding = SeparatorFinding(path, inUse);
    return finding ? std::optional(InputCheckText(*finding)) : std::nullopt;
}

}  // namespace tabrel
