// Windows-1252 by a table of its own, without the C library, and the UTF-8 forms of characters:
// the one table of it, for the
// workbook form's texts on every platform and for the converter's text conversions in the
// browser, where the C library's iconv substitutes what it cannot convert. The five bytes that
// Windows-1252 leaves undefined are no characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabrel {

// The character of a Windows-1252 byte; false for the five undefined bytes.
bool Windows1252ToCodePoint(unsigned char byte, uint32_t& codePoint);

// The Windows-1252 byte of a character; false for a character that Windows-1252 lacks.
bool CodePointToWindows1252(uint32_t codePoint, unsigned char& byte);

// Appends the UTF-8 form of a character (at most U+10FFFF) to out.
void AppendUtf8(uint32_t codePoint, std::string& out);

// The length of the UTF-8 sequence that lead begins (1 for ASCII), 0 for a byte that begins
// none.
size_t Utf8SequenceLength(unsigned char lead);

// Decodes the UTF-8 sequence at offset of text into codePoint. Returns false for anything but
// a well-formed sequence of the Unicode standard: no overlong forms, no surrogates, nothing
// beyond U+10FFFF, nothing cut off by the end of text.
bool DecodeUtf8(std::string_view text, size_t offset, uint32_t& codePoint);

}  // namespace tabrel
