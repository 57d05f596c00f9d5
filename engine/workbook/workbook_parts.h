// The layers that the workbook readers share (xlsx_reader.cc, ods_reader.cc): the archive,
// read with minizip's unzip over the bytes in memory within the caps of xlsx_reader.h; each
// part streamed into expat with no DOCTYPE, a depth cap and a memory cap; a cell's text
// gathered within its cap and turned into the database's Windows-1252; the failure that a
// reader throws, which ReadWorkbook turns into its WorkbookProblem. Internal to the workbook
// library.
#pragma once

#include <expat.h>
#include <unzip.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workbook/xlsx_reader.h"
#include "platform/file.h"

namespace tabrel::workbook_parts {

// A failure while reading: what the caller's WorkbookProblem receives.
struct ReadFailure {
    WorkbookProblem problem;
};

// Throws the failure.
[[noreturn]] void Fail(std::string reason, ConvStatus status = kStatusCsvCannotOpen, int row = 0,
                       int column = 0);

// Whether the XML parser of this thread last met memory that the system refused (rather than
// its own cap).
bool ParserShortOfMemory();

// ---- The archive: minizip's unzip over the bytes in memory, or over a file ----

struct MemoryStream {
    std::string_view bytes;
    uint64_t position = 0;
    // Where given, the archive is read from this file (of known size) in place of bytes; a
    // read error is kept here, as minizip's calls cannot carry it, and thrown again after them.
    InputFile* file = nullptr;
    std::exception_ptr readFailure;
    uint64_t size() const { return file != nullptr ? file->Size() : bytes.size(); }
    // Throws the read error a call met, if any.
    void ThrowReadFailure() const {
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
    }
};

// A part's name is a path inside the archive, never one that could lead out of it.
bool IsSafePartName(std::string_view name);

class Archive {
public:
    Archive(std::string_view bytes, const WorkbookLimits& limits);
    // Over the file in, of known size, read where minizip asks, not held whole. Throws
    // FileError for a read error.
    Archive(InputFile& in, const WorkbookLimits& limits);
    ~Archive() { unzClose(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Has(const std::string& name) const { return m_names.count(name) != 0; }

    // Streams the part's inflated bytes to sink(const char*, size_t), within the caps. again: a
    // part read once more to choose the sheet (at most twice more), whose bytes the cap on all
    // parts counted the first time.
    template <class Sink>
    void Read(const std::string& name, Sink sink, bool again = false) {
        // A read error of the file is thrown after every call, whatever minizip made of it.
        const int located = unzLocateFile(m_zip, name.c_str(), 1);
        m_memory.ThrowReadFailure();
        if (located != UNZ_OK) {
            Fail("not a workbook: the part " + name + " is missing");
        }
        unz_file_info64 info{};
        const int described =
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        m_memory.ThrowReadFailure();
        if (described != UNZ_OK ||
            (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
            Fail(name +
                 ": stored in a way this reader does not take (only stored or deflated "
                 "parts are read)");
        }
        if (info.flag & 1) {
            Fail(name +
                 ": encrypted (a workbook with a password cannot be read: save it "
                 "without one)");
        }
        const int opened = unzOpenCurrentFile(m_zip);
        m_memory.ThrowReadFailure();
        if (opened == Z_MEM_ERROR || opened == UNZ_INTERNALERROR) {
            throw std::bad_alloc();  // zlib's state or minizip's buffer: the process is short
        }
        if (opened != UNZ_OK) {
            Fail(name + ": cannot be read from the archive");
        }
        constexpr size_t kChunk = 64 * 1024;
        auto buffer = std::make_unique<char[]>(kChunk);
        uint64_t partBytes = 0;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer.get(), kChunk);
            if (n < 0 || m_memory.readFailure) {
                unzCloseCurrentFile(m_zip);
                m_memory.ThrowReadFailure();
                if (n == Z_MEM_ERROR) {
                    throw std::bad_alloc();  // inflate's window: the process is short
                }
                Fail(name + ": the archive is damaged (its compressed data cannot be inflated)");
            }
            if (n == 0) {
                break;
            }
            partBytes += static_cast<uint64_t>(n);
            m_inflated += again ? 0 : static_cast<uint64_t>(n);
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
        if (unzCloseCurrentFile(m_zip) == UNZ_CRCERROR) {
            Fail(name + ": the archive is damaged (its check sum does not match)");
        }
    }

private:
    void Open();
    // Every entry's name, checked: none may lead out of the archive.
    void CheckNames();

    MemoryStream m_memory;
    WorkbookLimits m_limits;
    unzFile m_zip = nullptr;
    std::map<std::string, int> m_names;
    uint64_t m_inflated = 0;
};

// ---- XML: expat, with no DOCTYPE, a depth cap and a memory cap ----

// The local name of an element or attribute whose namespace expat put before a '|'.
std::string_view LocalName(const XML_Char* name);

// The value of an attribute by local name, or nullptr.
const char* Attribute(const XML_Char** attributes, std::string_view local);

// What a part's reader does with its elements and texts.

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}
    // The same with the element's whole name ("namespace|local"), for a reader that tells
    // namespaces apart; by default the local name alone.
    virtual void StartFull(const XML_Char* name, const XML_Char** attributes) {
        Start(LocalName(name), attributes);
    }
    virtual void EndFull(const XML_Char* name) { End(LocalName(name)); }
};

class XmlReader {
public:
    XmlReader(std::string part, XmlHandler& handler);
    ~XmlReader() { XML_ParserFree(m_parser); }
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    void Feed(const char* data, size_t size) {
        constexpr size_t kMost = size_t{1} << 30;
        while (size > 0) {
            const size_t n = std::min(size, kMost);
            Parse(data, n, false);
            data += n;
            size -= n;
        }
    }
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
        if (m_stopped) {
            std::rethrow_exception(m_stopped);
        }
        const XML_Error code = XML_GetErrorCode(m_parser);
        if (code == XML_ERROR_NO_MEMORY && ParserShortOfMemory()) {
            throw std::bad_alloc();
        }
        if (code == XML_ERROR_NO_MEMORY) {
            FailHere("the XML needs more than " + std::to_string(kMaxXmlParserMemory >> 20) +
                     " MB to read (a start tag or name too large)");
        }
        FailHere(std::string("malformed XML: ") + XML_ErrorString(code));
    }
    // Runs a step of a handler; a failure stops the parser and is thrown again by Parse.
    template <class Step>
    void Guard(Step step) {
        if (m_stopped) {
            return;
        }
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
            if (++reader->m_depth > kMaxXmlDepth) {
                reader->FailHere("the XML nests more than " + std::to_string(kMaxXmlDepth) +
                                 " elements deep");
            }
            reader->m_handler.StartFull(name, attributes);
        });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) {
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard([&] {
            --reader->m_depth;
            reader->m_handler.EndFull(name);
        });
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
        auto* reader = static_cast<XmlReader*>(self);
        reader->Guard(
            [&] { reader->m_handler.Text(std::string_view(text, static_cast<size_t>(length))); });
    }
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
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
        if (bytes.size() + text.size() > kMaxRawTextBytes) {
            tooLong = true;
            return;
        }
        bytes.append(text);
    }
};

