/*
 * Supplies the steps from a workbook's bytes to cell values that a reader of worksheets builds on.
 * Archive opens the zip file through minizip, with callbacks that read from memory or from an
 * InputFile, and checks the entries' names before any part is read. XmlReader sets up expat with a
 * memory budget kept per thread, and the functions after it turn names, texts, numbers and
 * references into values. A fault of the workbook leaves as a ReadFailure thrown by Fail, a
 * shortage of memory as std::bad_alloc, and a file's read error is carried past the C code and
 * thrown again. TakeChosenSheet decides which worksheet is the sheet, reading the candidates at
 * most twice.
 */
#include "engine/workbook/workbook_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/windows1252.h"
#include "engine/workbook/sheet_xlsx.h"

namespace tabrel::workbook_parts {
namespace {

// The stream is the MemoryStream that Archive::Open passes as opaque; the file name minizip gives
// is ignored.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<MemoryStream*>(stream);
    // A read is cut to what is left: with 100 bytes, a position of 90 and 64 asked for, 10 are
    // given. At the end it gives 0 without wrapping below zero.
    const uint64_t left = memory->position < memory->size() ? memory->size() - memory->position : 0;
    auto n = static_cast<uLong>(std::min<uint64_t>(left, size));
    if (memory->file != nullptr) {
        try {
            n = static_cast<uLong>(memory->file->ReadAt(memory->position, buffer, n));
        } catch (...) {
            memory->readFailure = std::current_exception();  // no exception through C code
            // minizip sees a short read and gives up in its own way; the caller then finds the
            // kept exception through ThrowReadFailure.
            return 0;
        }
    } else {
        std::memcpy(buffer, memory->bytes.data() + memory->position, n);
    }
    // Moves by what was really read, which for a file may be less than was asked for.
    memory->position += n;
    return n;
}
// The archive is only read, so a write reports that no byte was taken.
uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}
long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<MemoryStream*>(stream);
    // Stays 0 for a seek from the start.
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = memory->position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = memory->size();
    }
    // Both comparisons avoid adding first, as the sum could wrap. With a size of 100, a base of 50
    // and an offset of 60, 50 is more than 40 and the seek is refused. The position just after the
    // last byte is allowed.
    if (offset > memory->size() || base > memory->size() - offset) {
        return -1;
    }
    memory->position = base + offset;
    return 0;
}
// Nothing to release: the stream is a member of the Archive, which outlives minizip's use of it.
int ZCALLBACK CloseMemory(voidpf, voidpf) {
    return 0;
}
// Reports no error of its own; read errors travel through readFailure.
int ZCALLBACK MemoryError(voidpf, voidpf) {
    return 0;
}

// The memory the parser of this thread may still take (expat's memory functions have no
// context of their own).
thread_local size_t t_parserMemoryLeft = 0;
// Whether the system refused the parser of this thread memory within that cap: a shortage of
// the process, not a fault of the workbook.
thread_local bool t_parserShortOfMemory = false;

// A block as the parser's memory functions allocate it: the size asked for, then the bytes expat
// gets, aligned for any type. The size is kept so that freeing or resizing can settle the budget.
struct ParserBlock {
    size_t size;
    alignas(std::max_align_t) unsigned char data[1];
};
// The distance from the block's start to expat's pointer; ParserFree and ParserRealloc step back
// by it. Where the strictest alignment is 16 bytes, it is 16, not the 8 of the size alone.
constexpr size_t kBlockHead = offsetof(ParserBlock, data);

