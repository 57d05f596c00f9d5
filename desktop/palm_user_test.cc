// The user probe against a registry of its own: which users are found, which one is taken,
// what is cut, and which keys the probe leaves behind.
#include "desktop/palm_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desktop/desktop_test_registry.h"

namespace tabrel {
namespace {

using testing::kProductKey;

int g_choice = 0;
int g_chooserCalls = 0;
int FakeChooser() {
    ++g_chooserCalls;
    return g_choice;
}

class PalmUserTest : public testing::DesktopRegistryTest {
protected:
    void SetUp() override {
        DesktopRegistryTest::SetUp();
        g_choice = 0;
        g_chooserCalls = 0;
        // Leftovers of an earlier run must not look like a result.
        std::memset(g_userNames, 'x', sizeof g_userNames);
        std::memset(m_id, 'x', sizeof m_id);
        std::memset(m_path, 'x', sizeof m_path);
    }

    void AddUser(int n, const std::string& name, const std::string& path, const std::string& id) {
        // An empty text cannot be written (it would be a read): such a value stays missing.
        Write(UserKey(n), "Name", name);
        if (!path.empty()) {
            Write(UserKey(n), "Path", path);
        }
        if (!id.empty()) {
            Write(UserKey(n), "ID", id);
        }
    }

    short Select() { return SelectPalmUser(m_id, m_path, &FakeChooser); }

    char m_id[kUserIdSize];
    char m_path[kUserPathSize];
};

TEST_F(PalmUserTest, NoProductKeyMeansNoUserAndLeavesOnlyTheProductKey) {
    EXPECT_EQ(Select(), 1);
    EXPECT_STREQ(m_id, "");
    EXPECT_STREQ(m_path, "");
    EXPECT_STREQ(g_userNames[0], "");
    EXPECT_FALSE(ExistsRemoving(UserKey(0)));
    EXPECT_EQ(ExistsRemoving(kProductKey), testing::kLookupsLeaveKeys);
}

TEST_F(PalmUserTest, TheListEndsAtTheFirstNumberWithoutName) {
    // No User0 but a User1; and, separately, a User0 whose Name is empty.
    AddUser(1, "Second", "C:\\Palm\\Second", "2");
    EXPECT_EQ(Select(), 1);
    EXPECT_FALSE(ExistsRemoving(UserKey(0)));

    Write(UserKey(0), "Path", "C:\\Palm\\Nameless");
    EXPECT_EQ(Select(), 1);
    // The key was there before the probe, with values: it is kept.
    EXPECT_EQ(Read(UserKey(0), "Path"), "C:\\Palm\\Nameless");
    EXPECT_EQ(g_chooserCalls, 0);
}

TEST_F(PalmUserTest, OneUserIsTakenWithoutAsking) {
    AddUser(0, "Smith", "C:\\Palm\\Smith", "3");
    EXPECT_EQ(Select(), 0);
    EXPECT_EQ(g_chooserCalls, 0);
    EXPECT_STREQ(m_path, "C:\\Palm\\Smith");
    EXPECT_STREQ(m_id, "3");
    EXPECT_STREQ(g_userNames[0], "Smith");
    EXPECT_STREQ(g_userNames[1], "");
    // The probe read User1 and so created it; it removed it again.
    EXPECT_FALSE(ExistsRemoving(UserKey(1)));
}

TEST_F(PalmUserTest, EachListedPositionYieldsItsOwnUser) {
    // Not in alphabetical order: the list keeps the numbers' order.
    AddUser(0, "Zoe", "C:\\Palm\\Zoe", "10");
    AddUser(1, "Adam", "C:\\Palm\\Adam", "11");
    AddUser(2, "Mia", "", "");
    struct Case {
        int choice;
        const char* path;
        const char* id;
    } cases[] = {{0, "C:\\Palm\\Zoe", "10"},
                 {1, "C:\\Palm\\Adam", "11"},
                 {2, "", ""},
                 {-1, "C:\\Palm\\Zoe", "10"}};
    for (const Case& c : cases) {
        g_choice = c.choice;
        g_chooserCalls = 0;
        EXPECT_EQ(Select(), 0);
        EXPECT_EQ(g_chooserCalls, 1);
        EXPECT_STREQ(m_path, c.path) << c.choice;
        EXPECT_STREQ(m_id, c.id) << c.choice;
    }
    EXPECT_STREQ(g_userNames[0], "Zoe");
    EXPECT_STREQ(g_userNames[1], "Adam");
    EXPECT_STREQ(g_userNames[2], "Mia");
    EXPECT_STREQ(g_userNames[3], "");
    EXPECT_FALSE(ExistsRemoving(UserKey(3)));
}

TEST_F(PalmUserTest, LongNamesAndIdsAreCutAndPathsKeptWhole) {
    std::string name(200, 'n');
    std::string id = std::string(63, 'i') + "TAIL";
    std::string path = "C:\\" + std::string(252, 'p');
    AddUser(0, name, path, id);
    AddUser(1, "Short", "C:\\Short", "1");
    g_choice = 0;
    EXPECT_EQ(Select(), 0);
    EXPECT_EQ(std::string(g_userNames[0]), name.substr(0, 63));
    EXPECT_STREQ(g_userNames[1], "Short");
    EXPECT_EQ(std::string(m_id), id.substr(0, 63));
    EXPECT_EQ(std::string(m_path), path);
}

// The cut lies exactly at kUserNameSize - 1 and kUserIdSize - 1 characters: a text one shorter
// than its slot is kept whole, the two just past it lose their end.
TEST_F(PalmUserTest, NamesAndIdsAreCutAtTheirSlotSizeLessOne) {
    struct Case {
        size_t length;
        size_t kept;
    } cases[] = {{63, 63}, {64, 63}, {65, 63}};
    // Each case's texts are one letter of its own ended by a mark, so that a cut one character
    // off either way, or a text in the wrong slot, shows.
    auto text = [](char letter, size_t length) { return std::string(length - 1, letter) + '#'; };
    auto name = [&text](int n, size_t length) { return text(static_cast<char>('a' + n), length); };
    auto id = [&text](int n, size_t length) { return text(static_cast<char>('A' + n), length); };
    for (int n = 0; n < 3; ++n) {
        AddUser(n, name(n, cases[n].length), "C:\\Palm\\" + std::to_string(n),
                id(n, cases[n].length));
    }
    for (int n = 0; n < 3; ++n) {
        const Case& c = cases[n];
        g_choice = n;
        EXPECT_EQ(Select(), 0);
        EXPECT_EQ(std::string(g_userNames[n]), name(n, c.length).substr(0, c.kept)) << c.length;
        EXPECT_EQ(std::string(m_id), id(n, c.length).substr(0, c.kept)) << c.length;
        EXPECT_EQ(std::string(m_path), "C:\\Palm\\" + std::to_string(n));
    }
    EXPECT_STREQ(g_userNames[3], "");
}

TEST_F(PalmUserTest, AtMost63UsersAreListed) {
    for (int n = 0; n < 65; ++n) {
        Write(UserKey(n), "Name", "User " + std::to_string(n));
        Write(UserKey(n), "Path", "C:\\Palm\\" + std::to_string(n));
    }
    g_choice = 62;
    EXPECT_EQ(Select(), 0);
    EXPECT_STREQ(g_userNames[62], "User 62");
    EXPECT_STREQ(g_userNames[63], "");
    EXPECT_STREQ(m_path, "C:\\Palm\\62");
    // The users behind the table were never probed, so their keys are as they were.
    EXPECT_EQ(Read(UserKey(63), "Name"), "User 63");
}

}  // namespace
}  // namespace tabrel
