#include "engine/workbook/workbook_xml.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace tabrel::workbook_parts {
namespace {

// The memory the parser of this thread may still take (expat's memory functions have no
// context of their own).
thread_local size_t t_parserMemoryLeft = 0;
// Whether the system refused the parser of this thread memory within that cap: a shortage of
// the process, not a fault of the workbook.
thread_local bool t_parserShortOfMemory = false;

struct ParserBlock {
    size_t size;
    alignas(std::max_align_t) unsigned char data[1];
};
constexpr size_t kBlockHead = offsetof(ParserBlock, data);

void* ParserMalloc(size_t size) {
    if (size > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* block = static_cast<ParserBlock*>(std::malloc(kBlockHead + size));
    if (block == nullptr) {
        t_parserShortOfMemory = true;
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
    if (size > old && size - old > t_parserMemoryLeft) {
        return nullptr;
    }
    auto* grown = static_cast<ParserBlock*>(std::realloc(block, kBlockHead + size));
    if (grown == nullptr) {
        t_parserShortOfMemory = true;
        return nullptr;
    }
    t_parserMemoryLeft = t_parserMemoryLeft + old - size;
    grown->size = size;
    return grown->data;
}

}  // namespace

bool ParserShortOfMemory() {
    return t_parserShortOfMemory;
}

// The local name of an element or attribute whose namespace expat put before a '|'.
std::string_view LocalName(const XML_Char* name) {
    std::string_view full(name);
    const size_t bar = full.rfind('|');
    return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// The value of an attribute by local name, or nullptr.
const char* Attribute(const XML_Char** attributes, std::string_view local) {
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
    t_parserMemoryLeft = kMaxXmlParserMemory;
    t_parserShortOfMemory = false;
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

}  // namespace tabrel::workbook_parts