void* ParserMalloc(size_t size) {
    // Refusing here leaves t_parserShortOfMemory false, which tells the cap from a real shortage.
    // It also keeps the addition of the head below from wrapping.
    if (size > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* block = static_cast<ParserBlock*>(std::malloc(kBlockHead + size));
    if (block == nullptr) {
        t_parserShortOfMemory = true;
        return nullptr;
    }
    // Only the bytes asked for count against the budget, not the head; ParserFree gives back the
    // same number.
    block->size = size;
    t_parserMemoryLeft -= size;
    return block->data;
}
void ParserFree(void* p) {
    if (p == nullptr) {
        return;
    }
    auto* block = reinterpret_cast<ParserBlock*>(static_cast<unsigned char*>(p) - kBlockHead);
    t_parserMemoryLeft += block->size;
    std::free(block);
}
void* ParserRealloc(void* p, size_t size) {
    if (p == nullptr) {
        return ParserMalloc(size);
    }
    auto* block = reinterpret_cast<ParserBlock*>(static_cast<unsigned char*>(p) - kBlockHead);
    const size_t old = block->size;
    // Only growth is charged: from 100 to 150 bytes with 40 left is refused, as 50 more are
    // needed. The old block stays valid, as realloc's contract requires.
    if (size > old && size - old > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* grown = static_cast<ParserBlock*>(std::realloc(block, kBlockHead + size));
    if (grown == nullptr) {
        t_parserShortOfMemory = true;
        // The old block is still allocated and still counted, and expat goes on owning it.
        return nullptr;
    }
    // The old size is given back and the new one taken: with 60 left, growing from 100 to 150
    // leaves 10.
    t_parserMemoryLeft = t_parserMemoryLeft + old - size;
    grown->size = size;
    return grown->data;
}

// The value of each byte as a hexadecimal digit, -1 for a byte that is none.
constexpr std::array<int8_t, 256> kHexDigits = [] {
    std::array<int8_t, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i) {
        digits[static_cast<size_t>('0' + i)] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        digits[static_cast<size_t>('a' + i)] = static_cast<int8_t>(10 + i);
        digits[static_cast<size_t>('A' + i)] = static_cast<int8_t>(10 + i);
    }
    return digits;
}();

// Adds the hexadecimal digit c to value; false when c is none.
bool HexValue(char c, uint32_t& value) {
    const int8_t digit = kHexDigits[static_cast<unsigned char>(c)];
    // For a byte that is no digit, the -1 wraps and spoils value, so a caller must drop value
    // after a false.
    value = value * 16 + static_cast<uint32_t>(digit);
    return digit >= 0;
}

}  // namespace

// To be asked after a parse fails and before the next XmlReader is made on this thread, since its
// constructor clears the flag. False means that the cap or the workbook was the cause.
bool ParserShortOfMemory() {
    return t_parserShortOfMemory;
}

// Does not return, so callers need no return after it. The row and column are passed on for
// problems that belong to a cell.
void Fail(std::string reason, ConvStatus status, int row, int column) {
    throw ReadFailure{WorkbookProblem{status, std::move(reason), row, column}};
}

// A part's name is a path inside the archive, never one that could lead out of it.
bool IsSafePartName(std::string_view name) {
    // Refuses absolute paths, backslashes, colons as in a drive letter, and an embedded NUL, at
    // which C code would take the name to end.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // Compares whole segments: "a/../b" is refused, while "a/..b" passes. The loop runs up to and
    // including the name's size, so the empty segment after a final slash is looked at too and the
    // loop then ends.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

Archive::Archive(std::string_view bytes, const WorkbookLimits& limits)
    : m_memory{bytes, 0, nullptr, {}}, m_limits(limits) {
    Open();
}

Archive::Archive(InputFile& in, const WorkbookLimits& limits)
    : m_memory{{}, 0, &in, {}}, m_limits(limits) {
    Open();
}

void Archive::Open() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = MemoryError;
    // minizip keeps this pointer for as long as the archive is open, so the Archive must not move
    // in memory; its deleted copy operations see to that.
    functions.opaque = &m_memory;
    m_zip = unzOpen2_64("workbook", &functions);
    if (m_zip == nullptr) {
        // Comes first, because a file that cannot be read would otherwise be reported as no zip
        // archive.
        m_memory.ThrowReadFailure();
        Fail("not a workbook: the file is no zip archive (a workbook is one)");
    }
    try {
        CheckNames();
        // The walk in CheckNames ends quietly on whatever status is not UNZ_OK, so a read error
        // that cut it short comes to light here.
        m_memory.ThrowReadFailure();
    } catch (...) {
        unzClose(m_zip);  // no destructor runs for an object never made
        // A read error of the file is the failure, whatever minizip then made of the entries.
        m_memory.ThrowReadFailure();
        throw;
    }
}

