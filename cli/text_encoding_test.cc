// The text conversions of --utf8, the same cases for each platform's implementation.
#include "cli/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/work_files.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

constexpr auto kToWindows1252 = TextDirection::kUtf8ToWindows1252;
constexpr auto kToUtf8 = TextDirection::kWindows1252ToUtf8;

TEST(TextEncodingTest, ConvertsEveryCharacterOrStopsAtTheFirstWithout) {
    struct Case {
        TextDirection direction;
        std::string in;
        std::string out;   // when the conversion succeeds
        size_t badOffset;  // when it fails (out empty)
        std::string what;
        CharacterFault fault = CharacterFault::kInvalidUtf8;  // when it fails
    };
    const Case cases[] = {
        {kToWindows1252, "", "", 0, ""},
        {kToWindows1252, "a\xC3\xA9\xE2\x82\xAC\xC3\xBF", "a\xE9\x80\xFF", 0, ""},
        {kToWindows1252, "ab\xC5\x91", "", 2, "U+0151 has no Windows-1252 form",
         CharacterFault::kNoWindows1252Form},
        {kToWindows1252, "\xF0\x9F\x98\x80", "", 0, "U+1F600 has no Windows-1252 form",
         CharacterFault::kNoWindows1252Form},
        // What a program writes in place of a character it could not read.
        {kToWindows1252, "Caf\xEF\xBF\xBD", "", 3, "U+FFFD has no Windows-1252 form",
         CharacterFault::kReplacementCharacter},
        // The C1 control that stands for an undefined byte is no character of Windows-1252.
        {kToWindows1252, "x\xC2\x81", "", 1, "U+0081 has no Windows-1252 form",
         CharacterFault::kNoWindows1252Form},
        {kToWindows1252, "x\xC3(", "", 1, "invalid UTF-8 (byte 0xC3)"},
        {kToWindows1252, "x\xE2\x82", "", 1, "invalid UTF-8 (byte 0xE2)"},
        {kToWindows1252, "\xED\xA0\x80", "", 0, "invalid UTF-8 (byte 0xED)"},  // a surrogate
        {kToUtf8, "a\xE9\x80\xFF", "a\xC3\xA9\xE2\x82\xAC\xC3\xBF", 0, ""},
        {kToUtf8, "ok\x9D", "", 2, "byte 0x9D is no Windows-1252 character",
         CharacterFault::kUndefinedByte},
    };
    // The platform's conversion, and the table that the browser build uses in its place.
    using Convert = bool (*)(TextDirection, std::string_view, std::string&, size_t*);
    for (auto [name, convert] : {std::pair<const char*, Convert>{"platform", ConvertText},
                                 {"table", ConvertWindows1252ByTable}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + ::testing::PrintToString(c.in));
            std::string out;
            size_t bad = 99;
            bool ok = convert(c.direction, c.in, out, &bad);
            if (c.what.empty()) {
                ASSERT_TRUE(ok);
                EXPECT_EQ(out, c.out);
            } else {
                ASSERT_FALSE(ok);
                EXPECT_EQ(bad, c.badOffset);
                EXPECT_EQ(DescribeBadCharacter(c.direction, c.in, bad), c.what);
                EXPECT_EQ(ClassifyBadCharacter(c.direction, c.in, bad), c.fault);
            }
        }
    }
}

// The table against the platform's conversion, character by character: every byte, and every
// character of the Basic Multilingual Plane and a few beyond it.
TEST(TextEncodingTest, TheTableAgreesWithThePlatformOnEveryCharacter) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string in(1, static_cast<char>(byte));
        std::string platform, table;
        size_t bad = 0;
        bool platformOk = ConvertText(kToUtf8, in, platform, &bad);
        EXPECT_EQ(ConvertWindows1252ByTable(kToUtf8, in, table, &bad), platformOk);
        if (platformOk) {
            EXPECT_EQ(table, platform);
        }
    }
    std::string utf8;
    for (uint32_t codePoint = 1; codePoint < 0x10400; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue;
        }
        utf8.clear();
        if (codePoint < 0x80) {
            utf8 += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (codePoint >> 18));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        std::string platform, table;
        size_t platformBad = 99, tableBad = 99;
        bool platformOk = ConvertText(kToWindows1252, utf8, platform, &platformBad);
        bool tableOk = ConvertWindows1252ByTable(kToWindows1252, utf8, table, &tableBad);
        ASSERT_EQ(tableOk, platformOk) << "U+" << std::hex << codePoint;
        if (platformOk) {
            ASSERT_EQ(table, platform) << "U+" << std::hex << codePoint;
        } else {
            ASSERT_EQ(tableBad, platformBad) << "U+" << std::hex << codePoint;
        }
    }
}

