// The XML of a workbook's parts: expat, with no DOCTYPE, a depth cap and a memory cap, each
// part streamed from the archive into a handler. Internal to the workbook library.
#pragma once

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/workbook/read_failure.h"
#include "engine/workbook/workbook_archive.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// Whether the XML parser of this thread last met memory that the system refused (rather than
// its own cap).
bool ParserShortOfMemory();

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
    [[noreturn]] void FailHere(const std::string& what, ConvStatus status = kStatusWorkbookRefused,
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
        // A shortage of the process, whatever expat calls it: a failed allocation while it
        // binds a namespace prefix is "unbound prefix", not "out of memory".
        if (ParserShortOfMemory()) {
            throw std::bad_alloc();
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
