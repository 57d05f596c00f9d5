// Little-endian numbers of up to four bytes, as the registry's REG_DWORD and the sheet
// database's attributes and sheet numbers hold them, whatever the processor's own order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabrel {

inline constexpr size_t kDwordSize = 4;

// Returns the n bytes at p (n at most 4) read as a little-endian number.
inline uint32_t LoadLittleEndian(const uint8_t* p, size_t n) {
    uint32_t value = 0;
    for (size_t i = n; i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Stores the low n bytes of value (n at most 4) at p, lowest byte first.
inline void StoreLittleEndian(uint8_t* p, uint32_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace tabrel
