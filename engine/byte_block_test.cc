/*
 * Checks ByteBlock against plain loops that work out the same answers one byte at a time. The
 * first two tests run a shared table of 16-byte inputs through MaskOfAny, AtMost and equality, and
 * compare bit masks in which bit i stands for byte i. The last two send bytes through a load and
 * Store, and compare the stored bytes with the source.
 */
#include "engine/byte_block.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tabrel {
namespace {

// Built twice: as the processor allows, and with TABREL_BYTE_BLOCK_SCALAR for the loop form;
// both must give the masks that a byte-by-byte look at the same bytes gives.
struct Case {
    const char* name;
    std::string bytes;  // kSize bytes
};

// Takes ints because a braced 0x80 or 0xFF would be a narrowing error where char is signed; the
// cast then keeps the bit pattern.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

const Case kCases[] = {
    {"plain", "abcdefghijklmnop"},
    {"marks and separators", "a,\"b\",c\r\n\"\"d;e,,"},
    {"high bytes", Bytes({0x80, 0xFF, 0x0D, 0x0E, 0x0C, 0x00, 0x7F, 0xFE, 0x22, 0x2C, 0x0A, 0x01,
                          0x90, 0xA0, 0x0D, 0x2C})},
    {"all one byte", std::string(16, '"')},
    {"zeros", std::string(16, '\0')},
};

// Byte 0 gives the lowest bit. In "marks and separators" the quotes stand at 2, 4, 9 and 10, so
// the mask for '"' is 4 + 16 + 512 + 1024 = 1556.
unsigned ExpectedMask(const std::string& bytes, std::initializer_list<char> these) {
    unsigned mask = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (char c : these) {
            if (bytes[i] == c) {
                mask |= 1u << i;
            }
        }
    }
    return mask;
}

TEST(ByteBlockTest, MaskOfAnyMarksEveryByteEqualToOneOfThese) {
    const std::array<ByteBlock, 1> quote = {ByteBlock::Repeat('"')};
    const std::array<ByteBlock, 3> three = {ByteBlock::Repeat('"'), ByteBlock::Repeat(','),
                                            ByteBlock::Repeat('\r')};
    const std::array<ByteBlock, 2> high = {ByteBlock::Repeat('\xFF'), ByteBlock::Repeat('\0')};
    for (const Case& c : kCases) {
        // Comes before Load, which takes a bare pointer and cannot notice a string shorter than a
        // block.
        ASSERT_EQ(c.bytes.size(), ByteBlock::kSize) << c.name;
        const ByteBlock block = ByteBlock::Load(c.bytes.data());
        EXPECT_EQ(MaskOfAny(block, quote), ExpectedMask(c.bytes, {'"'})) << c.name;
        EXPECT_EQ(MaskOfAny(block, three), ExpectedMask(c.bytes, {'"', ',', '\r'})) << c.name;
        EXPECT_EQ(MaskOfAny(block, high), ExpectedMask(c.bytes, {'\xFF', '\0'})) << c.name;
    }
}

TEST(ByteBlockTest, AtMostComparesUnsignedAndCombinesWithEquality) {
    for (const Case& c : kCases) {
        const ByteBlock block = ByteBlock::Load(c.bytes.data());
        unsigned atMostCr = 0;
        unsigned atMostCrOrComma = 0;
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            // Without this cast, 0x80 would be -128 where char is signed and would count as at
            // most 0x0D.
            const auto byte = static_cast<unsigned char>(c.bytes[i]);
            atMostCr |= (byte <= 0x0D ? 1u : 0u) << i;
            atMostCrOrComma |= (byte <= 0x0D || byte == ',' ? 1u : 0u) << i;
        }
        const ByteBlock cr = ByteBlock::Repeat('\r');
        EXPECT_EQ(block.AtMost(cr).Bits(), atMostCr) << c.name;
        EXPECT_EQ((block.AtMost(cr) | (block == ByteBlock::Repeat(','))).Bits(), atMostCrOrComma)
            << c.name;
    }
}

TEST(ByteBlockTest, LoadShortReadsOnlyItsBytesAndZeroesTheRest) {
    // The bytes lie at the end of a buffer, so that a read past them would be a read past the
    // buffer (which the sanitizer build reports).
    const std::string text = "0123456789abcdef";
    for (size_t n = 0; n < ByteBlock::kSize; ++n) {
        // For n = 0 one byte is still allocated, though LoadShort is told of none.
        auto* at = new char[n == 0 ? 1 : n];
        text.copy(at, n);
        const ByteBlock block = ByteBlock::LoadShort(at, n);
        std::array<char, ByteBlock::kSize> stored;
        // The filler shows that the zeros after the first n bytes come from Store and were not
        // there before.
        stored.fill('x');
        block.Store(stored.data());
        const std::string expected = text.substr(0, n) + std::string(ByteBlock::kSize - n, '\0');
        EXPECT_EQ(std::string(stored.begin(), stored.end()), expected) << n;
        delete[] at;
    }
}

TEST(ByteBlockTest, AlignedAndUnalignedLoadsStoreTheSameBytes) {
    alignas(16) std::array<char, 2 * ByteBlock::kSize> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // As 37 is odd, the 32 values differ modulo 256, so a load from a wrong offset cannot
        // match.
        bytes[i] = static_cast<char>(i * 37 + 1);
    }
    std::array<char, ByteBlock::kSize> aligned;
    std::array<char, ByteBlock::kSize> unaligned;
    ByteBlock::LoadAligned(bytes.data()).Store(aligned.data());
    // Offset 3 is off the 16-byte boundary, and 3 + 16 stays within the 32 bytes.
    ByteBlock::Load(bytes.data() + 3).Store(unaligned.data());
    EXPECT_EQ(std::string(aligned.begin(), aligned.end()),
              std::string(bytes.data(), ByteBlock::kSize));
    EXPECT_EQ(std::string(unaligned.begin(), unaligned.end()),
              std::string(bytes.data() + 3, ByteBlock::kSize));
}

}  // namespace
}  // namespace tabrel
