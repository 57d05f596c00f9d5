/*
 * Turns the bytes of a workbook, a zip archive of XML parts, into the cells of its worksheets.
 * ReadWorkbook drives it: Archive inflates a part chunk by chunk, XmlReader feeds the chunks to
 * expat, and the part's XmlHandler gathers what the elements say. The worksheet list,
 * relationships, shared texts and styles must be read before the worksheets, whose cells refer to
 * them by id or index. Failures travel as a thrown ReadFailure, held back while expat is on the
 * stack, and ReadWorkbook turns them into a false result and a WorkbookProblem.
 */
#include "engine/xlsx_reader.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "engine/sheet_xlsx.h"
#include "engine/windows1252.h"

namespace tabrel {
namespace {

// A failure while reading: what the caller's WorkbookProblem receives.
struct ReadFailure {
    WorkbookProblem problem;
};

// Row and column 0 mean that the failure has no cell to point at; ProblemAtCell builds the
// problems that have one.
[[noreturn]] void Fail(std::string reason, ConvStatus status = kStatusCsvCannotOpen, int row = 0,
                       int column = 0) {
    throw ReadFailure{WorkbookProblem{status, std::move(reason), row, column}};
}

// ---- The archive: minizip's unzip over the bytes in memory ----

struct MemoryStream {
    // A view: the caller's bytes must outlive the Archive that reads them.
    std::string_view bytes;
    uint64_t position = 0;
};

// minizip passes the opaque pointer back as the stream, so the Archive's one MemoryStream serves
// as the open file. Nothing is allocated, which is why CloseMemory has nothing to release.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<MemoryStream*>(stream);
    // Bounds the copy by the bytes left: at position 90 of 100, a read of 64 gives 10, and a read
    // at the end gives 0.
    const uint64_t left =
        memory->position < memory->bytes.size() ? memory->bytes.size() - memory->position : 0;
    const auto n = static_cast<uLong>(std::min<uint64_t>(left, size));
    std::memcpy(buffer, memory->bytes.data() + memory->position, n);
    memory->position += n;
    return n;
}
uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}
long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = memory->position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = memory->bytes.size();
    }
    // Compares by subtraction, because base + offset could wrap round in 64 bits. With 100 bytes
    // and base 60, an offset of 40 is taken (position 100, the end) and 41 is refused. The
    // position thus stays within the bytes, as ReadMemory's pointer sum needs.
    if (offset > memory->bytes.size() || base > memory->bytes.size() - offset) {
        return -1;
    }
    memory->position = base + offset;
    return 0;
}
int ZCALLBACK CloseMemory(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK MemoryError(voidpf, voidpf) {
    return 0;
}

// A part's name is a path inside the archive, never one that could lead out of it.
bool IsSafePartName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    // Looks at each segment between slashes as a whole, so "xl/../a" is refused while "a..b"
    // passes. The last segment ends at the end of the name, which puts start past it and ends the
    // loop.
    size_t start = 0;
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

// One archive opened over the caller's bytes. minizip holds a single current entry, so parts are
// read one after another. Copying is deleted because minizip keeps the address of m_memory.
class Archive {
public:
    Archive(std::string_view bytes, const WorkbookLimits& limits)
        : m_memory{bytes, 0}, m_limits(limits) {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = OpenMemory;
        functions.zread_file = ReadMemory;
        functions.zwrite_file = WriteMemory;
        functions.ztell64_file = TellMemory;
        functions.zseek64_file = SeekMemory;
        functions.zclose_file = CloseMemory;
        functions.zerror_file = MemoryError;
        functions.opaque = &m_memory;
        // The name goes to OpenMemory, which ignores it.
        m_zip = unzOpen2_64("workbook", &functions);
        if (m_zip == nullptr) {
            Fail("not a workbook: the file is no zip archive (a workbook is one)");
        }
        try {
            CheckNames();
        } catch (...) {
            unzClose(m_zip);  // no destructor runs for an object never made
            throw;
        }
    }
    ~Archive() { unzClose(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Lets ReadWorkbook pass over a part that may be absent, for which Read would fail. Both
    // compare names with case.
    bool Has(const std::string& name) const { return m_names.count(name) != 0; }

    // Streams the part's inflated bytes to sink(const char*, size_t), within the caps.
    template <class Sink>
    void Read(const std::string& name, Sink sink) {
        // Makes the entry minizip's current one, on which the calls below depend. The last
        // argument, 1, asks for a comparison with case.
        if (unzLocateFile(m_zip, name.c_str(), 1) != UNZ_OK) {
            Fail("not a workbook: the part " + name + " is missing");
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
            Fail(name +
                 ": stored in a way this reader does not take (only stored or deflated "
                 "parts are read)");
        }
        // Bit 0 of a zip entry's flags marks it as encrypted.
        if (info.flag & 1) {
            Fail(name +
                 ": encrypted (a workbook with a password cannot be read: save it "
                 "without one)");
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            Fail(name + ": cannot be read from the archive");
        }
        constexpr size_t kChunk = 64 * 1024;
        auto buffer = std::make_unique<char[]>(kChunk);
        uint64_t partBytes = 0;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer.get(), kChunk);
            if (n < 0) {
                unzCloseCurrentFile(m_zip);
                Fail(name + ": the archive is damaged (its compressed data cannot be inflated)");
            }
            if (n == 0) {
                break;
            }
            // Counts what really came out, not the sizes that the directory claims, and does so
            // before the sink is called, so a chunk that passes a cap is not parsed. m_inflated
            // keeps growing from part to part: many parts, each within partBytes, still meet
            // inflatedBytes.
            partBytes += static_cast<uint64_t>(n);
            m_inflated += static_cast<uint64_t>(n);
            if (partBytes > m_limits.partBytes || m_inflated > m_limits.inflatedBytes) {
                unzCloseCurrentFile(m_zip);
                Fail(name + ": inflates to more than " +
                     std::to_string(partBytes > m_limits.partBytes ? m_limits.partBytes
                                                                   : m_limits.inflatedBytes) +
                     " bytes" +
                     (partBytes > m_limits.partBytes ? "" : " with the parts before it") +
                     ", more than any sheet needs (a zip bomb?)");
            }
            sink(buffer.get(), static_cast<size_t>(n));
        }
        // minizip compares the CRC-32 on closing, once the entry has been read to its end. The
        // sink has had the bytes by then, so what a handler gathered counts only after Read has
        // returned.
        if (unzCloseCurrentFile(m_zip) == UNZ_CRCERROR) {
            Fail(name + ": the archive is damaged (its check sum does not match)");
        }
    }

private:
    // Every entry's name, checked: none may lead out of the archive.
    void CheckNames() {
        unz_global_info64 global{};
        if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
            Fail("not a workbook: the zip archive's directory cannot be read");
        }
        // Checked before the walk below, which takes a map entry for each name.
        if (global.number_entry > kMaxArchiveEntries) {
            Fail("not a workbook: the archive holds " + std::to_string(global.number_entry) +
                 " parts, more than " + std::to_string(kMaxArchiveEntries));
        }
        std::array<char, 1024> name{};
        for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
            unz_file_info64 info{};
            // minizip cuts a name that does not fit the buffer but reports its full length, so a
            // length of 1024 or more means that the buffer does not hold the whole name. The
            // longest name taken is 1023 bytes.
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
            // The map serves as a set: the 0 means nothing, and a name given twice is one key.
            m_names.emplace(entry, 0);
        }
    }

    MemoryStream m_memory;
    WorkbookLimits m_limits;
    unzFile m_zip = nullptr;
    std::map<std::string, int> m_names;
    uint64_t m_inflated = 0;
};