TEST(TextEncodingTest, CompleteUtf8PrefixHoldsBackOnlyACutCharacter) {
    EXPECT_EQ(CompleteUtf8Prefix("ab"), 2u);
    EXPECT_EQ(CompleteUtf8Prefix("a\xC3\xA9"), 3u);
    EXPECT_EQ(CompleteUtf8Prefix("a\xC3"), 1u);
    EXPECT_EQ(CompleteUtf8Prefix("a\xF0\x9F\x98"), 1u);
    // Bytes that begin no character are left to the conversion, which refuses them.
    EXPECT_EQ(CompleteUtf8Prefix("a\x80\x80\x80\x80"), 5u);
}

TEST(TextEncodingTest, FileConvertsAcrossItsReadPieces) {
    testing::TempDir dir;
    // "é" straddles the end of the first 64 KiB piece; the bad character sits in the second.
    std::string text = std::string(64 * 1024 - 1, 'a') + "\xC3\xA9" + "b\xC5\x91";
    testing::WriteFileBytes(dir.File("in.txt"), text);
    std::string out;
    TextFailure failure;
    EXPECT_EQ(TranscodeFile(
                  dir.File("in.txt"), kToWindows1252,
                  [&out](std::string_view piece) { out += piece; }, failure),
              TranscodeResult::kBadCharacter);
    EXPECT_EQ(failure.offset, text.size() - 2);
    EXPECT_EQ(failure.what, "U+0151 has no Windows-1252 form");
    EXPECT_EQ(failure.fault, CharacterFault::kNoWindows1252Form);
    EXPECT_EQ(out, std::string(64 * 1024 - 1, 'a'));

    testing::WriteFileBytes(dir.File("in.txt"), text.substr(0, text.size() - 2));
    out.clear();
    EXPECT_EQ(TranscodeFile(
                  dir.File("in.txt"), kToWindows1252,
                  [&out](std::string_view piece) { out += piece; }, failure),
              TranscodeResult::kDone);
    EXPECT_EQ(out, std::string(64 * 1024 - 1, 'a') + "\xE9" + "b");
    EXPECT_EQ(TranscodeFile(
                  dir.File("missing.txt"), kToUtf8, [](std::string_view) {}, failure),
              TranscodeResult::kCannotOpen);
}

// The line of a byte as a text editor counts them: line feeds before it, over read pieces.
TEST(TextEncodingTest, LineOfOffsetCountsTheLineFeedsBeforeTheByte) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        text += i % 2 == 0 ? "a\r\n" : "\"b\nc\"\n";
    }
    text += "last";
    testing::WriteFileBytes(dir.File("in.csv"), text);
    EXPECT_EQ(LineOfOffset(dir.File("in.csv"), 0), 1u);
    EXPECT_EQ(LineOfOffset(dir.File("in.csv"), 2), 1u);  // the CR before the first line feed
    EXPECT_EQ(LineOfOffset(dir.File("in.csv"), 3), 2u);
    EXPECT_EQ(LineOfOffset(dir.File("in.csv"), text.size() - 1), 60001u);
    EXPECT_EQ(LineOfOffset(dir.File("in.csv"), text.size() + 100), 60001u);
    EXPECT_EQ(LineOfOffset(dir.File("missing.csv"), 0), 0u);
}

}  // namespace
}  // namespace tabrel
