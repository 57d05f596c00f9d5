// Sixteen bytes looked at at once: the one place that decides how. Where SSE2 is there (every
// x86-64 processor, with GCC, Clang or MSVC, and WebAssembly's SIMD through emscripten's SSE2
// header) a ByteBlock is one SSE2 register; elsewhere it is sixteen bytes that a loop goes
// over, with the same results. The scanners and the writer say what they look for in these
// terms only:
//
//   Load, LoadAligned, LoadShort   sixteen bytes, or fewer with zeros after them
//   Repeat(c)                      c in each byte, to compare with
//   a == b, a.AtMost(b), a | b     per byte: 0xFF where it holds, else 0
//   Bits()                         bit i set where byte i has its high bit set
//   MaskOfAny(block, these)        bit i set where byte i equals any of these
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/hot_inline.h"

// TABREL_BYTE_BLOCK_SCALAR asks for the loop form where SSE2 is there too: for a test of that
// form alone (a program that defines it for every file it is built from).
#if !defined(TABREL_BYTE_BLOCK_SCALAR) && \
    (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#include <emmintrin.h>
#define TABREL_BYTE_BLOCK_SSE2 1
#else
#define TABREL_BYTE_BLOCK_SSE2 0
#endif

namespace tabrel {

class ByteBlock {
public:
    static constexpr size_t kSize = 16;

    // Bytes not yet set.
    ByteBlock() = default;

    // The kSize bytes at p.
    TABREL_HOT_INLINE static ByteBlock Load(const char* p) {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
        ByteBlock block;
        std::memcpy(block.m_bytes.data(), p, kSize);
        return block;
#endif
    }
    // The same, p aligned to kSize.
    TABREL_HOT_INLINE static ByteBlock LoadAligned(const char* p) {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
#else
        return Load(p);
#endif
    }
    // The n bytes at p, fewer than kSize, as the first bytes of a block, the others zero: read
    // in a few loads that stay inside them.
    TABREL_HOT_INLINE static ByteBlock LoadShort(const char* p, size_t n) {
#if TABREL_BYTE_BLOCK_SSE2
        auto load = [p](size_t at, size_t size) {
            uint64_t value = 0;
            std::memcpy(&value, p + at, size);
            return value;
        };
        // On a little-endian processor (as every x86-64 one is), byte i of a number is its bits
        // 8 i to 8 i + 7; each load below puts its bytes where they belong.
        if (n >= 8) {
            uint64_t high = n == 8 ? 0 : load(n - 8, 8) >> (8 * (16 - n));
            return ByteBlock(
                _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(load(0, 8))));
        }
        uint64_t low = 0;
        if (n >= 4) {
            low = load(0, 4) | (load(n - 4, 4) << (8 * (n - 4)));
        } else if (n > 0) {
            low =
                load(0, 1) | (load(n / 2, 1) << (8 * (n / 2))) | (load(n - 1, 1) << (8 * (n - 1)));
        }
        return ByteBlock(_mm_cvtsi64_si128(static_cast<int64_t>(low)));
#else
        ByteBlock block;
        block.m_bytes.fill(0);
        if (n > 0) {
            std::memcpy(block.m_bytes.data(), p, n);
        }
        return block;
#endif
    }
    // c in each byte.
    TABREL_HOT_INLINE static ByteBlock Repeat(char c) {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_set1_epi8(c));
#else
        ByteBlock block;
        block.m_bytes.fill(static_cast<uint8_t>(c));
        return block;
#endif
    }

    // Stores the kSize bytes at p.
    TABREL_HOT_INLINE void Store(char* p) const {
#if TABREL_BYTE_BLOCK_SSE2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_bytes);
#else
        std::memcpy(p, m_bytes.data(), kSize);
#endif
    }

    // Per byte, 0xFF where the two are equal.
    TABREL_HOT_INLINE ByteBlock operator==(ByteBlock other) const {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_cmpeq_epi8(m_bytes, other.m_bytes));
#else
        return Each(other, [](uint8_t a, uint8_t b) { return a == b; });
#endif
    }
    // Per byte, 0xFF where this one is at most limit's, both taken unsigned.
    TABREL_HOT_INLINE ByteBlock AtMost(ByteBlock limit) const {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_cmpeq_epi8(_mm_min_epu8(m_bytes, limit.m_bytes), m_bytes));
#else
        return Each(limit, [](uint8_t a, uint8_t b) { return a <= b; });
#endif
    }
    TABREL_HOT_INLINE ByteBlock operator|(ByteBlock other) const {
#if TABREL_BYTE_BLOCK_SSE2
        return ByteBlock(_mm_or_si128(m_bytes, other.m_bytes));
#else
        ByteBlock block;
        for (size_t i = 0; i < kSize; ++i) {
            block.m_bytes[i] = static_cast<uint8_t>(m_bytes[i] | other.m_bytes[i]);
        }
        return block;
#endif
    }
    // Bit i set where byte i has its high bit set (the results above: where they hold).
    TABREL_HOT_INLINE unsigned Bits() const {
#if TABREL_BYTE_BLOCK_SSE2
        return static_cast<unsigned>(_mm_movemask_epi8(m_bytes));
#else
        unsigned bits = 0;
        for (size_t i = 0; i < kSize; ++i) {
            bits |= static_cast<unsigned>(m_bytes[i] >> 7) << i;
        }
        return bits;
#endif
    }

private:
#if TABREL_BYTE_BLOCK_SSE2
    explicit ByteBlock(__m128i bytes) : m_bytes(bytes) {}
    __m128i m_bytes;
#else
    template <class Holds>
    ByteBlock Each(ByteBlock other, Holds holds) const {
        ByteBlock block;
        for (size_t i = 0; i < kSize; ++i) {
            block.m_bytes[i] = holds(m_bytes[i], other.m_bytes[i]) ? 0xFF : 0;
        }
        return block;
    }
    std::array<uint8_t, kSize> m_bytes;
#endif
};

// The bytes of block that equal any of these (each a Repeat): bit i for byte i.
template <size_t N>
TABREL_HOT_INLINE unsigned MaskOfAny(ByteBlock block, const std::array<ByteBlock, N>& these) {
    static_assert(N > 0);
    ByteBlock found = block == these[0];
    for (size_t i = 1; i < N; ++i) {
        found = found | (block == these[i]);
    }
    return found.Bits();
}

}  // namespace tabrel
