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
    };
    const Case cases[] = {
        {kToWindows1252, "", "", 0, ""},
        {kToWindows1252, "a\xC3\xA9\xE2\x82\xAC\xC3\xBF", "a\xE9\x80\xFF", 0, ""},
        {kToWindows1252, "ab\xC5\x91", "", 2, "U+0151 has no Windows-1252 form"},
        {kToWindows1252, "\xF0\x9F\x98\x80", "", 0, "U+1F600 has no Windows-1252 form"},
        // The C1 control that stands for an undefined byte is no character of Windows-1252.
        {kToWindows1252, "x\xC2\x81", "", 1, "U+0081 has no Windows-1252 form"},
        {kToWindows1252, "x\xC3(", "", 1, "invalid UTF-8 (byte 0xC3)"},
        {kToWindows1252, "x\xE2\x82", "", 1, "invalid UTF-8 (byte 0xE2)"},
        {kToWindows1252, "\xED\xA0\x80", "", 0, "invalid UTF-8 (byte 0xED)"},  // a surrogate
        {kToUtf8, "a\xE9\x80\xFF", "a\xC3\xA9\xE2\x82\xAC\xC3\xBF", 0, ""},
        {kToUtf8, "ok\x9D", "", 2, "byte 0x9D is no Windows-1252 character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        std::string out;
        size_t bad = 99;
        bool ok = ConvertText(c.direction, c.in, out, &bad);
        if (c.what.empty()) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(out, c.out);
        } else {
            ASSERT_FALSE(ok);
            EXPECT_EQ(bad, c.badOffset);
            EXPECT_EQ(DescribeBadCharacter(c.direction, c.in, bad), c.what);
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

}  // namespace
}  // namespace tabrel
