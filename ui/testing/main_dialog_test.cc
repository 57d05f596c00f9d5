// The dialog program under test from outside, as a user drives it: start-up with and without
// Palm users, the "Pilot Users" choice and where it opens, the restored settings, Direction and
// Home Folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui/message_titles.h"
#include "ui/testing/converter_fixture.h"

namespace tabrel::ui::testing {
namespace {

// Controls of each direction's set: the label, the two edits and the two browse buttons.
const std::vector<int> kCsvToPdbSet = {IDC_LABEL_CSV_TO_PDB, IDC_CSV_IN, IDC_PDB_OUT,
                                       IDC_BROWSE_CSV_IN, IDC_BROWSE_PDB_OUT};
const std::vector<int> kPdbToCsvSet = {IDC_LABEL_PDB_TO_CSV, IDC_PDB_IN, IDC_CSV_OUT,
                                       IDC_BROWSE_PDB_IN, IDC_BROWSE_CSV_OUT};

// Expects exactly the set of the direction to be visible, and the controls of both
// directions' common row (Direction, Transfer, Home Folder) too.
void ExpectDirection(HWND dialog, bool csvToPdb) {
    for (int id : kCsvToPdbSet) {
        EXPECT_EQ(ControlVisible(dialog, id), csvToPdb) << "control " << id;
    }
    for (int id : kPdbToCsvSet) {
        EXPECT_EQ(ControlVisible(dialog, id), !csvToPdb) << "control " << id;
    }
    for (int id : {IDC_DIRECTION, IDC_TRANSFER, IDC_HOME_FOLDER}) {
        EXPECT_TRUE(ControlVisible(dialog, id)) << "control " << id;
    }
}

// The four edit fields' texts: CSV in, PDB out, PDB in, CSV out.
std::vector<std::string> Fields(HWND dialog) {
    return {ControlText(dialog, IDC_CSV_IN), ControlText(dialog, IDC_PDB_OUT),
            ControlText(dialog, IDC_PDB_IN), ControlText(dialog, IDC_CSV_OUT)};
}

// Waits until the direction's label is shown (a press is posted, so it takes effect later).
bool WaitForLabel(HWND dialog, bool csvToPdb) {
    int label = csvToPdb ? IDC_LABEL_CSV_TO_PDB : IDC_LABEL_PDB_TO_CSV;
    int other = csvToPdb ? IDC_LABEL_PDB_TO_CSV : IDC_LABEL_CSV_TO_PDB;
    return WaitUntil(
        [&] { return ControlVisible(dialog, label) && !ControlVisible(dialog, other); });
}

class MainDialogTest : public ConverterTest {};

TEST_F(MainDialogTest, FirstStartShowsTheBackupFolderAndDirectionSwitchesBackAndForth) {
    AddUser(0, "Smith", "C:\\Palm\\Smith", "3");
    HWND dialog = StartToMainDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, IDC_LABEL_PDB_TO_CSV), "From PDB to CSV:");
    EXPECT_EQ(ControlText(dialog, IDC_LABEL_CSV_TO_PDB), "From CSV to PDB:");
    ExpectDirection(dialog, false);
    const std::vector<std::string> restored = {"", "C:\\Palm\\Smith\\Install\\*.pdb",
                                               "C:\\Palm\\Smith\\Backup\\*.pdb", ""};
    EXPECT_EQ(Fields(dialog), restored);
    // Only one user: no "Pilot Users" dialog came up.
    EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kMainTitle});

    PressButton(dialog, IDC_DIRECTION);
    ASSERT_TRUE(WaitForLabel(dialog, true));
    ExpectDirection(dialog, true);
    EXPECT_EQ(Fields(dialog), restored);

    PressButton(dialog, IDC_DIRECTION);
    ASSERT_TRUE(WaitForLabel(dialog, false));
    ExpectDirection(dialog, false);
    EXPECT_EQ(Fields(dialog), restored);

    CloseMainDialog(dialog);
    // The restore created the settings key; nothing was saved into it. The probe's read of
    // User1 left no key behind.
    EXPECT_TRUE(KeyExists(kSettingsKey));
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "<missing>");
    EXPECT_FALSE(KeyExists(UserKey(1)));
}

