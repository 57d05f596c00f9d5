// The remembered settings against a registry of their own: the key, restoring with defaults,
// the direction rule, and saving.
#include "desktop/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/desktop_test_registry.h"

namespace tabrel {
namespace {

// Spelled out here rather than taken from FormSettingsKey, so that the first test compares the
// formed key with an independent spelling.
const std::string kKey = std::string(testing::kProductKey) + "\\CSV Converter";

class SettingsTest : public testing::DesktopRegistryTest {};

TEST_F(SettingsTest, TheKeyLiesBesideTheUserKeys) {
    char key[kSettingsKeySize];
    // FormSettingsKey takes no length and may fill kSettingsKeySize bytes, so the buffer must have
    // exactly that size or more.
    FormSettingsKey(key);
    EXPECT_EQ(std::string(key), kKey);
}

TEST_F(SettingsTest, FirstStartGivesDefaultsAndCreatesTheKey) {
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kCsvInValue, nullptr), "");
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kPdbInValue, "C:\\P\\Backup\\*.pdb"),
              "C:\\P\\Backup\\*.pdb");
    EXPECT_EQ(ReadSavedDirectionInverted(kKey.c_str()), 1);
    // The three reads above are the test's only calls on the key, so they alone decide whether it
    // is there now; the expected answer is a constant of the test registry, not a plain true.
    EXPECT_EQ(ExistsRemoving(kKey), testing::kLookupsLeaveKeys);
}

TEST_F(SettingsTest, StoredValuesWinOverDefaults) {
    Write(kKey, kPdbOutValue, "D:\\out.pdb");
    Write(kKey, kCsvInValue, "D:\\in.csv");
    // The default counts only when the read leaves an empty string, so a stored value wins whether
    // a default is given or null.
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kPdbOutValue, "default"), "D:\\out.pdb");
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kCsvInValue, nullptr), "D:\\in.csv");
}

TEST_F(SettingsTest, EveryPathTheProgramTakesReadsBackWholeAndALongerOneTakesItsDefault) {
    // Up to 259 characters, the longest path that the dialog converts and so can save; the
    // lengths around the registry's usual 255 among them.
    for (size_t length : {4u, 254u, 255u, 256u, 258u, 259u}) {
        SCOPED_TRACE(length);
        // The prefix takes three characters, so length 4 gives one letter after it and 259 gives
        // 256.
        const std::string path = "C:\\" + std::string(length - 3, 'a');
        ASSERT_EQ(path.size(), length);
        for (const char* value : {kCsvInValue, kCsvOutValue, kPdbInValue, kPdbOutValue}) {
            Write(kKey, value, path);
            EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), value, "default"), path) << value;
        }
    }
    // 260 characters need 261 bytes with their NUL, one more than kPathReadCapacity, so the value
    // reads empty.
    const std::string longer(kMaxSettingPath + 1, 'b');
    Write(kKey, kPdbInValue, longer);
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kPdbInValue, "default"), "default");
    EXPECT_EQ(ReadSettingOrDefault(kKey.c_str(), kPdbInValue, nullptr), "");
}

// The cases follow the scan of spaces, one sign, then digits: "0010" is positive by its later 1,
// "- 5" stops at the space before any digit, and the twenty nines would overflow a 64-bit number
// if the value were formed.
TEST_F(SettingsTest, FuncTurnsIntoTheDirection) {
    struct Case {
        const char* func;
        bool positive;
    } cases[] = {
        {"1", true},       {"2", true},    {"   7", true},
        {"\t\n+3x", true}, {"0010", true}, {"99999999999999999999", true},
        {"0", false},      {"-1", false},  {"-0", false},
        {"word", false},   {" ", false},   {"+", false},
        {"- 5", false},    {"000", false}, {"x1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingNumberIsPositive(c.func), c.positive) << '"' << c.func << '"';
        Write(kKey, kFuncValue, c.func);
        EXPECT_EQ(ReadSavedDirectionInverted(kKey.c_str()), c.positive ? 0 : 1)
            << '"' << c.func << '"';
    }
    EXPECT_FALSE(LeadingNumberIsPositive(""));
}

TEST_F(SettingsTest, SaveWritesFuncAndOnlyNonEmptyPaths) {
    Write(kKey, kCsvOutValue, "C:\\old.csv");
    // Any nonzero direction is stored as "1", here from 5; the empty CSV output path is skipped,
    // so the value written beforehand must survive.
    SaveSettings(kKey.c_str(), 5, "C:\\in.csv", "", "C:\\in.pdb", "C:\\out.pdb");
    EXPECT_EQ(Read(kKey, kFuncValue), "1");
    EXPECT_EQ(Read(kKey, kCsvInValue), "C:\\in.csv");
    EXPECT_EQ(Read(kKey, kCsvOutValue), "C:\\old.csv");
    EXPECT_EQ(Read(kKey, kPdbInValue), "C:\\in.pdb");
    EXPECT_EQ(Read(kKey, kPdbOutValue), "C:\\out.pdb");

    // With every path empty, Func is still written, and its "0" then reads back inverted as 1.
    SaveSettings(kKey.c_str(), 0, "", "", "", "");
    EXPECT_EQ(Read(kKey, kFuncValue), "0");
    EXPECT_EQ(Read(kKey, kCsvInValue), "C:\\in.csv");
    EXPECT_EQ(ReadSavedDirectionInverted(kKey.c_str()), 1);
}

TEST_F(SettingsTest, SavedSettingsRestoreTheSameDirection) {
    // Saving 1 must read back as 0 and saving 0 as 1; the second round overwrites the Func of the
    // first.
    for (int csvToPdb : {1, 0}) {
        SaveSettings(kKey.c_str(), csvToPdb, "a", "b", "c", "d");
        // The restore leaves the opposite flag, which the dialog's switch then turns.
        EXPECT_EQ(ReadSavedDirectionInverted(kKey.c_str()), csvToPdb == 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace tabrel
