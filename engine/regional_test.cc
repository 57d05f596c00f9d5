#include "engine/regional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_test_registry.h"
#include "tests/regional_settings.h"

namespace tabrel {
namespace {

constexpr char kInternational[] = "HKEY_CURRENT_USER\\Control Panel\\International";

// The regional settings of the test's own registry; under Windows the test sets the real
// values and puts the earlier ones back afterwards.
class RegionalTest : public testing::DesktopRegistryTest {
protected:
    void SetUp() override {
        DesktopRegistryTest::SetUp();
        m_savedList = Read(kInternational, "sList");
        m_savedDecimal = Read(kInternational, "sDecimal");
    }
    void TearDown() override {
        Set("sList", m_savedList);
        Set("sDecimal", m_savedDecimal);
        DesktopRegistryTest::TearDown();
    }
    // Sets a value; an empty text leaves it as it is, as the path layer reads with an empty
    // buffer.
    static void Set(const char* name, const std::string& text) {
        if (!text.empty()) {
            Write(kInternational, name, text);
        }
    }

private:
    std::string m_savedList;
    std::string m_savedDecimal;
};

RegionalCharacter Byte(char byte) {
    return RegionalCharacter{byte, 0};
}
RegionalCharacter Lacking(uint32_t codePoint) {
    return RegionalCharacter{'\0', codePoint};
}

// The first character of a value, in Windows-1252, or the character that Windows-1252 lacks.
TEST_F(RegionalTest, TakesTheFirstCharacterInWindows1252OrNamesTheOneItLacks) {
    struct Case {
        const char* text;
        RegionalCharacter first;
    };
    std::vector<Case> cases = {
        {";x", Byte(';')},
        {"\xE2\x82\xAC", Byte('\x80')},          // the euro sign
        {"\xE2\x82\xAC;", Byte('\x80')},         // the first character, not its first byte
        {"\xC2\xA7", Byte('\xA7')},              // the section sign
        {"\xC2\xA0", Byte('\xA0')},              // the no-break space
        {"\xD0\x96", Lacking(0x416)},            // Cyrillic Zhe
        {"\xE2\x80\x9A", Byte('\x82')},          // the low quotation mark of 0x82
        {"\xE2\x80\xB9x", Byte('\x8B')},         // the single angle quotation mark
        {"\xF0\x9F\x98\x80", Lacking(0x1F600)},  // an emoji
        {"\xC2\x81", Lacking(0x81)},             // a C1 control, no Windows-1252 character
    };
#ifndef _WIN32
    // A registry file saved in Windows-1252 holds its bytes, which begin no UTF-8 character.
    const std::vector<Case> bytes = {
        {"\x80", Byte('\x80')},
        {"\xA7x", Byte('\xA7')},
        {"\xC3", Byte('\xC3')},  // a lead byte without its continuation: "\xC3" alone
        {"\xC3;", Byte('\xC3')},
        {"\x81", Lacking(0x81)},  // undefined in Windows-1252: the C1 control, as Windows has it
        {"\xED\xA0\x80", Byte('\xED')},  // a surrogate's bytes are no UTF-8: the first, "í"
    };
    cases.insert(cases.end(), bytes.begin(), bytes.end());
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::SetRegionalText("sList", c.text);
        testing::SetRegionalText("sDecimal", c.text);
        RegionalSeparators regional = ReadRegionalSeparators();
        EXPECT_EQ(regional.list, c.first);
        EXPECT_EQ(regional.decimal, c.first);
    }
}

// The registry of a native test starts empty; Windows always has both values.
TEST_F(RegionalTest, AMissingValueGivesNothing) {
    Set("sList", ";");
    RegionalSeparators regional = ReadRegionalSeparators();
    EXPECT_EQ(regional.list, Byte(';'));
#ifndef _WIN32
    EXPECT_EQ(regional.decimal, std::nullopt);
#endif
}

}  // namespace
}  // namespace tabrel