void Archive::CheckNames() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
        m_memory.ThrowReadFailure();
        Fail("not a workbook: the zip archive's directory cannot be read");
    }
    // Checked before the walk, so an archive with too many entries costs neither time nor names
    // kept in memory.
    if (global.number_entry > kMaxArchiveEntries) {
        Fail("not a workbook: the archive holds " + std::to_string(global.number_entry) +
             " parts, more than " + std::to_string(kMaxArchiveEntries));
    }
    std::array<char, 1024> name{};
    for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
        unz_file_info64 info{};
        // A name that fills the buffer is refused, since it may have been cut: 1023 bytes pass,
        // 1024 do not.
        if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), name.size(), nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            info.size_filename >= name.size()) {
            Fail("not a workbook: the archive's directory holds a name it cannot give");
        }
        const std::string_view entry(name.data(), info.size_filename);
        if (!IsSafePartName(entry)) {
            Fail("not a workbook: the archive holds a part named \"" + std::string(entry) +
                 "\", a path that leads out of it (absolute, or with \"..\")");
        }
        // Has answers from these names. Entries with the same name take one place.
        m_names.emplace(entry, 0);
    }
}

// The local name of an element or attribute whose namespace expat put before a '|'.
std::string_view LocalName(const XML_Char* name) {
    std::string_view full(name);
    // The last bar is the separator, because an XML name cannot hold one whereas a namespace
    // might: "urn:x|row" gives "row". The result points into name and lasts no longer than it.
    const size_t bar = full.rfind('|');
    return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// The value of an attribute by local name, or nullptr.
const char* Attribute(const XML_Char** attributes, std::string_view local) {
    // expat gives names and values in turn, ended by a null pointer. Namespaces are ignored, so of
    // two attributes with the same local name the first one wins.
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == local) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// What a part's reader does with its elements and texts.

XmlReader::XmlReader(std::string part, XmlHandler& handler)
    : m_part(std::move(part)), m_handler(handler) {
    // Set before the parser is made, as making it already allocates through ParserMalloc. The
    // budget belongs to the thread, so a second reader made on it while the first lives would
    // reset the count for both.
    t_parserMemoryLeft = kMaxXmlParserMemory;
    t_parserShortOfMemory = false;
    const XML_Memory_Handling_Suite memory{ParserMalloc, ParserRealloc, ParserFree};
    // The separator turns on expat's handling of namespaces and must be the character that
    // LocalName splits at.
    m_parser = XML_ParserCreate_MM(nullptr, &memory, "|");
    if (m_parser == nullptr) {
        throw std::bad_alloc();
    }
    // Hands this to the static handlers, which get no other context.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(m_parser, OnText);
    XML_SetStartDoctypeDeclHandler(m_parser, OnDoctype);
    XML_SetEntityDeclHandler(m_parser, OnEntity);
}

// Windows-1252 of a workbook text (UTF-8), its _xHHHH_ escapes undone when escaped.
CellText ToCellText(const RawText& raw, bool escaped) {
    CellText cell;
    // A text cut off while it was collected cannot be judged by its characters, so only the length
    // is reported.
    if (raw.tooLong) {
        cell.problem = CellText::Problem::kTooLong;
        return cell;
    }
    const std::string_view text = raw.bytes;
    cell.text.reserve(std::min(text.size(), kMaxCellTextLength));
    for (size_t at = 0; at < text.size();) {
        // Printable ASCII but the underscore (which may begin an escape) is its own byte.
        const auto lead = static_cast<unsigned char>(text[at]);
        // The common case, taken without decoding. The limit is tested before a character is
        // added, so a text of exactly kMaxCellTextLength characters passes; it counts Windows-1252
        // characters, not UTF-8 bytes.
        if (lead >= 0x20 && lead < 0x7F && lead != '_') {
            if (cell.text.size() == kMaxCellTextLength) {
                cell.problem = CellText::Problem::kTooLong;
                return cell;
            }
            cell.text.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        size_t length = 0;
        constexpr size_t kEscapeLength = 7;  // _xHHHH_
        // "_x0041_" gives 0, 0, 4 and then 0x41, the letter A. In "_x00G1_" the G fails, and the
        // underscore is taken as a plain character below; what HexValue left in codePoint is
        // replaced there.
        if (escaped && text[at] == '_' && text.size() - at >= kEscapeLength &&
            (text[at + 1] == 'x' || text[at + 1] == 'X') && text[at + 6] == '_' &&
            HexValue(text[at + 2], codePoint) && HexValue(text[at + 3], codePoint) &&
            HexValue(text[at + 4], codePoint) && HexValue(text[at + 5], codePoint)) {
            length = kEscapeLength;
        } else {
            // expat gives well-formed UTF-8; a byte that begins no character is refused.
            length = 1;
            if (!DecodeUtf8(text, at, codePoint)) {
                codePoint = static_cast<unsigned char>(text[at]);
            } else {
                length = Utf8SequenceLength(static_cast<unsigned char>(text[at]));
            }
        }
        at += length;
        // Already right for ASCII; above that, WorkbookByte supplies the byte, as 0x80 for U+20AC.
        unsigned char byte = static_cast<unsigned char>(codePoint);
        // Windows-1252 is ASCII below 0x80.
        if (codePoint != 0 && (codePoint < 0x80 || WorkbookByte(codePoint, byte))) {
            if (cell.text.size() == kMaxCellTextLength) {
                cell.problem = CellText::Problem::kTooLong;
                return cell;
            }
            cell.text.push_back(static_cast<char>(byte));
        } else {
            cell.problem = CellText::Problem::kCharacter;
            cell.character = codePoint;
            cell.text = std::string(text);  // as the workbook has it, for a caller that keeps it
            return cell;
        }
    }
    return cell;
}

std::string DescribeCharacter(uint32_t codePoint) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(codePoint));
    std::string text(code.data());
    // The character itself is shown only when it can be: U+00E9 is followed by it in quotes, while
    // control characters, surrogates and values beyond Unicode get the number alone.
    if (codePoint >= 0x20 && codePoint != 0x7F && (codePoint < 0x80 || codePoint > 0x9F) &&
        (codePoint < 0xD800 || codePoint > 0xDFFF) && codePoint <= 0x10FFFF) {
        std::string shown;
        AppendUtf8(codePoint, shown);
        text += " \"" + shown + "\"";
    }
    return text;
}

