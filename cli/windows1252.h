// Windows-1252 by a table of its own, without the C library: the converter's text conversions
// in the browser, where the C library's iconv substitutes what it cannot convert. It follows
// text_encoding.h's rules: nothing is substituted, and the five bytes that Windows-1252 leaves
// undefined are no characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/text_encoding.h"

namespace tabrel {

// The character of a Windows-1252 byte; false for the five undefined bytes.
bool Windows1252ToCodePoint(unsigned char byte, uint32_t& codePoint);

// The Windows-1252 byte of a character; false for a character that Windows-1252 lacks.
bool CodePointToWindows1252(uint32_t codePoint, unsigned char& byte);

// ConvertText by the table: the same contract.
bool ConvertWindows1252ByTable(TextDirection direction, std::string_view text, std::string& out,
                               size_t* badOffset);

}  // namespace tabrel
