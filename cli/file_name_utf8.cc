// File names as systems that give them to programs in UTF-8 do: converted like the texts, by
// the engine's own table, so that a name needs no iconv (whose tables a process that has run
// out of open files cannot load, and then never loads).
#include "cli/text_encoding.h"
#include "engine/windows1252.h"

namespace tabrel {

std::string FileNameToWindows1252(std::string_view name, std::string& out) {
    for (size_t at = 0; at < name.size();) {
        uint32_t codePoint = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8(name, at, codePoint) || !CodePointToWindows1252(codePoint, byte)) {
            return DescribeBadCharacter(TextDirection::kUtf8ToWindows1252, name, at);
        }
        out.push_back(static_cast<char>(byte));
        at += Utf8SequenceLength(static_cast<unsigned char>(name[at]));
    }
    return {};
}

}  // namespace tabrel
