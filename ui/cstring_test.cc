// The string class's searches, cuts and lowering, which the browse rule builds on.
#include "ui/cstring.h"

#include <gtest/gtest.h>

namespace tabrel::ui {
namespace {

TEST(CStringTest, FindGivesFirstPositionOrMinusOne) {
    CString text("CSV Files (*.csv)|*.csv|");
    EXPECT_EQ(text.Find('('), 10);
    EXPECT_EQ(text.Find(')'), 16);
    EXPECT_EQ(text.Find('#'), -1);
    EXPECT_EQ(text.Find(".csv"), 12);
    EXPECT_EQ(text.Find(".pdb"), -1);
    EXPECT_EQ(text.Find(""), 0);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CStringTest, LeftAndMidClampTheirCounts) {
    CString text("Tabrel Files (*.pdb)||");
    EXPECT_EQ(text.Left(12), "Tabrel Files");
    EXPECT_EQ(text.Left(0), "");
    // The count SplitBrowseFilter passes for a filter without "(".
    EXPECT_EQ(text.Left(-2), "");
    EXPECT_EQ(text.Left(100), text);
    EXPECT_EQ(text.Mid(14, 5), "*.pdb");
    EXPECT_EQ(text.Mid(14, 0), "");
    EXPECT_EQ(text.Mid(14, -1), "");
    // The text has 22 characters, so only two remain from position 20.
    EXPECT_EQ(text.Mid(20, 10), "||");
    // A start equal to the length is already past the last character, at 21.
    EXPECT_EQ(text.Mid(22, 1), "");
    EXPECT_EQ(text.Mid(99, 1), "");
}

TEST(CStringTest, MakeLowerLowersOnlyAsciiLetters) {
    // The signs in brackets include the direct neighbors of A to Z and a to z, so a range one
    // character too wide would fail here.
    CString text("C:\\Data\\Budget.CSV \xC4\xD6 [@`{~]");
    text.MakeLower();
    EXPECT_EQ(text, "c:\\data\\budget.csv \xC4\xD6 [@`{~]");
}

TEST(CStringTest, AppendsAndCompares) {
    CString path("C:\\Palm\\Smith");
    CString install = path + "\\Install";
    install += "\\*.pdb";
    EXPECT_EQ(install, "C:\\Palm\\Smith\\Install\\*.pdb");
    // 13 + 8 + 6 characters.
    EXPECT_EQ(install.GetLength(), 27);
    // operator+ works on a copy of its left side, so path keeps its text.
    EXPECT_EQ(path, "C:\\Palm\\Smith");
    CString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
}

}  // namespace
}  // namespace tabrel::ui