TEST_F(MainDialogTest, FuncChoosesTheStartingDirection) {
    AddUser(0, "Smith", "C:\\Palm\\Smith", "3");
    struct Case {
        const char* func;  // null: no value
        bool csvToPdb;
    } cases[] = {{"1", true},   {"7", true},     {" 7", true},    {"0", false},
                 {"-1", false}, {"word", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func ? c.func : "(missing)");
        if (c.func) {
            WriteText(kSettingsKey, "Func", c.func);
        } else {
            ::RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Marlowen\\Tabrel\\CSV Converter",
                                 "Func");
        }
        HWND dialog = StartToMainDialog();
        ASSERT_NE(dialog, nullptr);
        ExpectDirection(dialog, c.csvToPdb);
        CloseMainDialog(dialog);
        // Starting never saves: Func is as it was.
        EXPECT_EQ(ReadText(kSettingsKey, "Func"), c.func ? c.func : "<missing>");
    }
}

TEST_F(MainDialogTest, RememberedPathsFillTheirFieldsAndEmptyOnesTakeDefaults) {
    AddUser(0, "Smith", "C:\\Palm\\Smith\\", "3");  // a Path ending in a backslash
    WriteText(kSettingsKey, "Func", "1");
    WriteText(kSettingsKey, "CSVNameI", "D:\\sheets\\in.csv");
    WriteText(kSettingsKey, "CSVNameO", "D:\\sheets\\out.csv");
    // TbRlNameI holds a text too long to read back whole: it takes its default.
    WriteText(kSettingsKey, "TbRlNameI", "D:\\" + std::string(300, 'x') + ".pdb");
    HWND dialog = StartToMainDialog();
    ASSERT_NE(dialog, nullptr);
    ExpectDirection(dialog, true);
    const std::vector<std::string> restored = {
        "D:\\sheets\\in.csv", "C:\\Palm\\Smith\\\\Install\\*.pdb",
        "C:\\Palm\\Smith\\\\Backup\\*.pdb", "D:\\sheets\\out.csv"};
    EXPECT_EQ(Fields(dialog), restored);
    CloseMainDialog(dialog);
}

TEST_F(MainDialogTest, HomeFolderRefillsOnlyTheDatabaseFieldOfTheDirection) {
    AddUser(0, "Smith", "C:\\Palm\\Smith", "3");
    WriteText(kSettingsKey, "CSVNameI", "D:\\in.csv");
    WriteText(kSettingsKey, "CSVNameO", "D:\\out.csv");
    WriteText(kSettingsKey, "TbRlNameI", "D:\\in.pdb");
    WriteText(kSettingsKey, "TbRlNameO", "D:\\out.pdb");
    HWND dialog = StartToMainDialog();
    ASSERT_NE(dialog, nullptr);
    ExpectDirection(dialog, false);
    SetControlText(dialog, IDC_PDB_IN, "typed text");

    PressButton(dialog, IDC_HOME_FOLDER);
    ASSERT_TRUE(WaitUntil(
        [&] { return ControlText(dialog, IDC_PDB_IN) == "C:\\Palm\\Smith\\Backup\\*.pdb"; }));
    EXPECT_EQ(Fields(dialog),
              (std::vector<std::string>{"D:\\in.csv", "D:\\out.pdb",
                                        "C:\\Palm\\Smith\\Backup\\*.pdb", "D:\\out.csv"}));

    PressButton(dialog, IDC_DIRECTION);
    ASSERT_TRUE(WaitForLabel(dialog, true));
    PressButton(dialog, IDC_HOME_FOLDER);
    ASSERT_TRUE(WaitUntil(
        [&] { return ControlText(dialog, IDC_PDB_OUT) == "C:\\Palm\\Smith\\Install\\*.pdb"; }));
    EXPECT_EQ(Fields(dialog),
              (std::vector<std::string>{"D:\\in.csv", "C:\\Palm\\Smith\\Install\\*.pdb",
                                        "C:\\Palm\\Smith\\Backup\\*.pdb", "D:\\out.csv"}));
    CloseMainDialog(dialog);
    // Home Folder saves nothing.
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameO"), "D:\\out.pdb");
    EXPECT_EQ(ReadText(kSettingsKey, "TbRlNameI"), "D:\\in.pdb");
}

