#include "platform/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tabrel {
namespace {

// Pairs that differ only in the case of A to Z compare equal; every other byte compares as it
// is. The bytes 0x40 "@" and 0x60 "`", "[" and "{" differ by the bit that tells the case of a
// letter, and the Windows-1252 letters "\xC9" (É) and "\xE9" (é) by the same bit: a compare
// that folded that bit, or one that followed a locale, would take them for equal.
TEST(TextTest, CaseOfAToZAloneIsIgnored) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"HKEY_Current_User", "hkey_current_user", true},
        {"DWORD:", "dword:", true},
        {"AZaz", "azAZ", true},
        {"@", "`", false},
        {"[", "{", false},
        {"]", "}", false},
        {"\xC9", "\xE9", false},
        {"caf\xC9", "CAF\xC9", true},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
        {std::string_view("a\0b", 3), "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal);
    }
}

TEST(TextTest, StartAndEndIgnoringCase) {
    struct Case {
        std::string_view text;
        std::string_view part;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"hex(7):00", "HEX(", true, false},
        {"he", "hex(", false, false},
        {"Budget.PDB", ".pdb", false, true},
        {".pdb", ".PDB", true, true},
        {"x", "", true, true},
        {"Budget.pdb ", ".pdb", false, false},
        {"C:\\Palm\\Us\xC9r", "c:\\palm\\us\xE9r", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + std::string(c.part));
        EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.part), c.starts);
        EXPECT_EQ(EndsWithIgnoringAsciiCase(c.text, c.part), c.ends);
    }
}

TEST(TextTest, LetterCaseOfSingleBytes) {
    struct Case {
        char c;
        char lower;
        char upper;
    };
    const Case cases[] = {
        {'A', 'a', 'A'}, {'Z', 'z', 'Z'},          {'a', 'a', 'A'},          {'z', 'z', 'Z'},
        {'@', '@', '@'}, {'[', '[', '['},          {'`', '`', '`'},          {'{', '{', '{'},
        {'5', '5', '5'}, {'\xC9', '\xC9', '\xC9'}, {'\xE9', '\xE9', '\xE9'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowerAscii(c.c), c.lower) << c.c;
        EXPECT_EQ(UpperAscii(c.c), c.upper) << c.c;
    }
}

// The bytes around each range of digits ("/" before "0", ":" after "9", "@" before "A", "G"
// after "F", "`" before "a", "g" after "f") are none.
TEST(TextTest, HexadecimalDigitsBothWays) {
    struct Case {
        char digit;
        int value;
    };
    const Case cases[] = {
        {'0', 0},  {'9', 9},  {'A', 10}, {'a', 10}, {'F', 15},  {'f', 15},
        {'c', 12}, {'D', 13}, {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},
        {'`', -1}, {'g', -1}, {'x', -1}, {' ', -1}, {'\0', -1}, {'\xC1', -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexDigitValue(c.digit), c.value) << static_cast<int>(c.digit);
    }
    for (int value = 0; value < 16; ++value) {
        EXPECT_EQ(HexDigitValue(kUpperHexDigits[static_cast<size_t>(value)]), value);
        EXPECT_EQ(HexDigitValue(kLowerHexDigits[static_cast<size_t>(value)]), value);
    }
    EXPECT_EQ(kUpperHexDigits[11], 'B');
    EXPECT_EQ(kLowerHexDigits[14], 'e');
}

}  // namespace
}  // namespace tabrel
