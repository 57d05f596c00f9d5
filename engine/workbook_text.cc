#include "engine/workbook_text.h"

#include "engine/windows1252.h"

namespace tabrel {
namespace {

// The characters that a workbook text holds as _xHHHH_.
bool WrittenEscaped(uint32_t codePoint) {
    return codePoint < 0x20 && codePoint != '\t' && codePoint != '\n';
}

// True when the underscore at text[at] would begin an escape in what is written: "_x" (or
// "_X") and four hexadecimal digits, then an underscore or a character written escaped.
bool UnderscoreBeginsEscape(std::string_view text, size_t at) {
    constexpr size_t kEnd = kWorkbookEscapeLength - 1;  // the place of the closing underscore
    if (text.size() - at <= kEnd || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
        return false;
    }
    for (size_t i = 2; i < kEnd; ++i) {
        if (HexDigitValue(text[at + i]) < 0) {
            return false;
        }
    }
    const char next = text[at + kEnd];
    return next == '_' || WrittenEscaped(WorkbookCodePoint(static_cast<unsigned char>(next)));
}

// Appends "_xHHHH_" for a character below U+10000.
void AppendEscape(uint32_t codePoint, std::string& out) {
    const char escape[kWorkbookEscapeLength] = {'_',
                                                'x',
                                                kUpperHexDigits[(codePoint >> 12) & 0xF],
                                                kUpperHexDigits[(codePoint >> 8) & 0xF],
                                                kUpperHexDigits[(codePoint >> 4) & 0xF],
                                                kUpperHexDigits[codePoint & 0xF],
                                                '_'};
    out.append(escape, kWorkbookEscapeLength);
}

}  // namespace

uint32_t WorkbookCodePoint(unsigned char byte) {
    uint32_t codePoint = 0;
    return Windows1252ToCodePoint(byte, codePoint) ? codePoint : byte;
}

bool WorkbookByte(uint32_t codePoint, unsigned char& byte) {
    if (CodePointToWindows1252(codePoint, byte)) {
        return true;
    }
    // The five bytes that Windows-1252 leaves undefined.
    if (codePoint == 0x81 || codePoint == 0x8D || codePoint == 0x8F || codePoint == 0x90 ||
        codePoint == 0x9D) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    return false;
}

void AppendWorkbookText(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t codePoint = WorkbookCodePoint(static_cast<unsigned char>(text[i]));
        if (WrittenEscaped(codePoint)) {
            AppendEscape(codePoint, out);
        } else if (codePoint == '_' && UnderscoreBeginsEscape(text, i)) {
            AppendEscape('_', out);
        } else {
            AppendUtf8(codePoint, out);
        }
    }
}

}  // namespace tabrel
