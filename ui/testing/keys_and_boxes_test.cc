// The dialog program's keys and boxes, driven from outside: the focus and the default button at
// start, the Tab order, the accelerators of the fields and the browse buttons, "Pilot Users"
// with many and long names, message boxes that fit the work area, and a long target that the
// next start gives back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"
#include "ui/message_titles.h"
#include "ui/testing/converter_fixture.h"

namespace tabrel::ui::testing {
namespace {

using tabrel::testing::TempDir;
using tabrel::testing::WriteFileBytes;

// The controls of one direction in the order that Tab visits them, from the source field on.
struct DirectionKeys {
    bool csvToPdb;
    std::vector<int> tabOrder;
};

const DirectionKeys kDirections[] = {
    {true,
     {IDC_CSV_IN, IDC_BROWSE_CSV_IN, IDC_PDB_OUT, IDC_BROWSE_PDB_OUT, IDC_HOME_FOLDER,
      IDC_DIRECTION, IDC_TRANSFER}},
    {false,
     {IDC_PDB_IN, IDC_BROWSE_PDB_IN, IDC_CSV_OUT, IDC_BROWSE_CSV_OUT, IDC_HOME_FOLDER,
      IDC_DIRECTION, IDC_TRANSFER}},
};

std::string Name(const DirectionKeys& d) {
    return d.csvToPdb ? "CSV to sheet database" : "sheet database to CSV";
}

bool IsDefaultButton(HWND dialog, int id) {
    return (::GetWindowLongA(::GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK) ==
           BS_DEFPUSHBUTTON;
}

// The dialog's default button as the dialog manager tells it (DM_GETDEFID), or 0.
int DefaultId(HWND dialog) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &answer);
    return HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : 0;
}

class KeysTest : public ConverterTest {
protected:
    HWND StartIn(bool csvToPdb) {
        AddUser(0, "Smith", m_dir.File("Smith"), "3");
        WriteText(kSettingsKey, "Func", csvToPdb ? "1" : "0");
        return StartToMainDialog();
    }

    TempDir m_dir;
};

TEST_F(KeysTest, TheSourceFieldHasTheFocusAtStartAndEnterRunsTransfer) {
    for (const DirectionKeys& d : kDirections) {
        SCOPED_TRACE(Name(d));
        HWND dialog = StartIn(d.csvToPdb);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[0]; }))
            << "focus on control " << FocusedControl(dialog);
        // Transfer is the default button, and the only button framed as one.
        EXPECT_EQ(DefaultId(dialog), IDC_TRANSFER);
        for (int id : {IDC_TRANSFER, IDC_DIRECTION, IDC_HOME_FOLDER, IDC_BROWSE_CSV_IN,
                       IDC_BROWSE_CSV_OUT, IDC_BROWSE_PDB_IN, IDC_BROWSE_PDB_OUT}) {
            EXPECT_EQ(IsDefaultButton(dialog, id), id == IDC_TRANSFER) << "button " << id;
        }
        // Enter in the field presses Transfer: the empty source field is named.
        SetControlText(dialog, d.tabOrder[0], "");
        PressKey(dialog, VK_RETURN);
        HWND box = m_program->WaitForDialog(kErrorTitle);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ReadBox(box).text, d.csvToPdb ? "No CSV input file" : "No PDB input file");
        AnswerBox(box, "OK");
        ASSERT_TRUE(WaitForWindowGone(box));
        CloseMainDialog(dialog);
    }
}

TEST_F(KeysTest, TabFollowsTheRowsFromTheTopFieldsBeforeTheirButtons) {
    for (const DirectionKeys& d : kDirections) {
        SCOPED_TRACE(Name(d));
        HWND dialog = StartIn(d.csvToPdb);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[0]; }));
        // Once round and back to the source field, then the other way.
        for (size_t step = 1; step <= d.tabOrder.size(); ++step) {
            int expected = d.tabOrder[step % d.tabOrder.size()];
            PressKey(dialog, VK_TAB);
            ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == expected; }))
                << "Tab " << step << ": focus on " << FocusedControl(dialog) << ", expected "
                << expected;
        }
        // A focused push button is the one that Enter presses, framed as the default.
        PressKey(dialog, VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[1]; }));
        EXPECT_TRUE(IsDefaultButton(dialog, d.tabOrder[1]));
        EXPECT_FALSE(IsDefaultButton(dialog, IDC_TRANSFER));
        CloseMainDialog(dialog);
    }
}

