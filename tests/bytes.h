// Bytes laid out by hand for tests and test checks, on their own, so that a mistake shared with
// the engine's byte order cannot hide. Numbers of the databases are big-endian except the cell
// attributes and the values of record 2, which are little-endian 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tabrel::testing {

// One byte: the low 8 bits of v.
inline std::string Byte(uint32_t v) {
    return std::string(1, static_cast<char>(v & 0xFF));
}
// The bytes given, each the low 8 bits of its value.
inline std::string Bytes(std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values) {
        s += Byte(v);
    }
    return s;
}
// n bytes of the value v.
inline std::string Filled(size_t n, uint32_t v) {
    return std::string(n, static_cast<char>(v & 0xFF));
}
inline std::string Be16(uint32_t v) {
    return Byte(v >> 8) + Byte(v);
}
inline std::string Be32(uint32_t v) {
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}
inline std::string Le32(uint32_t v) {
    return Byte(v) + Byte(v >> 8) + Byte(v >> 16) + Byte(v >> 24);
}

// The big-endian number of n bytes (at most 4) at bytes[at]; the caller checks the bounds.
inline uint32_t ReadBe(std::string_view bytes, size_t at, size_t n) {
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}
// The little-endian 32-bit number at bytes[at]; the caller checks the bounds.
inline uint32_t ReadLe32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

}  // namespace tabrel::testing
