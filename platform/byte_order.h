// The fixed-width numbers of the files we read and write, whatever the processor's own order:
// big-endian, the sheet database's sizes, offsets, versions and counts; little-endian, its
// attributes and sheet numbers, the registry's REG_DWORD and the workbook's zip archive. Each form
// has one Load and one Store here and nowhere else; compilers make each a plain load or store (with
// a byte swap where the orders differ). The 32-bit ones give or take the number as the caller keeps
// it, signed or not: the bytes are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tabrel {

inline constexpr size_t kDwordSize = 4;

template <class Int>
concept FourByteInteger = std::is_integral_v<Int> && sizeof(Int) == 4;

inline uint16_t LoadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void StoreBigEndian16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

inline uint16_t LoadLittleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void StoreLittleEndian16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

template <FourByteInteger Int = uint32_t>
inline Int LoadLittleEndian32(const uint8_t* p) {
    return static_cast<Int>((uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                            (uint32_t{p[1]} << 8) | p[0]);
}

template <FourByteInteger Int>
inline void StoreLittleEndian32(uint8_t* p, Int value) {
    const auto bits = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
    p[2] = static_cast<uint8_t>(bits >> 16);
    p[3] = static_cast<uint8_t>(bits >> 24);
}

}  // namespace tabrel
