// File names as systems that give them to programs in UTF-8 do: converted like the texts.
#include "cli/text_encoding.h"

namespace tabrel {

std::string FileNameToWindows1252(std::string_view name, std::string& out) {
    size_t bad = 0;
    if (ConvertText(TextDirection::kUtf8ToWindows1252, name, out, &bad)) {
        return {};
    }
    return DescribeBadCharacter(TextDirection::kUtf8ToWindows1252, name, bad);
}

}  // namespace tabrel