// ---- XML: expat, with no DOCTYPE, a depth cap and a memory cap ----

// The memory the parser of this thread may still take (expat's memory functions have no
// context of their own).
thread_local size_t t_parserMemoryLeft = 0;

// Keeps the size asked for in front of the memory handed to expat, since ParserFree and
// ParserRealloc get a bare pointer and must give the right amount back. data is aligned for any
// type, as expat expects of malloc, and kBlockHead leads from it back to the block.
struct ParserBlock {
    size_t size;
    alignas(std::max_align_t) unsigned char data[1];
};
constexpr size_t kBlockHead = offsetof(ParserBlock, data);

void* ParserMalloc(size_t size) {
    // The allowance counts the sizes asked for, without the heads. Null makes expat report
    // XML_ERROR_NO_MEMORY, which Parse turns into a message about the cap.
    if (size > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* block = static_cast<ParserBlock*>(std::malloc(kBlockHead + size));
    if (block == nullptr) {
        return nullptr;
    }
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
    // Charges the growth alone: with 100 bytes left, a block of 50 may grow to 150 and no further.
    // On a refusal the old block stays valid and charged, as realloc's contract asks.
    if (size > old && size - old > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* grown = static_cast<ParserBlock*>(std::realloc(block, kBlockHead + size));
    if (grown == nullptr) {
        return nullptr;
    }
    // old is added before size is taken away, so that the unsigned sum does not pass below zero:
    // 100 + 50 - 150 = 0.
    t_parserMemoryLeft = t_parserMemoryLeft + old - size;
    grown->size = size;
    return grown->data;
}

// The local name of an element or attribute whose namespace expat put before a '|'.
std::string_view LocalName(const XML_Char* name) {
    // The last bar is the one that expat put in, since a namespace may hold a bar and a local name
    // cannot. A name without a namespace has none and is returned whole.
    std::string_view full(name);
    const size_t bar = full.rfind('|');
    return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// The value of an attribute by local name, or nullptr.
const char* Attribute(const XML_Char** attributes, std::string_view local) {
    // Names and values stand in turn, with a null at the end. The first match is taken whatever
    // its namespace. The value belongs to expat and lasts as long as the start callback, so a
    // handler must copy what it keeps.
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == local) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// What a part's reader does with its elements and texts.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}
};

// Wraps one expat parser for one part: Feed as often as needed, then Finish once. One may live on
// a thread at a time, because the constructor sets the thread's allowance anew and the blocks of a
// second parser would be charged to the same count.
class XmlReader {
public:
    XmlReader(std::string part, XmlHandler& handler) : m_part(std::move(part)), m_handler(handler) {
        // Must be set before the parser is made, whose creation already allocates through
        // ParserMalloc.
        t_parserMemoryLeft = kMaxXmlParserMemory;
        const XML_Memory_Handling_Suite memory{ParserMalloc, ParserRealloc, ParserFree};
        m_parser = XML_ParserCreate_MM(nullptr, &memory, "|");
        if (m_parser == nullptr) {
            throw std::bad_alloc();
        }
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(m_parser, OnText);
        XML_SetStartDoctypeDeclHandler(m_parser, OnDoctype);
        XML_SetEntityDeclHandler(m_parser, OnEntity);
    }
    ~XmlReader() { XML_ParserFree(m_parser); }
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    void Feed(const char* data, size_t size) {
        // XML_Parse takes its length as an int, so larger data goes in steps of 1 GiB.
        constexpr size_t kMost = size_t{1} << 30;
        while (size > 0) {
            const size_t n = std::min(size, kMost);
            Parse(data, n, false);
            data += n;
            size -= n;
        }
    }
    // Tells expat that the document ends here; without this call, XML cut off in the middle of an
    // element would pass unnoticed.
    void Finish() { Parse("", 0, true); }

    // The line of the part being parsed.
    uint64_t line() const { return XML_GetCurrentLineNumber(m_parser); }
    const std::string& part() const { return m_part; }
    [[noreturn]] void FailHere(const std::string& what, ConvStatus status = kStatusCsvCannotOpen,
                               int row = 0, int column = 0) const {
        Fail(m_part + ":" + std::to_string(line()) + ": " + what, status, row, column);
    }

private:
    void Parse(const char* data, size_t size, bool final) {
        if (XML_Parse(m_parser, data, static_cast<int>(size), final ? XML_TRUE : XML_FALSE) ==
            XML_STATUS_OK) {
            return;
        }
        // After a stop, expat's own error says merely that parsing was aborted. The failure that
        // Guard kept holds the real reason, so it goes first.
        if (m_stopped) {
            std::rethrow_exception(m_stopped);
        }
        const XML_Error code = XML_GetErrorCode(m_parser);
        if (code == XML_ERROR_NO_MEMORY) {
            FailHere("the XML needs more than " + std::to_string(kMaxXmlParserMemory >> 20) +
                     " MB to read (a start tag or name too large)");
        }
        FailHere(std::string("malformed XML: ") + XML_ErrorString(code));
    }
    // Runs a step of a handler; a failure stops the parser and is thrown again by Parse.
    template <class Step>
    void Guard(Step step) {
        // expat can still make a callback after XML_StopParser, such as the end of an empty
        // element. It must neither reach the handler nor replace the first failure.
        if (m_stopped) {
            return;
        }
        // An exception must not unwind through expat's C frames, so it is kept until XML_Parse has
        // returned.
        try {
            step();
        } catch (...) {
            m_stopped = std::current_exception();
            XML_StopParser(m_parser, XML_FALSE);
        }
    }
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard([&] {
            // Counts the open elements, the root being 1; OnEnd takes each one off again.
            if (++reader->m_depth > kMaxXmlDepth) {
                reader->FailHere("the XML nests more than " + std::to_string(kMaxXmlDepth) +
                                 " elements deep");
            }
            reader->m_handler.Start(LocalName(name), attributes);
        });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) {
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard([&] {
            --reader->m_depth;
            reader->m_handler.End(LocalName(name));
        });
    }
    // expat may give one text in several pieces, for instance around an entity or where a chunk
    // ends, so a handler must append what it gets.
    static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard(
            [&] { reader->m_handler.Text(std::string_view(text, static_cast<size_t>(length))); });
    }
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        // Stops at the start of the DOCTYPE, before the entities declared in it are read.
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard([&] {
            reader->FailHere(
                "the XML holds a DOCTYPE, which no workbook part has (refused: its "
                "entities could expand without end)");
        });
    }
    static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
        // Shares the refusal; OnDoctype uses none of its arguments but the first.
        OnDoctype(self, nullptr, nullptr, nullptr, 0);
    }

    std::string m_part;
    XmlHandler& m_handler;
    XML_Parser m_parser = nullptr;
    int m_depth = 0;
    std::exception_ptr m_stopped;
};