std::string TakeCellText(const CellText& text, const std::string& sheetName, int row, int column) {
    // Begins the message with the place as a spreadsheet writes it, such as Budget!B7 for row 7
    // and column 2.
    const std::string at = sheetName + "!" + WorkbookCellName(row, column) + ": ";
    if (text.problem == CellText::Problem::kTooLong) {
        Fail(at + "the text holds more than " + std::to_string(kMaxCellTextLength) +
                 " characters, the most a cell holds",
             kStatusLineTooLong, row, column);
    }
    if (text.problem == CellText::Problem::kCharacter) {
        Fail(at + "the character " + DescribeCharacter(text.character) +
                 (text.character == 0 ? " (NUL) cannot stand in a cell's text: remove it"
                                      : " is not in Windows-1252, the character set of the "
                                        "handheld: replace it"),
             kStatusCsvCannotOpen, row, column);
    }
    // Reached only for a text without a problem, since Fail throws.
    return text.text;
}

bool ParseNumber(std::string_view text, double& value) {
    const size_t start = text.find_first_not_of(" \t\n");
    const size_t end = text.find_last_not_of(" \t\n");
    const std::string number(start == std::string_view::npos ? std::string_view()
                                                             : text.substr(start, end - start + 1));
    // The filter keeps out what strtod would also accept, such as "inf", "nan" and "0x1F". It lets
    // "1-2" through, which the check of stop then refuses.
    if (number.empty() || number.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    char* stop = nullptr;
    value = std::strtod(number.c_str(), &stop);
    // The whole text must have been used, and a number too large for a double, such as 1e999, is
    // refused as infinite. On a false, value may have been changed.
    return stop == number.c_str() + number.size() && std::isfinite(value);
}

// How much text to keep of a cell in the worksheet that holds the rest, 0 for a cell to be
// dropped. This bounds the memory a workbook with stray cells can take.
size_t KeepsDataCell(int row, int column) {
    constexpr int kHeadColumns = kFirstValueColumn + static_cast<int>(kMaxEntries);
    // The last row the list can reach when a sheet has the most cells it can hold.
    constexpr int64_t kLastLine = kFirstCellRow + int64_t{kSheetCellsMost} - 1;
    if (row < kFirstCellRow) {
        return column <= kHeadColumns ? kMaxCellTextLength : 0;
    }
    if (row > kLastLine || column > kCellExactColumn + kExactFormPieces - 1) {
        return 0;
    }
    // From the text column on, cells hold texts or pieces of their exact form and may be long; the
    // columns before hold numbers, for which a short text is enough.
    return column >= kCellTextColumn ? kMaxCellTextLength : kNumberTextKept;
}

void FailNoSheet(std::string_view dataSheetName) {
    Fail("the workbook's only worksheet is \"" + std::string(dataSheetName) +
         "\", which holds what the database holds besides its texts: the sheet's own "
         "worksheet is missing");
}

// Finds the sheet among the candidates, whose places in the workbook are in others, which must not
// be empty. held is the candidate, counted within others, whose cells workbook.sheet already has.
// On false, problem says why.
bool TakeChosenSheet(SheetChooser& choose, const std::vector<size_t>& others, Workbook& workbook,
                     std::optional<size_t> held, const CandidateReader& read,
                     WorkbookProblem& problem) {
    std::vector<std::string> names;
    for (size_t place : others) {
        names.push_back(workbook.worksheetNames[place]);
    }
    choose.Begin(workbook.data);
    // Held within the candidates, as it is used as an index below.
    const size_t likely = std::min(choose.Likely(names), names.size() - 1);
    // Candidates that are merely counted are not kept, so the cells of one worksheet at most are
    // in memory at a time.
    std::vector<CandidateRead> how(names.size(), CandidateRead::kCount);
    if (held == likely) {
        how[likely] = CandidateRead::kPassBy;
    } else {
        workbook.sheet = WorkbookWorksheet{};
        how[likely] = CandidateRead::kKeep;
    }
    read(how, workbook.sheet);
    // The likely sheet was kept or passed by rather than counted during the read, so its cells are
    // counted here, before Choose compares the candidates.
    for (const WorkbookCell& cell : workbook.sheet.cells) {
        choose.Count(likely, cell);
    }
    size_t chosen = 0;
    if (!choose.Choose(names, chosen, problem)) {
        return false;
    }
    // A wrong guess costs a second read, which keeps the chosen worksheet and passes by the
    // others; a right one needs no more.
    if (chosen != likely) {
        workbook.sheet = WorkbookWorksheet{};
        std::vector<CandidateRead> only(names.size(), CandidateRead::kPassBy);
        only[chosen] = CandidateRead::kKeep;
        read(only, workbook.sheet);
    }
    // Looked at only now, so a problem in a candidate that was not chosen does not stop the
    // conversion.
    if (workbook.sheet.problem.status != kStatusOk) {
        problem = std::move(workbook.sheet.problem);
        return false;
    }
    // Turns the place among the candidates into the place in the workbook: with others 0, 2 and 3,
    // choosing 2 gives 3.
    workbook.sheetIndex = others[chosen];
    return true;
}

// ---- Cell references ----

std::string ColumnLetters(int column) {
    std::string name;
    // Letters count from 1 and have no zero, hence n - 1: for 28, 27 % 26 gives B and 27 / 26
    // leaves 1, which gives A, so "AB"; 26 gives "Z". A column below 1 gives an empty name.
    for (int n = column; n > 0; n = (n - 1) / 26) {
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return name;
}

// Reads "B7" into row and column; false for anything else within a spreadsheet's limits.
bool ParseCellReference(std::string_view ref, int& row, int& column) {
    size_t at = 0;
    long letters = 0;
    // Three letters at most; a fourth meets the digit loop and is refused. "AB" gives 1 * 26 + 2 =
    // 28.
    while (at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z' && at < 3) {
        letters = letters * 26 + (ref[at] - 'A' + 1);
        ++at;
    }
    // Refuses a reference without letters or without a number, and a row that begins with 0, so
    // "A0" and "A07" fail.
    if (at == 0 || at == ref.size() || ref[at] == '0') {
        return false;
    }
    long number = 0;
    for (; at < ref.size(); ++at) {
        // Testing the number before the next digit is added keeps a long run of digits from
        // overflowing.
        if (ref[at] < '0' || ref[at] > '9' || number > kWorkbookMostRows) {
            return false;
        }
        number = number * 10 + (ref[at] - '0');
    }
    // Three letters reach 18278 for "ZZZ", so the column needs a limit of its own. row and column
    // are set only after this, and stay untouched on a false.
    if (letters > kWorkbookMostColumns || number > kWorkbookMostRows) {
        return false;
    }
    row = static_cast<int>(number);
    column = static_cast<int>(letters);
    return true;
}

// A positive number of at most most, in decimal digits alone.
bool ParseIndex(const char* text, uint64_t most, uint64_t& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // Set to 0 first and built up digit by digit, so after a false value may hold part of a
    // number. Zero and leading zeros are accepted.
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so a long text is refused as soon as it passes most.
        if (value > most) {
            return false;
        }
    }
    return true;
}

}  // namespace tabrel::workbook_parts