TEST_F(MainDialogTest, WithoutUsersOnlyTheFatalErrorIsShownAndTheProgramEnds) {
    // A User1 without User0 does not count; neither does a User0 without a Name.
    AddUser(1, "Late", "C:\\Palm\\Late", "9");
    for (bool namelessFirst : {false, true}) {
        SCOPED_TRACE(namelessFirst ? "User0 without Name" : "no User0");
        if (namelessFirst) {
            WriteText(UserKey(0), "Path", "C:\\Palm\\Nameless");
        }
        m_program = std::make_unique<Program>(WindowsPath(TABREL_CONVERTER_EXE));
        ASSERT_TRUE(m_program->started());
        HWND box = m_program->WaitForDialog(kFatalTitle);
        ASSERT_NE(box, nullptr);
        BoxContent content = ReadBox(box);
        EXPECT_EQ(content.text, "No user information, please install Tabrel!");
        EXPECT_STREQ(IconName(content.icon), "error");
        EXPECT_EQ(content.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kFatalTitle});
        AnswerBox(box, "OK");
        ASSERT_TRUE(m_program->WaitForExit());
        EXPECT_FALSE(KeyExists(kSettingsKey));
        EXPECT_TRUE(KeyExists(kProductKey));
        // The probe removed the User0 key that its read created, and kept the one that was
        // there before.
        EXPECT_EQ(KeyExists(UserKey(0)), namelessFirst);
        EXPECT_EQ(ReadText(UserKey(1), "Name"), "Late");
    }
}

// How the "Pilot Users" dialog is left, and which user number that gives.
struct UserChoice {
    const char* name;
    int expectedUser;
};

class UserChoiceTest : public ConverterTest, public ::testing::WithParamInterface<UserChoice> {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // User0's name sorts after User1's: the list keeps the numbers' order.
        AddUser(0, "Zoe", "C:\\Palm\\Zoe", "10");
        AddUser(1, "Adam", "C:\\Palm\\Adam", "11");
        AddUser(2, "Mia", "C:\\Palm\\Mia", "12");
    }
};