TEST_F(KeysTest, AcceleratorsReachTheFieldsAndTheBrowseButtons) {
    for (const DirectionKeys& d : kDirections) {
        SCOPED_TRACE(Name(d));
        HWND dialog = StartIn(d.csvToPdb);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[0]; }));
        // The rows' labels lead to the field of the direction shown.
        PressAccelerator(dialog, 'g');
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[2]; }))
            << "Alt+G: focus on " << FocusedControl(dialog);
        PressAccelerator(dialog, 's');
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(dialog) == d.tabOrder[0]; }))
            << "Alt+S: focus on " << FocusedControl(dialog);
        // The browse buttons open their file dialogs: C the CSV file's, B the database's.
        for (char letter : {'c', 'b'}) {
            SCOPED_TRACE(std::string("Alt+") + letter);
            PressAccelerator(dialog, letter);
            HWND files = m_program->WaitForDialog(letter == 'c' ? "CSV Files" : "Tabrel Files");
            ASSERT_NE(files, nullptr);
            PostCommand(files, IDCANCEL);
            ASSERT_TRUE(WaitForWindowGone(files));
        }
        CloseMainDialog(dialog);
    }
}

// The place of a window, for messages.
std::string Place(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST_F(KeysTest, ABoxWithALongPathFitsTheWorkAreaAndShowsItWhole) {
    // A source of 250 characters that does not exist: its box names it in full.
    const std::string folder = m_dir.File("Smith");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::CreateDirectoryA((folder + "\\Install").c_str(), nullptr);
    std::string source = m_dir.path() + "\\";
    source += std::string(250 - source.size() - 4, 'w') + ".csv";
    ASSERT_EQ(source.size(), 250u);
    HWND dialog = StartIn(true);
    ASSERT_NE(dialog, nullptr);
    SetControlText(dialog, IDC_CSV_IN, source);
    SetControlText(dialog, IDC_PDB_OUT, folder + "\\Install\\b.pdb");
    PressButton(dialog, IDC_TRANSFER);
    HWND box = m_program->WaitForDialog(kConversionErrorTitle);
    ASSERT_NE(box, nullptr);
    BoxContent content = ReadBox(box);
    EXPECT_EQ(content.text.substr(0, source.size() + 2), source + ": ") << content.text;
    EXPECT_NE(content.shown, content.text) << "the path was not broken";
    RECT place;
    ::GetWindowRect(box, &place);
    const RECT work = WorkAreaOf(box);
    EXPECT_TRUE(Inside(place, work)) << Place(place) << " on a work area of " << Place(work);
    // The text control lies within the box, so that nothing of it is cut.
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT control;
        ::GetWindowRect(child, &control);
        EXPECT_TRUE(Inside(control, place)) << Place(control) << " in " << Place(place);
    }
    AnswerBox(box, "OK");
    ASSERT_TRUE(WaitForWindowGone(box));
    CloseMainDialog(dialog);
}

