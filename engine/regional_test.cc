#include "engine/regional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_test_registry.h"
#include "tests/temp_dir.h"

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
        m_savedGlobals = CurrentSeparators();
    }
    void TearDown() override {
        Set("sList", m_savedList);
        Set("sDecimal", m_savedDecimal);
        g_listSeparator = m_savedGlobals.list;
        g_decimalSymbol = m_savedGlobals.decimal;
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
    Separators m_savedGlobals;
};

// The registry of a native test starts empty; Windows always has both values.
TEST_F(RegionalTest, ReadsTheFirstCharacterOfEachValueAndNothingForAMissingOne) {
    Set("sList", ";x");
    RegionalSeparators regional = ReadRegionalSeparators();
    EXPECT_EQ(regional.list, std::optional<char>(';'));
#ifndef _WIN32
    EXPECT_EQ(regional.decimal, std::nullopt);
#endif
}

TEST_F(RegionalTest, LoadingKeepsWhatAValueLacks) {
    g_listSeparator = '|';
    g_decimalSymbol = '.';
    Set("sDecimal", ",");
#ifdef _WIN32
    Set("sList", "|");
#endif
    LoadLocaleSeparators();
    EXPECT_EQ(g_listSeparator, '|');
    EXPECT_EQ(g_decimalSymbol, ',');
    std::vector<std::string> fields;
    EXPECT_EQ(SplitCsvLine("a|1,5", fields), 2);
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "1.5"}));
}

TEST_F(RegionalTest, ConversionsTakeTheRegionalSeparators) {
    testing::TempDir dir;
    Set("sList", ";");
    Set("sDecimal", ",");
    testing::WriteFileBytes(dir.File("in.csv"), "\"x;y\";1,5\r\n");
    ASSERT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str()), kStatusOk);
    ASSERT_EQ(ConvertPdbToCsv(dir.File("in.pdb").c_str(), dir.File("back.csv").c_str()), kStatusOk);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("back.csv")).substr(0, 15),
              "\"x;y\";\"1,5\"\r\n\r\n");
}

}  // namespace
}  // namespace tabrel
