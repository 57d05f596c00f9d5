/*
 * Converts between Windows-1252 and UTF-8 one character at a time by way of its code point,
 * appending to out. The first character that fails ends the work: out keeps what came before it,
 * and badOffset, set only then, gets its first byte's offset.
 */
#include "cli/windows1252.h"

namespace tabrel {

bool ConvertWindows1252ByTable(TextDirection direction, std::string_view text, std::string& out,
                               size_t* badOffset) {
    if (direction == TextDirection::kWindows1252ToUtf8) {
        // A lower bound only: one byte can become up to three in UTF-8, so out may still grow.
        out.reserve(out.size() + text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t codePoint = 0;
            if (!Windows1252ToCodePoint(static_cast<unsigned char>(text[i]), codePoint)) {
                *badOffset = i;
                return false;
            }
            AppendUtf8(codePoint, out);
        }
        return true;
    }
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8(text, i, codePoint) || !CodePointToWindows1252(codePoint, byte)) {
            *badOffset = i;
            return false;
        }
        out.push_back(static_cast<char>(byte));
        // Steps over the whole character just decoded: the euro sign, E2 82 AC, gives one byte,
        // 0x80, and moves i by 3.
        i += Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    }
    return true;
}

}  // namespace tabrel
