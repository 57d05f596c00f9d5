/*
 * Turns output bytes into UTF-16 from left to right: each position is tried as UTF-8 first and
 * read as one Windows-1252 byte only when that fails.
 */
#include "cli/console_text.h"

#include <cstdint>

#include "engine/windows1252.h"

namespace tabrel {
namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

void AppendUtf16(uint32_t codePoint, std::u16string& out) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // Leaves 20 bits, split ten and ten: U+1F4CA becomes 0xF4CA, so the pair is 0xD83D 0xDCCA.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

}  // namespace

void AppendConsoleCharacters(std::string_view bytes, std::u16string& out) {
    for (size_t at = 0; at < bytes.size();) {
        uint32_t codePoint = 0;
        if (DecodeUtf8(bytes, at, codePoint)) {
            AppendUtf16(codePoint, out);
            at += Utf8SequenceLength(static_cast<unsigned char>(bytes[at]));
            continue;
        }
        if (Windows1252ToCodePoint(static_cast<unsigned char>(bytes[at]), codePoint)) {
            AppendUtf16(codePoint, out);
        } else {
            out.push_back(kReplacementCharacter);
        }
        // A single byte, so that the next one gets its own try as UTF-8.
        ++at;
    }
}

}  // namespace tabrel