// ---- Texts ----

// Collects the characters of a text up to kMaxRawTextBytes; past that it is too long.
struct RawText {
    std::string bytes;
    bool tooLong = false;
    void Clear() {
        bytes.clear();
        tooLong = false;
    }
    void Add(std::string_view text) {
        if (tooLong) {
            return;
        }
        // A piece that would pass the cap is dropped whole, and the flag stays set until Clear, so
        // that later, shorter pieces cannot leave a text with a gap in it. bytes then holds a mere
        // beginning, and a user must look at tooLong first.
        if (bytes.size() + text.size() > kMaxRawTextBytes) {
            tooLong = true;
            return;
        }
        bytes.append(text);
    }
};

bool HexValue(char c, uint32_t& value) {
    if (c >= '0' && c <= '9') {
        // Shifts one digit into value: with 4 already read, 'F' gives 4 * 16 + 15 = 0x4F. A
        // character that is no digit leaves value as it was.
        value = value * 16 + static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = value * 16 + static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = value * 16 + static_cast<uint32_t>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// A text as a cell of the database holds it, or why it cannot be one.
struct CellText {
    // Windows-1252 when there is no problem. With kCharacter it is the whole text in UTF-8, and
    // with kTooLong it is incomplete, so problem must be looked at before text is used.
    std::string text;
    enum class Problem { kNone, kTooLong, kCharacter } problem = Problem::kNone;
    // The code point that has no place in a cell, set with kCharacter.
    uint32_t character = 0;
};

// Windows-1252 of a workbook text (UTF-8), its _xHHHH_ escapes undone when escaped.
CellText ToCellText(const RawText& raw, bool escaped) {
    // Walks from left to right, one escape or one UTF-8 character at a time. "_x005F_x0041_"
    // becomes "_x0041_": the first seven bytes give U+005F, and the walk goes on behind them at
    // "x0041_", so the underscore just made is not taken for the start of another escape.
    CellText cell;
    if (raw.tooLong) {
        cell.problem = CellText::Problem::kTooLong;
        return cell;
    }
    const std::string_view text = raw.bytes;
    for (size_t at = 0; at < text.size();) {
        uint32_t codePoint = 0;
        size_t length = 0;
        constexpr size_t kEscapeLength = 7;  // _xHHHH_
        // The length is tested first, as it makes text[at + 1] to text[at + 6] readable. A try
        // that fails at a later digit leaves the earlier ones in codePoint, which the decoding
        // below replaces.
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
        unsigned char byte = 0;
        // U+0000 is refused by itself; it can arrive here from the escape _x0000_, since XML holds
        // no NUL.
        if (codePoint != 0 && WorkbookByte(codePoint, byte)) {
            // Counts the bytes made, one per character, so the greater length of UTF-8 or of an
            // escape does not count. A text of exactly kMaxCellTextLength passes, and one more
            // character makes it too long.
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

// Names a character for a message. U+0416 is followed by the character itself in quotes; control
// characters, surrogates and numbers above U+10FFFF are given by number alone, as they cannot be
// shown or encoded.
std::string DescribeCharacter(uint32_t codePoint) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(codePoint));
    std::string text(code.data());
    if (codePoint >= 0x20 && codePoint != 0x7F && (codePoint < 0x80 || codePoint > 0x9F) &&
        (codePoint < 0xD800 || codePoint > 0xDFFF) && codePoint <= 0x10FFFF) {
        std::string shown;
        AppendUtf8(codePoint, shown);
        text += " \"" + shown + "\"";
    }
    return text;
}

// ---- Cell references ----

std::string ColumnLetters(int column) {
    // Letters count from A = 1 and there is no zero, hence the n - 1. For 28, 27 % 26 = 1 gives
    // "B", then n = 27 / 26 = 1 gives "A", so the name is "AB". Column 0 gives an empty name.
    std::string name;
    for (int n = column; n > 0; n = (n - 1) / 26) {
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return name;
}

// Reads "B7" into row and column; false for anything else within a spreadsheet's limits.
bool ParseCellReference(std::string_view ref, int& row, int& column) {
    size_t at = 0;
    // Read in base 26 with A = 1: "IV" is 9 * 26 + 22 = 256. A fourth letter is left to the digit
    // loop, which refuses it; "b7" and "$B7" fail for want of a capital at the start.
    long letters = 0;
    while (at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z' && at < 3) {
        letters = letters * 26 + (ref[at] - 'A' + 1);
        ++at;
    }
    if (at == 0 || at == ref.size() || ref[at] == '0') {
        return false;
    }
    long number = 0;
    for (; at < ref.size(); ++at) {
        // Testing number before it is multiplied keeps it below ten times the limit plus ten, so a
        // long run of digits cannot overflow.
        if (ref[at] < '0' || ref[at] > '9' || number > kWorkbookMostRows) {
            return false;
        }
        number = number * 10 + (ref[at] - '0');
    }
    if (letters > kWorkbookMostColumns || number > kWorkbookMostRows) {
        return false;
    }
    row = static_cast<int>(number);
    column = static_cast<int>(letters);
    return true;
}

// A positive number of at most most, in decimal digits alone.
bool ParseIndex(const char* text, uint64_t most, uint64_t& value) {
    // Null stands for an absent attribute and fails as an empty one does. Zero passes, so
    // StartRow, whose rows begin at 1, tests for it. After a false, value may hold the digits read
    // so far and must not be used.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > most) {
            return false;
        }
    }
    return true;
}

// ---- xl/workbook.xml and its relationships ----

struct SheetEntryRef {
    std::string name;
    // The id by which RelationshipsHandler's targets holds the worksheet's part.
    std::string relationship;
};

// Gathers the worksheets in the order of xl/workbook.xml, which worksheetNames and sheetIndex
// follow. A sheet element counts only inside the sheets element.
class WorkbookPartHandler : public XmlHandler {
public:
    std::vector<SheetEntryRef> sheets;
    bool inSheets = false;
    // Set by ReadWith while the part is being read; the handler fails through it so that the
    // message names the part and line.
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "sheets") {
            inSheets = true;
        } else if (inSheets && name == "sheet") {
            const char* sheetName = Attribute(attributes, "name");
            // Finds r:id by its local name; sheetId is a different name and does not match.
            const char* id = Attribute(attributes, "id");
            if (sheetName == nullptr || id == nullptr) {
                reader->FailHere("a worksheet without a name or a relationship");
            }
            if (sheets.size() == kMaxWorksheets) {
                reader->FailHere("more than " + std::to_string(kMaxWorksheets) + " worksheets");
            }
            sheets.push_back({sheetName, id});
        }
    }
    void End(std::string_view name) override {
        if (name == "sheets") {
            inSheets = false;
        }
    }
};

