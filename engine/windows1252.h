// Windows-1252 by a table of its own, without the C library: the one table of it, for the
// workbook form's texts on every platform and for the converter's text conversions in the
// browser, where the C library's iconv substitutes what it cannot convert. The five bytes that
// Windows-1252 leaves undefined are no characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrel {

// The character of a Windows-1252 byte; false for the five undefined bytes.
bool Windows1252ToCodePoint(unsigned char byte, uint32_t& codePoint);

// The Windows-1252 byte of a character; false for a character that Windows-1252 lacks.
bool CodePointToWindows1252(uint32_t codePoint, unsigned char& byte);

// Appends the UTF-8 form of a character of the Basic Multilingual Plane to out.
void AppendUtf8(uint32_t codePoint, std::string& out);

}  // namespace tabrel
