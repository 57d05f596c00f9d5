// ConvertText by our own Windows-1252 table, where the C library has no iconv that refuses
// what it cannot convert (emscripten's).
#include "cli/text_encoding.h"
#include "cli/windows1252.h"

namespace tabrel {

bool ConvertText(TextDirection direction, std::string_view text, std::string& out,
                 size_t* badOffset) {
    return ConvertWindows1252ByTable(direction, text, out, badOffset);
}

std::string FileNameToWindows1252(std::string_view name, std::string& out) {
    size_t bad = 0;
    if (ConvertText(TextDirection::kUtf8ToWindows1252, name, out, &bad)) {
        return {};
    }
    return DescribeBadCharacter(TextDirection::kUtf8ToWindows1252, name, bad);
}

}  // namespace tabrel
