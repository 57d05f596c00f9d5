// Small text rules that several layers share: the ASCII letter case and white space of the C
// locale, hexadecimal digits, a copy cut to a fixed buffer, and the UTF-8 byte order mark.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tabrel {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Lowers A to Z; every other byte stays as it is, whatever the locale.
inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Raises a to z; every other byte stays as it is, whatever the locale.
inline char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b are equal but for the case of A to Z, as _stricmp compares in the C locale:
// no other byte is folded (not the letters of Windows-1252 above 0x7F, nor "@" with "`").
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// True when text starts with start but for the case of A to Z.
inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, start.size()), start);
}

// True when text ends with end but for the case of A to Z.
inline bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           EqualsIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

// The hexadecimal digits of the values 0 to 15, in upper and in lower case.
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

// The value of a hexadecimal digit (0 to 9, A to F, a to f), -1 for any other byte.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The white space that atoi skips in the C locale: space, tab, LF, VT, FF and CR.
inline bool IsAtoiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies at most size - 1 bytes of text into target, which holds size bytes (size at least 1),
// and terminates it.
inline void CopyCut(char* target, size_t size, std::string_view text) {
    size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

}  // namespace tabrel