TEST_F(KeysTest, ATargetOfTheLongestLengthIsRestoredAtTheNextStart) {
    const std::string folder = m_dir.File("Smith");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string csv = m_dir.File("in.csv");
    WriteFileBytes(csv, "\"a\"\r\n");
    // Short names in a long folder, as Windows programs reach them: 256 to 259 characters.
    for (size_t length : {256u, 259u}) {
        SCOPED_TRACE(length);
        const std::string name = "b.pdb";
        std::string longFolder = m_dir.path() + "\\";
        longFolder += std::string(length - longFolder.size() - 1 - name.size(), 'l');
        ::CreateDirectoryA(longFolder.c_str(), nullptr);
        const std::string target = longFolder + "\\" + name;
        ASSERT_EQ(target.size(), length);
        HWND dialog = StartIn(true);
        ASSERT_NE(dialog, nullptr);
        SetControlText(dialog, IDC_CSV_IN, csv);
        SetControlText(dialog, IDC_PDB_OUT, target);
        PressButton(dialog, IDC_TRANSFER);
        for (const char* title : {kQuestionTitle, kDoneTitle}) {
            HWND box = m_program->WaitForDialog(title);
            ASSERT_NE(box, nullptr) << title;
            AnswerBox(box, title == kQuestionTitle ? "Yes" : "OK");
            ASSERT_TRUE(WaitForWindowGone(box));
        }
        CloseMainDialog(dialog);
        ASSERT_EQ(ReadText(kSettingsKey, "TbRlNameO"), target);

        dialog = StartToMainDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ControlText(dialog, IDC_PDB_OUT), target);
        EXPECT_EQ(ControlText(dialog, IDC_CSV_IN), csv);
        CloseMainDialog(dialog);
    }
}

// Reads a line of another program's list box (the wide message: Wine hands the narrow one
// across processes cut to its first character).
std::string ListLine(HWND list, int index) {
    wchar_t text[256] = L"";
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    char narrow[512] = "";
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

LRESULT ListMessage(HWND list, UINT message, WPARAM wParam = 0) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(list, message, wParam, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return static_cast<LRESULT>(answer);
}

// The width of text in the font of "Pilot Users" (MS Sans Serif, 8 points), in pixels.
long TextWidth(const std::string& text) {
    HDC dc = ::GetDC(nullptr);
    HFONT font =
        ::CreateFontA(-::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                      FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ before = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, before);
    ::DeleteObject(font);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

TEST_F(KeysTest, PilotUsersShowsManyLongNamesAndEscapeTakesTheSelectedOne) {
    struct Case {
        const char* what;
        std::string longName;
        bool scrolls;  // a name wider than the list: a horizontal scroll bar
    } cases[] = {
        {"names that fit", "Margaret Elizabeth Montgomery-Smith", false},
        {"a name that does not", std::string(63, 'W'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 40; ++n) {
            AddUser(n, n == 7 ? c.longName : "User " + std::to_string(n),
                    "C:\\Palm\\U" + std::to_string(n), std::to_string(n));
        }
        m_program = std::make_unique<Program>(WindowsPath(TABREL_CONVERTER_EXE));
        ASSERT_TRUE(m_program->started());
        HWND users = m_program->WaitForDialog(kUsersTitle);
        ASSERT_NE(users, nullptr);
        HWND list = ::GetDlgItem(users, IDC_USER_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(ListMessage(list, LB_GETCOUNT), 40);
        EXPECT_EQ(ListLine(list, 7), c.longName);
        RECT client;
        ::GetClientRect(list, &client);
        // Tall enough for a dozen names at once.
        const LRESULT lineHeight = ListMessage(list, LB_GETITEMHEIGHT);
        ASSERT_GT(lineHeight, 0);
        EXPECT_GE(client.bottom / lineHeight, 12) << client.bottom << " / " << lineHeight;
        // Wide enough for a long name made of words; one that is still cut scrolls sideways.
        const long needed = TextWidth(c.longName);
        const bool hasBar = (::GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL) != 0;
        EXPECT_EQ(hasBar, c.scrolls) << "list " << client.right << " px, name " << needed;
        if (c.scrolls) {
            EXPECT_GE(ListMessage(list, LB_GETHORIZONTALEXTENT), needed);
        } else {
            EXPECT_GE(client.right, needed);
        }
        // Down to the long name, then Escape: that user is taken.
        for (int i = 0; i < 7; ++i) {
            PressKey(users, VK_DOWN);
            ASSERT_TRUE(WaitUntil([&] { return ListMessage(list, LB_GETCURSEL) == i + 1; }));
        }
        PressKey(users, VK_ESCAPE);
        HWND dialog = m_program->WaitForDialog(kMainTitle);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ControlText(dialog, IDC_PDB_IN), "C:\\Palm\\U7\\Backup\\*.pdb");
        CloseMainDialog(dialog);
    }
}

}  // namespace
}  // namespace tabrel::ui::testing
