// File names as systems that give them to programs in UTF-8 do: converted like the texts, by
// the engine's own table (Utf8FileNameToWindows1252).
#include "cli/text_encoding.h"

namespace tabrel {

std::string FileNameToWindows1252(std::string_view name, std::string& out) {
    return Utf8FileNameToWindows1252(name, out);
}

}  // namespace tabrel