// Holds each relationship's target and whether it is external. Both maps are set together, so an
// id found in one is in the other. A repeated id takes its last values.
class RelationshipsHandler : public XmlHandler {
public:
    std::map<std::string, std::string> targets;
    std::map<std::string, bool> external;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name != "Relationship") {
            return;
        }
        const char* id = Attribute(attributes, "Id");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        if (id == nullptr || target == nullptr) {
            reader->FailHere("a relationship without an Id or a Target");
        }
        if (targets.size() == kMaxWorksheets * 4) {
            reader->FailHere("too many relationships");
        }
        targets[id] = target;
        external[id] = mode != nullptr && std::string_view(mode) == "External";
    }
    void End(std::string_view) override {}
};

// The part a relationship of xl/workbook.xml names: relative to xl/, or from the archive's root
// after a "/". Refuses what could lead elsewhere.
std::string WorkbookTargetPart(const std::string& target, bool isExternal,
                               const std::string& sheetName) {
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
    // "xl/worksheets/sheet1.xml". "../a.xml" becomes "xl/../a.xml", which IsSafePartName refuses
    // for its ".." segment.
    const std::string part =
        !target.empty() && target.front() == '/' ? target.substr(1) : "xl/" + target;
    if (isExternal || target.empty() || (target.size() > 1 && target[1] == '/') ||
        !IsSafePartName(part)) {
        Fail("xl/_rels/workbook.xml.rels: the worksheet \"" + sheetName + "\" is at \"" + target +
             "\", a path that leads out of the workbook (absolute, with \"..\", or external): "
             "refused");
    }
    return part;
}

// ---- xl/sharedStrings.xml ----

class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(const WorkbookLimits& limits) : m_limits(limits) {}
    // Indexed by the number in a cell of type "s", so an empty item must take its place too:
    // leaving one out would shift every text after it. An item that cannot be a cell's text is
    // kept with its problem, which becomes a failure when a cell takes it.
    std::vector<CellText> strings;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            m_inItem = true;
            m_text.Clear();
        } else if (name == "rPh") {
            // Phonetic guides stand inside an item but are no part of its text, so t elements
            // within them are passed over. The other t elements of an item are joined: runs "ab"
            // and "cd" make "abcd".
            ++m_phonetic;
        } else if (name == "t" && m_inItem && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "t") {
            m_inText = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "si" && m_inItem) {
            m_inItem = false;
            if (strings.size() == m_limits.sharedStrings) {
                reader->FailHere("the shared texts number more than " +
                                 std::to_string(m_limits.sharedStrings) +
                                 ", more than any sheet has");
            }
            CellText text = ToCellText(m_text, true);
            // The extra 1 lets an empty text count towards the cap too.
            m_bytes += text.text.size() + 1;
            if (m_bytes > m_limits.sharedStringBytes) {
                reader->FailHere("the shared texts hold more than " +
                                 std::to_string(m_limits.sharedStringBytes) +
                                 " bytes, more than any sheet has");
            }
            // Gives back the spare room left by growing the text byte by byte, which the count in
            // m_bytes does not include.
            text.text.shrink_to_fit();
            strings.push_back(std::move(text));
        }
    }
    void Text(std::string_view text) override {
        if (m_inText) {
            m_text.Add(text);
        }
    }

private:
    WorkbookLimits m_limits;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    RawText m_text;
    uint64_t m_bytes = 0;
};

// ---- xl/styles.xml: the number format of each cell format ----

enum class FormatKind { kOther, kDate, kTime, kPercentage, kCurrency, kScientific };

// The kinds of the format ids that a workbook may use without declaring them. An id outside the
// listed ranges, such as a plain number format, is kOther. Id 22 shows a date with a time and
// counts as a date, as CustomFormatKind counts such a code.
FormatKind BuiltInFormatKind(uint64_t id) {
    if (id == 9 || id == 10) {
        return FormatKind::kPercentage;
    }
    if (id == 11 || id == 48) {
        return FormatKind::kScientific;
    }
    if ((id >= 5 && id <= 8) || (id >= 41 && id <= 44)) {
        return FormatKind::kCurrency;
    }
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
        return FormatKind::kDate;
    }
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        return FormatKind::kTime;
    }
    return FormatKind::kOther;
}

