// What a console shows of the tool's output bytes.
#include "cli/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tabrel {
namespace {

TEST(ConsoleTextTest, ShowsUtf8AsItsCharactersAndOtherBytesAsWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string shown;
    };
    // Two literals are split after \x80 and \x81 because a hex escape takes in the hex digits that
    // follow it: the 5 or the b would become part of the escape.
    const Case cases[] = {
        {"a message naming a Cyrillic file", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE2\x82\xAC.csv",
         u"Иван €.csv"},
        {"CJK and Greek", "\xE8\xA1\xA8 \xCE\xB1\xCE\xB2", u"表 αβ"},
        {"a character beyond U+FFFF: a pair of UTF-16 units", "\xF0\x9F\x93\x8A.pdb", u"📊.pdb"},
        {"CSV text in Windows-1252 (no --utf8)",
         "caf\xE9,\x80"
         "5\r\n",
         u"café,€5\r\n"},
        {"an undefined byte of Windows-1252",
         "a\x81"
         "b",
         u"a\uFFFDb"},
        {"an overlong form is no UTF-8: byte by byte", "\xC0\xAF", u"À¯"},
        {"a sequence cut off by the end: byte by byte", "x\xE2\x82", u"xâ‚"},
    };
    // The function appends, so each case starts with an empty string; c.what tells in a failure
    // which case it was.
    for (const Case& c : cases) {
        std::u16string shown;
        AppendConsoleCharacters(c.bytes, shown);
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

}  // namespace
}  // namespace tabrel