// A text as a cell of the database holds it, or why it cannot be one.
struct CellText {
    std::string text;
    enum class Problem { kNone, kTooLong, kCharacter } problem = Problem::kNone;
    uint32_t character = 0;
};

// Windows-1252 of a workbook text (UTF-8), its _xHHHH_ escapes undone when escaped.
CellText ToCellText(const RawText& raw, bool escaped);

// "U+0041 \"A\"": a character as a message names it.
std::string DescribeCharacter(uint32_t codePoint);

// The text of a cell of the worksheet sheetName, or its failure named at the cell (the status
// and reason WorkbookProblem describes).
std::string TakeCellText(const CellText& text, const std::string& sheetName, int row, int column);

// A number as a workbook spells it ("1234.5", "-1E-3", white space around it), finite; false
// for anything else.
bool ParseNumber(std::string_view text, double& value);

// ---- The sheet among the worksheets ----

// The refusal of a workbook whose only worksheet is the data worksheet.
[[noreturn]] void FailNoSheet(std::string_view dataSheetName);

// How a reader of the worksheets that may be the sheet takes each: passed by, read for the
// chooser's Count alone (its texts let go as they come), or read whole with its texts.
enum class CandidateRead { kPassBy, kCount, kKeep };

// Reads the worksheets that may be the sheet in their order, each as how says (one entry for
// each), the one kept into into, read with its first problem noted rather than thrown.
using CandidateReader =
    std::function<void(const std::vector<CandidateRead>& how, WorkbookWorksheet& into)>;

// The sheet that choose picks among the worksheets at others (their places among the
// worksheets; two or more, and workbook.data read) into workbook.sheet and sheetIndex, with the
// texts of one of them held at a time: read counts every one and keeps the one choose calls
// likely, and reads the one chosen again when it is another. held: the place among others of
// the worksheet that workbook.sheet holds already, read whole (and not counted), if any. False
// with problem filled in: choose's, or that of the worksheet chosen.
bool TakeChosenSheet(SheetChooser& choose, const std::vector<size_t>& others, Workbook& workbook,
                     std::optional<size_t> held, const CandidateReader& read,
                     WorkbookProblem& problem);

// ---- Cell references ----

// The rows and columns a worksheet read may fill.
struct SheetLimits {
    int rows;
    int columns;
    // Where given, the bytes kept of the text of a cell: 0 for the cells that are passed over,
    // unread and unkept (the parts of a worksheet that nothing reads, which would otherwise
    // cost memory without a bound); a longer text is cut to it.
    size_t (*keeps)(int row, int column) = nullptr;
};

// The bytes kept of a text that stands for a number: more than any number is spelled with, so
// that a text cut to it is still none and its message shows what it begins with.
inline constexpr size_t kNumberTextKept = 64;

// The cells of the second worksheet that its reader takes (sheet_xlsx.h): the first rows up to
// the last entry of records 1 and 2, the cell lines in their columns (three numbers, a text
// and the pieces of its exact form), as many lines as a sheet has cells.
size_t KeepsDataCell(int row, int column);

// "AB": the letters of a column from 1.
std::string ColumnLetters(int column);
// Reads "B7" into row and column; false for anything else within a spreadsheet's limits.
bool ParseCellReference(std::string_view ref, int& row, int& column);
// A positive number of at most most, in decimal digits alone.
bool ParseIndex(const char* text, uint64_t most, uint64_t& value);

// Streams the part through handler, which has a member reader for the time of it; again as
// Archive::Read takes it.
template <class Handler>
void ReadWith(Archive& archive, const std::string& part, Handler& handler, bool again = false) {
    XmlReader reader(part, handler);
    handler.reader = &reader;
    archive.Read(
        part, [&reader](const char* data, size_t size) { reader.Feed(data, size); }, again);
    reader.Finish();
    handler.reader = nullptr;
}

}  // namespace tabrel::workbook_parts
