// Drives the real dialog program from a test: starts it, finds its windows, reads and presses
// their controls, and reads and answers its message boxes. Everything that waits polls with a
// deadline, and a program that is still running when its Program object goes away is killed,
// so a test ends by itself whatever the program does.
//
// Messages that would block until a handler returns (button presses, keys, commands) are
// posted; texts are read with a bounded SendMessageTimeout.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tabrel::ui::testing {

// How long a test waits for a window or a change before it fails.
inline constexpr DWORD kWaitMs = 20000;

// The icon a message box shows.
enum class BoxIcon { kNone, kError, kQuestion, kWarning, kInformation, kOther };
const char* IconName(BoxIcon icon);

// What a message box shows.
struct BoxContent {
    std::string title;
    std::string text;   // as the program gave it: the lines that the box's fitting added, out
    std::string shown;  // as the box shows it, those lines included (CR LF, box_text.h)
    BoxIcon icon = BoxIcon::kNone;
    std::vector<std::string> buttons;  // visible buttons' texts, "&" marks removed, left to right
};

// One run of a program, killed on destruction when it still runs.
class Program {
public:
    explicit Program(const std::string& exePath, const std::string& arguments = "");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return m_process != nullptr; }
    DWORD id() const { return m_id; }
    // Waits until the program has ended; returns false at the deadline.
    bool WaitForExit(DWORD ms = kWaitMs);
    bool Running() const;
    DWORD ExitCode() const;

    // Waits for a visible dialog window (class #32770) of this program with that title.
    HWND WaitForDialog(const std::string& title, DWORD ms = kWaitMs) const;
    // Returns the titles of this program's visible top-level windows.
    std::vector<std::string> VisibleWindowTitles() const;

private:
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
};

// The text of a window or control.
std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
// Replaces the text of an edit control, as typing would.
void SetControlText(HWND dialog, int id, const std::string& text);

// Presses the button id of dialog (BM_CLICK, posted).
void PressButton(HWND dialog, int id);
// Sends the command id to dialog as a button of that id would (WM_COMMAND, posted).
void PostCommand(HWND dialog, int id);
// Presses and releases a key in the control that has the keyboard focus in dialog.
void PressKey(HWND dialog, WORD key);
// Presses Alt with the letter, as for a control's accelerator ("&S"), in the control that has
// the focus.
void PressAccelerator(HWND dialog, char letter);
// The id of the control that has the keyboard focus in dialog's thread, or 0 when no control
// of dialog has it.
int FocusedControl(HWND dialog);
// Closes the window through its close box (WM_SYSCOMMAND SC_CLOSE, posted).
void PressCloseBox(HWND window);
// Double-clicks line index of a list box.
void DoubleClickListLine(HWND list, int index);

// Reads a message box: title, text, icon and buttons.
BoxContent ReadBox(HWND box);
// Presses the visible button of a message box whose text (without "&") is label.
void AnswerBox(HWND box, const std::string& label);

// Waits until window no longer exists.
bool WaitForWindowGone(HWND window, DWORD ms = kWaitMs);
// Waits until check() holds; returns false at the deadline.
template <class Check>
bool WaitUntil(Check check, DWORD ms = kWaitMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        if (check()) {
            return true;
        }
        if (::GetTickCount() - start > ms) {
            return false;
        }
        ::Sleep(20);
    }
}

}  // namespace tabrel::ui::testing