// The length of the currency sign at code[at] ($, or the UTF-8 form of the euro, pound or yen
// sign), 0 for none.
size_t CurrencySignAt(std::string_view code, size_t at) {
    // Gives the length in bytes, by which CustomFormatKind steps over the sign: 1 for "$", 3 for
    // the euro, 2 for the pound or yen.
    const std::string_view rest = code.substr(at);
    if (rest.starts_with('$')) {
        return 1;
    }
    for (std::string_view sign : {"\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
        if (rest.starts_with(sign)) {
            return sign.size();
        }
    }
    return 0;
}

bool ShowsCurrency(std::string_view part) {
    // Trying every byte finds no false match inside another character, since each sign begins with
    // an ASCII byte or with a byte that begins a UTF-8 sequence.
    for (size_t i = 0; i < part.size(); ++i) {
        if (CurrencySignAt(part, i) != 0) {
            return true;
        }
    }
    return false;
}

// What a format code shows a number as: its letters outside quoted texts, escaped characters
// and bracketed colours and locales; a currency sign outside brackets, in a quoted text too,
// or as a bracketed currency ("[$€-407]", not the locale alone of "[$-409]").
FormatKind CustomFormatKind(std::string_view code) {
    // The flags are gathered over the whole code and weighed at the end, because what a letter
    // means can hang on a later one. "0.00E+00" sets scientific; "[h]:mm:ss" sets time through the
    // brackets and the s, and date through the m.
    bool date = false;
    bool time = false;
    bool percent = false;
    bool scientific = false;
    bool currency = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            // An unclosed quote runs to the end of the code. Its letters are passed over, so
            // "days" in quotes makes no date, while a currency sign in it counts.
            const size_t end = close == std::string_view::npos ? code.size() : close;
            currency = currency || ShowsCurrency(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (const size_t sign = CurrencySignAt(code, i); sign != 0) {
            currency = true;
            // One less than the sign's length, as the loop adds one itself.
            i += sign - 1;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            scientific = true;
            ++i;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is, or spaced or repeated
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            const std::string_view inside =
                code.substr(i + 1, (close == std::string_view::npos ? code.size() : close) - i - 1);
            // [h], [mm], [ss]: elapsed time; [$€-407] a currency; anything else a colour,
            // condition or locale.
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
                time = true;
            }
            if (inside.size() > 1 && inside.front() == '$' && inside[1] != '-') {
                currency = true;
            }
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '%') {
            percent = true;
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
            date = true;
        } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
            time = true;
        } else if (c == 'm' || c == 'M') {
            // A month, or minutes beside hours and seconds: either way a date or time.
            date = true;
        }
    }
    if (percent && !date && !time) {
        return FormatKind::kPercentage;
    }
    // An m sets date though it may mean minutes, so time wins unless a y or d stands in the code.
    // "h:mm" is a time; "d/m/yy h:mm" goes on to the next test and is a date.
    if (time && !(date && code.find_first_of("yYdD") != std::string_view::npos)) {
        return FormatKind::kTime;
    }
    if (date) {
        return FormatKind::kDate;
    }
    // An exponent goes before a currency sign: "$0.0E+00" sets both flags and is scientific.
    return percent      ? FormatKind::kPercentage
           : scientific ? FormatKind::kScientific
           : currency   ? FormatKind::kCurrency
                        : FormatKind::kOther;
}

class StylesHandler : public XmlHandler {
public:
    // Indexed by a cell's s attribute, so an xf without a usable numFmtId still takes a place, as
    // kOther.
    std::vector<FormatKind> cellFormats;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "numFmt") {
            uint64_t id = 0;
            const char* code = Attribute(attributes, "formatCode");
            if (ParseIndex(Attribute(attributes, "numFmtId"), UINT32_MAX, id) && code != nullptr) {
                if (m_custom.size() == kMaxCellFormats) {
                    reader->FailHere("more than " + std::to_string(kMaxCellFormats) +
                                     " number formats");
                }
                // An id declared twice takes its last code.
                m_custom[id] = CustomFormatKind(code);
            }
        } else if (name == "cellXfs") {
            // Other lists of a styles part, such as cellStyleXfs, hold xf elements too; counting
            // those would shift the indexes that cells use.
            m_inCellFormats = true;
        } else if (m_inCellFormats && name == "xf") {
            if (cellFormats.size() == kMaxCellFormats) {
                reader->FailHere("more than " + std::to_string(kMaxCellFormats) + " cell formats");
            }
            uint64_t id = 0;
            FormatKind kind = FormatKind::kOther;
            if (ParseIndex(Attribute(attributes, "numFmtId"), UINT32_MAX, id)) {
                // A declared format goes before the built-in one of the same id. The id is
                // resolved here and not later, so the numFmt elements must stand before cellXfs,
                // as they do in a styles part.
                auto custom = m_custom.find(id);
                kind = custom != m_custom.end() ? custom->second : BuiltInFormatKind(id);
            }
            cellFormats.push_back(kind);
        }
    }
    void End(std::string_view name) override {
        if (name == "cellXfs") {
            m_inCellFormats = false;
        }
    }

private:
    std::map<uint64_t, FormatKind> m_custom;
    bool m_inCellFormats = false;
};

// ---- The worksheets ----

struct SheetLimits {
    int rows;
    int columns;
};

// Turns one worksheet part into m_sheet.cells. StartRow and StartCell set the place and reset the
// cell's state, Text fills the RawText that m_into points at, and EndCell decides what the cell
// holds. Places must rise strictly, so the cells come out row by row, left to right, without
// repeats.
class WorksheetHandler : public XmlHandler {
public:
    // lenient: a cell that no sheet can hold is left out, the first of them noted in
    // sheet.problem, rather than thrown.
    // keepUnreadable: WorkbookReadOptions::keepUnreadableTexts.
    WorksheetHandler(const std::vector<CellText>& strings, const std::vector<FormatKind>& formats,
                     SheetLimits limits, WorkbookWorksheet& sheet, bool lenient,
                     bool keepUnreadable)
        : m_strings(strings),
          m_formats(formats),
          m_limits(limits),
          m_sheet(sheet),
          m_lenient(lenient),
          m_keepUnreadable(keepUnreadable) {}
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (name == "row") {
            StartRow(Attribute(attributes, "r"));
        } else if (name == "c") {
            StartCell(attributes);
        } else if (!m_inCell) {
            return;
        } else if (name == "v") {
            m_value.Clear();
            m_hasValue = true;
            // Sends the characters that follow into the value until an end tag sets m_into to
            // null. Text between elements, such as the indentation of the XML, therefore goes
            // nowhere.
            m_into = &m_value;
        } else if (name == "f") {
            m_formula.Clear();
            m_hasFormula = true;
            const char* type = Attribute(attributes, "t");
            m_sharedFormula = type != nullptr && std::string_view(type) == "shared";
            m_into = &m_formula;
        } else if (name == "is") {
            m_inline.Clear();
            // Opens the way for the t elements inside, which set m_into themselves: an inline text
            // may be several runs, and they are joined.
            m_hasInline = true;
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_hasInline && m_phonetic == 0) {
            m_into = &m_inline;
        }
    }
    void End(std::string_view name) override {
        if (name == "sheetData") {
            m_inData = false;
        } else if (name == "c" && m_inCell) {
            // Covers the failures of EndCell alone. A row or cell out of order, a reference that
            // names no cell, or malformed XML ends the read, lenient or not.
            try {
                EndCell();
            } catch (ReadFailure& failure) {
                if (!m_lenient) {
                    throw;
                }
                if (m_sheet.problem.status == kStatusOk) {
                    m_sheet.problem = std::move(failure.problem);
                }
            }
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "v" || name == "f" || name == "t") {
            m_into = nullptr;
        }
    }
    void Text(std::string_view text) override {
        if (m_into) {
            m_into->Add(text);
        }
    }

