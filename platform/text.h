// Small text rules that several layers share: the ASCII letter case and white space of the C
// locale, a copy cut to a fixed buffer, and the UTF-8 byte order mark.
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

// True when text, its A to Z lowered, is lower (which is in lower case).
inline bool EqualsLowerAscii(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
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