// Reads a line of another program's list box. The wide message is used: Wine hands the narrow
// one across processes cut to its first character.
std::string ListLine(HWND list, int index) {
    wchar_t text[256] = L"";
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    char narrow[512] = "";
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

TEST_P(UserChoiceTest, TheWayOutGivesTheSelectedUser) {
    const UserChoice& choice = GetParam();
    m_program = std::make_unique<Program>(WindowsPath(TABREL_CONVERTER_EXE));
    ASSERT_TRUE(m_program->started());
    HWND users = m_program->WaitForDialog(kUsersTitle);
    ASSERT_NE(users, nullptr);
    // The main dialog is not shown while the user is chosen.
    EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kUsersTitle});
    HWND list = ::GetDlgItem(users, IDC_USER_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ListLine(list, 0), "Zoe");
    EXPECT_EQ(ListLine(list, 1), "Adam");
    EXPECT_EQ(ListLine(list, 2), "Mia");
    EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(ControlVisible(users, IDCANCEL));
    EXPECT_TRUE(ControlVisible(users, IDC_USER_LIST));

    std::string way = choice.name;
    if (way == "Enter") {
        PressKey(users, VK_RETURN);
    } else if (way == "Escape") {
        PressKey(users, VK_ESCAPE);
    } else if (way == "close box") {
        PressCloseBox(users);
    } else if (way == "Down, Enter") {
        PressKey(users, VK_DOWN);
        ASSERT_TRUE(WaitUntil([&] { return ::SendMessageA(list, LB_GETCURSEL, 0, 0) == 1; }));
        PressKey(users, VK_RETURN);
    } else if (way == "double-click on the third name") {
        DoubleClickListLine(list, 2);
    }
    HWND dialog = m_program->WaitForDialog(kMainTitle);
    ASSERT_NE(dialog, nullptr);
    const char* paths[] = {"C:\\Palm\\Zoe", "C:\\Palm\\Adam", "C:\\Palm\\Mia"};
    EXPECT_EQ(ControlText(dialog, IDC_PDB_IN),
              std::string(paths[choice.expectedUser]) + "\\Backup\\*.pdb");
    CloseMainDialog(dialog);
    EXPECT_FALSE(KeyExists(UserKey(3)));
}

INSTANTIATE_TEST_SUITE_P(Ways, UserChoiceTest,
                         ::testing::Values(UserChoice{"Enter", 0}, UserChoice{"Escape", 0},
                                           UserChoice{"close box", 0}, UserChoice{"Down, Enter", 1},
                                           UserChoice{"double-click on the third name", 2}),
                         [](const ::testing::TestParamInfo<UserChoice>& p) {
                             std::string name;
                             for (char c : std::string(p.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

// The place of a window on the screen, for messages.
std::string Place(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST_F(MainDialogTest, PilotUsersOpensOwnedByTheCentredMainDialogAndOverIt) {
    AddUser(0, "Zoe", "C:\\Palm\\Zoe", "10");
    AddUser(1, "Adam", "C:\\Palm\\Adam", "11");
    m_program = std::make_unique<Program>(WindowsPath(TABREL_CONVERTER_EXE));
    ASSERT_TRUE(m_program->started());
    HWND users = m_program->WaitForDialog(kUsersTitle);
    ASSERT_NE(users, nullptr);

    // The choice runs while the main dialog initialises: that dialog exists, still hidden, and
    // owns the choice.
    HWND owner = ::GetWindow(users, GW_OWNER);
    ASSERT_NE(owner, nullptr) << "\"Pilot Users\" has no owner";
    EXPECT_EQ(WindowText(owner), kMainTitle);
    EXPECT_FALSE(::IsWindowVisible(owner));
    EXPECT_FALSE(::IsWindowEnabled(owner)) << "a modal choice disables its owner";

    // The main dialog is already centred on the work area ...
    RECT main;
    ::GetWindowRect(owner, &main);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    EXPECT_NEAR(main.left + main.right, work.left + work.right, 2) << Place(main);
    EXPECT_NEAR(main.top + main.bottom, work.top + work.bottom, 2) << Place(main);

    // ... and the choice opens centred over it.
    RECT place;
    ::GetWindowRect(users, &place);
    EXPECT_NEAR(place.left + place.right, main.left + main.right, 2)
        << Place(place) << " over " << Place(main);
    EXPECT_NEAR(place.top + place.bottom, main.top + main.bottom, 2)
        << Place(place) << " over " << Place(main);

    PressKey(users, VK_RETURN);
    HWND dialog = m_program->WaitForDialog(kMainTitle);
    ASSERT_EQ(dialog, owner);
    EXPECT_TRUE(::IsWindowEnabled(dialog));
    RECT shown;
    ::GetWindowRect(dialog, &shown);
    EXPECT_TRUE(::EqualRect(&shown, &main)) << Place(shown) << " was " << Place(main);
    CloseMainDialog(dialog);
}

}  // namespace
}  // namespace tabrel::ui::testing