private:
    WorkbookProblem ProblemAtCell(const std::string& what, ConvStatus status) const {
        return WorkbookProblem{status,
                               m_sheet.name + "!" + WorkbookCellName(m_row, m_column) + ": " + what,
                               m_row, m_column};
    }
    [[noreturn]] void FailAtCell(const std::string& what,
                                 ConvStatus status = kStatusCsvCannotOpen) {
        throw ReadFailure{ProblemAtCell(what, status)};
    }

    void StartRow(const char* ref) {
        uint64_t row = 0;
        if (ref == nullptr) {
            // A row without a number follows the last one: after row 7 it is row 8, and at the
            // start it is row 1.
            row = static_cast<uint64_t>(m_rowOfLast) + 1;
        } else if (!ParseIndex(ref, kWorkbookMostRows, row) || row == 0) {
            reader->FailHere("a row numbered \"" + std::string(ref) + "\"");
        }
        if (static_cast<int>(row) <= m_rowOfLast) {
            reader->FailHere("row " + std::to_string(row) + " comes after row " +
                             std::to_string(m_rowOfLast) + " (rows out of order or repeated)");
        }
        m_row = static_cast<int>(row);
        m_rowOfLast = m_row;
        // Lets the row's first cell stand in any column, as StartCell wants each one to lie right
        // of m_column.
        m_column = 0;
    }

    void StartCell(const XML_Char** attributes) {
        const char* ref = Attribute(attributes, "r");
        // Row and column start as the place after the last cell, which a cell without a reference
        // takes: after B7 it is C7.
        int row = m_row == 0 ? 1 : m_row;
        int column = m_column + 1;
        if (ref != nullptr && !ParseCellReference(ref, row, column)) {
            reader->FailHere("a cell named \"" + std::string(ref) + "\", which is no cell");
        }
        if (m_row == 0) {
            m_row = row;  // cells outside a row element
            m_rowOfLast = row;
        }
        // A reference must agree with its row element and lie right of the cell before. A repeated
        // cell fails here too: for a second B7, 2 <= 2.
        if (row != m_row || column <= m_column || column > kWorkbookMostColumns) {
            reader->FailHere("the cell " +
                             (ref ? std::string(ref) : WorkbookCellName(row, column)) +
                             " comes after " + WorkbookCellName(m_row, m_column) + " in row " +
                             std::to_string(m_row) + " (cells out of order or repeated)");
        }
        m_column = column;
        m_inCell = true;
        m_unreadable = WorkbookProblem{};
        // The RawTexts keep the bytes of an earlier cell until a new v, f or is clears them, so
        // EndCell must ask these flags before it uses one.
        m_hasValue = m_hasFormula = m_hasInline = m_sharedFormula = false;
        m_phonetic = 0;
        m_into = nullptr;
        const char* type = Attribute(attributes, "t");
        // A cell without a type holds a number, the case that EndCell's last branch takes.
        m_type = type ? type : "n";
        uint64_t style = 0;
        m_format = FormatKind::kOther;
        // A style that is absent, malformed or beyond the list leaves the format at kOther and is
        // no failure.
        if (ParseIndex(Attribute(attributes, "s"), kMaxCellFormats, style) &&
            style < m_formats.size()) {
            m_format = m_formats[static_cast<size_t>(style)];
        }
    }

    // A text of the cell into its Windows-1252 form, or its failure.
    std::string Take(const CellText& text) {
        if (text.problem == CellText::Problem::kTooLong) {
            FailAtCell("the text holds more than " + std::to_string(kMaxCellTextLength) +
                           " characters, the most a cell holds",
                       kStatusLineTooLong);
        }
        if (text.problem == CellText::Problem::kCharacter) {
            const std::string what =
                "the character " + DescribeCharacter(text.character) +
                (text.character == 0 ? " (NUL) cannot stand in a cell's text: remove it"
                                     : " is not in Windows-1252, the character set of the "
                                       "handheld: replace it");
            if (!m_keepUnreadable) {
                FailAtCell(what);
            }
            // Kept aside, not thrown: EndCell stores it beside the cell. The text returned is then
            // the workbook's own UTF-8, which ToCellText leaves for this problem.
            m_unreadable = ProblemAtCell(what, kStatusCsvCannotOpen);
        }
        return text.text;
    }

    void EndCell() {
        // Cleared before anything can throw, so that a cell left out of a lenient read does not
        // stay open.
        m_inCell = false;
        WorkbookCell cell;
        cell.row = m_row;
        cell.column = m_column;
        // A formula goes before the value beside it, which is its last result: "SUM(A1:A3)" is
        // kept as "=SUM(A1:A3)". The test of tooLong is needed for a formula whose first piece
        // passed the cap, since its bytes are empty and it would otherwise count as having no
        // text.
        if (m_hasFormula && (!m_formula.bytes.empty() || m_formula.tooLong)) {
            RawText formula;
            formula.Add("=");
            formula.Add(m_formula.bytes);
            // The bytes of a formula that was cut short may fit the new RawText, so the flag has
            // to be carried over by hand.
            formula.tooLong = formula.tooLong || m_formula.tooLong;
            cell.text = Take(ToCellText(formula, false));
        } else if (m_hasFormula && m_sharedFormula) {
            // Reached when a shared formula has no text of its own here; the cell that does hold
            // the text took the branch above. An empty f element of another type goes on to the
            // cell's value.
            FailAtCell(
                "the formula is one of a spreadsheet's shared formulas, whose text stands "
                "in another cell only: give the cell a formula of its own (or save the "
                "workbook with LibreOffice)");
        } else if (m_type == "inlineStr") {
            if (!m_hasInline) {
                return;
            }
            cell.text = Take(ToCellText(m_inline, true));
        } else if (!m_hasValue) {
            return;  // a cell with a format alone
        } else if (m_type == "s") {
            uint64_t index = 0;
            // An empty value fails as well, since ParseIndex wants at least one digit. Index 2
            // needs three shared texts.
            if (!ParseIndex(m_value.bytes.c_str(), UINT32_MAX, index) ||
                index >= m_strings.size()) {
                FailAtCell("the cell names the shared text " + m_value.bytes +
                           ", which the workbook does not have");
            }
            cell.text = Take(m_strings[static_cast<size_t>(index)]);
        } else if (m_type == "str") {
            cell.text = Take(ToCellText(m_value, true));
        } else if (m_type == "b") {
            // Any value but "1" gives FALSE.
            cell.text = m_value.bytes == "1" ? "TRUE" : "FALSE";
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kBoolean;
        } else if (m_type == "e") {
            // Here and for a date text, _xHHHH_ is left as it stands; it is undone in the shared,
            // inline and "str" texts.
            cell.text = Take(ToCellText(m_value, false));
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kError;
        } else if (m_type == "d") {
            cell.text = Take(ToCellText(m_value, false));
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kDateText;
        } else {
            // Must run before m_negativeZero is tested below, as NumberText sets it.
            cell.text = NumberText();
            cell.isValue = true;
            switch (m_format) {
                case FormatKind::kDate:
                    cell.kind = WorkbookValueKind::kDate;
                    break;
                case FormatKind::kTime:
                    cell.kind = WorkbookValueKind::kTime;
                    break;
                case FormatKind::kPercentage:
                    cell.kind = WorkbookValueKind::kPercentage;
                    break;
                case FormatKind::kCurrency:
                    cell.kind = WorkbookValueKind::kCurrency;
                    break;
                case FormatKind::kScientific:
                    cell.kind = WorkbookValueKind::kScientific;
                    break;
                case FormatKind::kOther:
                    break;
            }
            // Takes the place of the kind that the format gave. ShortestDecimal writes -0 as "0",
            // so the kind is what still tells it from 0.
            if (m_negativeZero) {
                cell.kind = WorkbookValueKind::kNegativeZero;
            }
        }
        // Stands before the limits, so an empty text beyond the last row or column is dropped and
        // is no failure.
        if (cell.text.empty()) {
            return;
        }
        if (m_row > m_limits.rows) {
            FailAtCell("the cell lies below row " + std::to_string(m_limits.rows) +
                           ", the last row of a sheet",
                       kStatusTooManyRows);
        }
        if (m_column > m_limits.columns) {
            FailAtCell("the cell lies right of column " + ColumnLetters(m_limits.columns) +
                           ", the last column of a sheet",
                       kStatusTooManyColumns);
        }
        // Pairs the problem with the index that the cell is about to get, so it must come before
        // the push_back. A cell refused by the limits above leaves no entry.
        if (m_unreadable.status != kStatusOk) {
            m_sheet.unreadable.emplace_back(m_sheet.cells.size(), std::move(m_unreadable));
            m_unreadable = WorkbookProblem{};
        }
        m_sheet.cells.push_back(std::move(cell));
    }

    std::string NumberText() {
        const std::string& text = m_value.bytes;
        // White space around the number is cut off, because strtod must end exactly at the last
        // character to pass the test below.
        const size_t start = text.find_first_not_of(" \t\n");
        const size_t end = text.find_last_not_of(" \t\n");
        const std::string number =
            start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
        // Shuts out forms that strtod takes but a cell may not hold: "inf", "nan" and hexadecimal
        // such as "0x1F". "1-2" passes here and fails because strtod stops after the 1; "1e999"
        // becomes infinite and fails isfinite.
        const bool plain =
            !number.empty() && number.find_first_not_of("0123456789+-.eE") == std::string::npos;
        char* stop = nullptr;
        errno = 0;
        const double value = plain ? std::strtod(number.c_str(), &stop) : 0;
        if (!plain || stop != number.c_str() + number.size() || !std::isfinite(value)) {
            FailAtCell("the cell's number \"" + text.substr(0, 40) + "\" is no number");
        }
        // -0 compares equal to 0, so the sign bit is what finds it.
        m_negativeZero = value == 0 && std::signbit(value);
        return ShortestDecimal(value);
    }

    // The shared texts, the formats and the worksheet belong to ReadWorkbook and must outlive the
    // handler.
    const std::vector<CellText>& m_strings;
    const std::vector<FormatKind>& m_formats;
    SheetLimits m_limits;
    WorkbookWorksheet& m_sheet;
    bool m_lenient = false;
    bool m_keepUnreadable = false;
    WorkbookProblem m_unreadable;  // of the cell in hand
    bool m_negativeZero = false;   // its number is -0
    bool m_inData = false;
    bool m_inCell = false;
    int m_row = 0;
    int m_rowOfLast = 0;
    int m_column = 0;
    std::string m_type;
    FormatKind m_format = FormatKind::kOther;
    bool m_hasValue = false;
    bool m_hasFormula = false;
    bool m_sharedFormula = false;
    bool m_hasInline = false;
    int m_phonetic = 0;
    RawText m_value;
    RawText m_formula;
    RawText m_inline;
    RawText* m_into = nullptr;
};

