#include "engine/workbook_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrel {
namespace {

TEST(WorkbookText, EscapesWhatXmlCannotHoldAndLiteralEscapes) {
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"_x0041_", "_x005F_x0041_"},
        {"_X00aF_", "_x005F_X00aF_"},
        {"_x0041", "_x0041"},
        {"_x004g_", "_x004g_"},
        {"_y0041_", "_y0041_"},
        {"a\x01z", "a_x0001_z"},
        {"\r\n", "_x000D_\n"},
        {"\t", "\t"},
        {"\x1F", "_x001F_"},
        {"\x7F", "\x7F"},
        // The underscore before an escaped character would begin a sequence once it is written.
        {"_x005F\x01", "_x005F_x005F_x0001_"},
        {"_xABCD\r", "_x005F_xABCD_x000D_"},
        {"_x0041\n", "_x0041\n"},
        {"__x0041__", "__x005F_x0041__"},
        {"\x80\x81", "\xE2\x82\xAC\xC2\x81"},
        {"\xE9\x9D\xFF", "\xC3\xA9\xC2\x9D\xC3\xBF"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendWorkbookText(c.text, out);
        EXPECT_EQ(out, c.written) << c.text;
    }
}

// Each case: a workbook text, a place in it, and the character of the escape there (nothing
// where none begins).
TEST(WorkbookText, ReadsAnEscapeOfEitherCase) {
    struct Case {
        std::string text;
        size_t at;
        std::optional<uint32_t> character;
    };
    const std::vector<Case> cases = {
        {"_x0041_", 0, 0x41},
        {"_X0041_", 0, 0x41},
        {"_x00aF_", 0, 0xAF},
        {"_xFFFF_", 0, 0xFFFF},
        {"_x0000_", 0, 0},
        {"ab_x000D_", 2, 0x0D},
        {"ab_x000D_", 0, std::nullopt},
        {"ab_x000D_", 3, std::nullopt},
        {"_x0041", 0, std::nullopt},   // cut short
        {"_x0041-", 0, std::nullopt},  // no closing underscore
        {"_x004g_", 0, std::nullopt},  // "g" is no digit
        {"_x004:_", 0, std::nullopt},  // nor the byte after "9"
        {"_x004@_", 0, std::nullopt},  // nor the byte before "A"
        {"_y0041_", 0, std::nullopt},
        {"-x0041_", 0, std::nullopt},
        {"_x 041_", 0, std::nullopt},
        {"_x0041_", 7, std::nullopt},  // at the end
        {"_x0041_", 9, std::nullopt},  // past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.at));
        uint32_t character = 0xDEAD;
        const bool read = ReadEscape(c.text, c.at, character);
        EXPECT_EQ(read, c.character.has_value());
        if (read && c.character) {
            EXPECT_EQ(character, *c.character);
        }
    }
}

// Every character the writer escapes reads back from its escape; the five bytes that
// Windows-1252 leaves undefined go both ways as the control characters of their numbers.
TEST(WorkbookText, WrittenEscapesReadBack) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        std::string written;
        AppendWorkbookText(text, written);
        uint32_t codePoint = 0;
        if (ReadEscape(written, 0, codePoint)) {
            EXPECT_EQ(written.size(), kWorkbookEscapeLength) << byte;
            EXPECT_EQ(codePoint, static_cast<uint32_t>(byte)) << byte;
        }
        unsigned char back = 0;
        ASSERT_TRUE(WorkbookByte(WorkbookCodePoint(static_cast<unsigned char>(byte)), back))
            << byte;
        EXPECT_EQ(back, byte);
    }
    const struct {
        uint32_t codePoint;
        bool held;
        unsigned char byte;
    } characters[] = {{0x20AC, true, 0x80}, {0x81, true, 0x81}, {0x9D, true, 0x9D},
                      {0x80, false, 0},     {0x416, false, 0},  {0xE9, true, 0xE9}};
    for (const auto& c : characters) {
        unsigned char byte = 0;
        EXPECT_EQ(WorkbookByte(c.codePoint, byte), c.held) << c.codePoint;
        if (c.held) {
            EXPECT_EQ(byte, c.byte) << c.codePoint;
        }
    }
}

}  // namespace
}  // namespace tabrel
