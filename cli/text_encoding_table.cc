// ConvertText by our own Windows-1252 table, where the C library has no iconv that refuses
// what it cannot convert (emscripten's).
#include "cli/text_encoding.h"

namespace tabrel {

void KeepTextConversions() {
    // Nothing to load: the conversion needs no file.
}

bool ConvertText(TextDirection direction, std::string_view text, std::string& out,
                 size_t* badOffset) {
    return ConvertWindows1252ByTable(direction, text, out, badOffset);
}

}  // namespace tabrel