// Runs one part through a parser of its own. What the handler gathered stays in it after the
// parser is gone, while its reader pointer is good only during the call. Finish comes after the
// whole part has been read and its check sum compared.
template <class Handler>
void ReadWith(Archive& archive, const std::string& part, Handler& handler) {
    XmlReader reader(part, handler);
    handler.reader = &reader;
    archive.Read(part, [&reader](const char* data, size_t size) { reader.Feed(data, size); });
    reader.Finish();
    handler.reader = nullptr;
}

}  // namespace

std::string WorkbookCellName(int row, int column) {
    return ColumnLetters(column) + std::to_string(row);
}

std::string ShortestDecimal(double value) {
    // Takes -0 as well, which compares equal to 0. The value must be finite, as NumberText sees
    // to: the text of an infinity has no exponent to take apart below.
    if (value == 0) {
        return "0";
    }
    // The fewest significant digits that read back as value, as d.ddde±x.
    std::array<char, 40> buffer{};
    int digits = 1;
    // Seventeen significant digits tell any two doubles apart, so a match is found by then. 0.1
    // matches at the first try as "1e-01"; 1234.5 needs five digits, "1.2345e+03".
    for (; digits <= 17; ++digits) {
        std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, value);
        if (std::strtod(buffer.data(), nullptr) == value) {
            break;
        }
    }
    const std::string_view scientific(buffer.data());
    const bool negative = scientific.front() == '-';
    const size_t e = scientific.find('e');
    // The digits without sign and point: "1.2345e+03" gives "12345", with exponent 3.
    std::string mantissa;
    for (char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            mantissa.push_back(c);
        }
    }
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
    const int count = static_cast<int>(mantissa.size());
    std::string out = negative ? "-" : "";
    // From these bounds on, the number is written with an exponent: 1e21 gives "1e+21" and 1e-7
    // gives "1e-7", while 1e20 and 1e-6 are written out in full.
    if (exponent >= 21 || exponent <= -7) {
        out += mantissa.substr(0, 1);
        if (count > 1) {
            out += "." + mantissa.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    } else if (exponent < 0) {
        // 0.05 has the digit "5" and exponent -2, so 2 - 1 = 1 zero stands between the point and
        // the digit.
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else if (exponent + 1 >= count) {
        // 1500 has the digits "15" and exponent 3, so 3 + 1 - 2 = 2 zeros are added.
        out += mantissa + std::string(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
        // "12345" with exponent 3 is split after 3 + 1 = 4 digits: "1234.5".
        out += mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
               mantissa.substr(static_cast<size_t>(exponent + 1));
    }
    return out;
}

// A false leaves the reason in problem, and workbook may then be partly filled. ReadFailure is
// what gets caught here; another exception, such as the std::bad_alloc of XmlReader, goes on to
// the caller.
bool ReadWorkbook(std::string_view bytes, std::string_view dataSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits,
                  const WorkbookReadOptions& options) {
    const SheetChooser& choose = options.choose;
    try {
        workbook = Workbook{};
        Archive archive(bytes, limits);
        WorkbookPartHandler parts;
        ReadWith(archive, "xl/workbook.xml", parts);
        if (parts.sheets.empty()) {
            Fail("xl/workbook.xml: the workbook has no worksheet");
        }
        RelationshipsHandler relationships;
        ReadWith(archive, "xl/_rels/workbook.xml.rels", relationships);

        // This part and the styles may be absent. A cell that names a shared text then fails,
        // while one that names a style is read as kOther.
        SharedStringsHandler strings(limits);
        if (archive.Has("xl/sharedStrings.xml")) {
            ReadWith(archive, "xl/sharedStrings.xml", strings);
        }
        StylesHandler styles;
        if (archive.Has("xl/styles.xml")) {
            ReadWith(archive, "xl/styles.xml", styles);
        }
        for (const SheetEntryRef& sheet : parts.sheets) {
            workbook.worksheetNames.push_back(sheet.name);
        }
        // Leads from a worksheet's relationship id to its target, from there to the part, and
        // reads it into the given worksheet.
        auto readSheet = [&](const SheetEntryRef& entry, SheetLimits bounds,
                             WorkbookWorksheet& into, bool lenient) {
            auto target = relationships.targets.find(entry.relationship);
            if (target == relationships.targets.end()) {
                Fail("xl/workbook.xml: the worksheet \"" + entry.name +
                     "\" has no part (its relationship " + entry.relationship + " is missing)");
            }
            const std::string part = WorkbookTargetPart(
                target->second, relationships.external[entry.relationship], entry.name);
            into.name = entry.name;
            WorksheetHandler handler(strings.strings, styles.cellFormats, bounds, into, lenient,
                                     options.keepUnreadableTexts);
            ReadWith(archive, part, handler);
        };
        std::vector<size_t> others;  // the worksheets that may be the sheet
        for (size_t i = 0; i < parts.sheets.size(); ++i) {
            // The first worksheet of this name is the data; another of the same name joins the
            // others. The data is bound by a spreadsheet's limits, not by those of a sheet.
            if (parts.sheets[i].name == dataSheetName && !workbook.hasData) {
                readSheet(parts.sheets[i], SheetLimits{kWorkbookMostRows, kWorkbookMostColumns},
                          workbook.data, false);
                workbook.hasData = true;
            } else {
                others.push_back(i);
            }
        }
        if (others.empty()) {
            Fail("the workbook's only worksheet is \"" + std::string(dataSheetName) +
                 "\", which holds what the database holds besides its texts: the sheet's own "
                 "worksheet is missing");
        }
        constexpr SheetLimits kSheet{kSheetRows, kSheetColumns};
        // With nothing to choose from, or no data to choose by, the first of the others is the
        // sheet. It is not read leniently, so its first bad cell fails the whole read.
        if (!choose || !workbook.hasData || others.size() == 1) {
            workbook.sheetIndex = others.front();
            readSheet(parts.sheets[others.front()], kSheet, workbook.sheet, false);
            return true;
        }
        // Given its full size at once, so that a worksheet does not move while a handler refers to
        // it. Each candidate read adds to the archive's total of inflated bytes.
        std::vector<WorkbookWorksheet> candidates(others.size());
        for (size_t i = 0; i < others.size(); ++i) {
            readSheet(parts.sheets[others[i]], kSheet, candidates[i], true);
        }
        // choose must leave an index below candidates.size() here, as it is used as it stands.
        // When it returns false, problem is whatever it put there.
        size_t chosen = 0;
        if (!choose(workbook.data, candidates, chosen, problem)) {
            return false;
        }
        // The lenient read merely noted this problem. It becomes the failure now that its
        // worksheet is the one wanted; problems of the other candidates are dropped.
        if (candidates[chosen].problem.status != kStatusOk) {
            problem = std::move(candidates[chosen].problem);
            return false;
        }
        workbook.sheet = std::move(candidates[chosen]);
        // Goes from the place among the candidates back to the place in xl/workbook.xml. With the
        // data second of three worksheets, others is {0, 2}, and chosen = 1 gives 2.
        workbook.sheetIndex = others[chosen];
        return true;
    } catch (ReadFailure& failure) {
        problem = std::move(failure.problem);
        return false;
    }
}

}  // namespace tabrel
