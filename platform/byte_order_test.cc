/*
 * Checks the loads and stores of byte_order.h against byte rows written out by hand. Where a form
 * has both, a row serves twice: its bytes are loaded and compared with the number, then the number
 * is stored and compared with the bytes, so a wrong order made alike in both directions still
 * shows. The last test looks instead at the bytes around a store. The tests share no state.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tabrel {
namespace {

// Each case gives the bytes as they stand in a file and the number they spell, worked out by
// hand from the byte order: the highest byte first (big-endian) or last (little-endian).
struct Case {
    std::vector<uint8_t> bytes;
    // Holds 16-bit rows too; those stay at or below 0xFFFF, so the narrowing cast before the store
    // loses nothing.
    uint32_t number;
};

TEST(ByteOrderTest, BigEndian16ReadsAndWritesTheHighByteFirst) {
    const Case cases[] = {
        {{0x00, 0x00}, 0},      {{0x00, 0x1E}, 30},     {{0x01, 0x00}, 256},
        {{0x12, 0x34}, 0x1234}, {{0xFF, 0xFE}, 0xFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBigEndian16(c.bytes.data()), c.number);
        std::array<uint8_t, 2> stored{};
        StoreBigEndian16(stored.data(), static_cast<uint16_t>(c.number));
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), c.bytes) << c.number;
    }
}

TEST(ByteOrderTest, LittleEndian16ReadsTheLowByteFirst) {
    const Case cases[] = {
        {{0x00, 0x00}, 0},      {{0x1E, 0x00}, 30},     {{0x00, 0x01}, 256},
        {{0x34, 0x12}, 0x1234}, {{0xFE, 0xFF}, 0xFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadLittleEndian16(c.bytes.data()), c.number);
    }
}

TEST(ByteOrderTest, ThirtyTwoBitNumbersInBothOrders) {
    struct Case32 {
        std::array<uint8_t, 4> big;
        std::array<uint8_t, 4> little;
        uint32_t number;
    };
    // Four different bytes, as in 0x361D5475, show up any two swapped positions; 0x80000001 sets
    // the top bit, which must survive the shift by 24.
    const Case32 cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, 0},
        {{0x00, 0x00, 0x00, 0x4E}, {0x4E, 0x00, 0x00, 0x00}, 78},
        {{0x36, 0x1D, 0x54, 0x75}, {0x75, 0x54, 0x1D, 0x36}, 0x361D5475},
        {{0x80, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x80}, 0x80000001},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    };
    for (const Case32& c : cases) {
        EXPECT_EQ(LoadBigEndian32(c.big.data()), c.number);
        EXPECT_EQ(LoadLittleEndian32(c.little.data()), c.number);
        std::array<uint8_t, 4> stored{};
        StoreBigEndian32(stored.data(), c.number);
        EXPECT_EQ(stored, c.big) << c.number;
        StoreLittleEndian32(stored.data(), c.number);
        EXPECT_EQ(stored, c.little) << c.number;
    }
}

TEST(ByteOrderTest, SignedLittleEndian32KeepsTheSign) {
    // The database's attributes and sheet numbers are signed: the same bytes as their
    // unsigned twins, read back with the sign.
    struct SignedCase {
        std::array<uint8_t, 4> little;
        int32_t number;
    };
    const SignedCase cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {{0xFE, 0xFF, 0xFF, 0xFF}, -2},
    };
    for (const SignedCase& c : cases) {
        // The type has to be named: it appears only in the return type, so it cannot be deduced
        // and would default to uint32_t, giving 4294967295 for four 0xFF bytes.
        EXPECT_EQ(LoadLittleEndian32<int32_t>(c.little.data()), c.number);
        std::array<uint8_t, 4> stored{};
        StoreLittleEndian32(stored.data(), c.number);
        EXPECT_EQ(stored, c.little) << c.number;
    }
}

TEST(ByteOrderTest, StoresWriteTheirWidthAndNoMore) {
    std::array<uint8_t, 8> bytes;
    bytes.fill(0xAA);
    StoreBigEndian16(bytes.data() + 1, 0x0102);
    // The two stores meet without overlapping: bytes 1 and 2, then 3 to 6, so 0 and 7 must keep
    // the filler 0xAA.
    StoreLittleEndian32(bytes.data() + 3, uint32_t{0x03040506});
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0xAA, 0x01, 0x02, 0x06, 0x05, 0x04, 0x03, 0xAA}));
    bytes.fill(0xAA);
    StoreBigEndian32(bytes.data() + 2, 0x01020304);
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0xAA, 0xAA, 0x01, 0x02, 0x03, 0x04, 0xAA, 0xAA}));
}

}  // namespace
}  // namespace tabrel
