// A database text as a workbook text and back: its characters and the _xHHHH_ escape, both
// ways, in one place. The workbook's writer (workbook/sheet_xlsx) writes texts with it, its
// reader (workbook/cell_texts) reads them, and the core's text_rewrites reads an escape as
// a workbook reader would; so it sits in the core, which links no workbook library.
//
// Characters: the database's Windows-1252 bytes become UTF-8 by the one table of windows1252.h;
// the five bytes it leaves undefined (81, 8D, 8F, 90, 9D) become the control characters
// U+0081, U+008D, U+008F, U+0090 and U+009D, which XML holds as they are.
//
// The escape, as the workbook format asks of a text:
//   _xHHHH_   "_", "x" (a reader takes "X" too), four hexadecimal digits (written in upper
//             case, read in either), "_": the character U+HHHH
// Written so: the characters U+0001-U+0008 and U+000B-U+001F (carriage return too, which XML
// would read as a line feed); tabs and line feeds stay as they are. An underscore that would
// begin such a sequence in what is written ("_x" or "_X" and four hexadecimal digits in any
// case, then an underscore or a character written escaped) is written _x005F_. A reader turns
// each _xHHHH_ back into its character, left to right. A database text holds no NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tabrel {

inline constexpr size_t kWorkbookEscapeLength = 7;  // "_x0041_"

// The character of a database byte in a workbook: the table's, and for the five bytes that
// Windows-1252 leaves undefined the control character of the same number.
uint32_t WorkbookCodePoint(unsigned char byte);
// The database byte of a workbook's character, the other way; false for a character that
// Windows-1252 lacks.
bool WorkbookByte(uint32_t codePoint, unsigned char& byte);

// Appends a database text (Windows-1252) to out as a workbook text: UTF-8 with the escapes.
void AppendWorkbookText(std::string_view text, std::string& out);

// True when text holds an escape at at, whose character is then in codePoint.
inline bool ReadEscape(std::string_view text, size_t at, uint32_t& codePoint) {
    if (at >= text.size() || text.size() - at < kWorkbookEscapeLength || text[at] != '_' ||
        (text[at + 1] != 'x' && text[at + 1] != 'X') ||
        text[at + kWorkbookEscapeLength - 1] != '_') {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = at + 2; i < at + kWorkbookEscapeLength - 1; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    codePoint = value;
    return true;
}

}  // namespace tabrel
