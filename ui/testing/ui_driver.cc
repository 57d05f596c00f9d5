#include "ui/testing/ui_driver.h"

#include <algorithm>
#include <cstdint>

#include "ui/box_text.h"

namespace tabrel::ui::testing {
namespace {

constexpr UINT kSendTimeoutMs = 5000;
// The class name Windows gives its standard dialogs, message boxes included.
constexpr char kDialogClass[] = "#32770";

// A failed call leaves the buffer empty and so gives an empty string; names over 63 characters are
// cut.
std::string ClassName(HWND window) {
    char name[64] = "";
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// Button labels carry the mnemonic mark, so "&Yes" becomes "Yes". Doubled ampersands vanish as
// well.
std::string WithoutAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// Carries the wanted process in and the windows out through the single LPARAM of EnumWindows.
struct FindRequest {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM data) {
    auto* request = reinterpret_cast<FindRequest*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == request->process && ::IsWindowVisible(window)) {
        request->windows.push_back(window);
    }
    // Returning FALSE would end the enumeration at this window.
    return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD process) {
    FindRequest request{process, {}};
    ::EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&request));
    return request.windows;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// EnumChildWindows also descends into children of children, so nested controls are included.
std::vector<HWND> Children(HWND window) {
    std::vector<HWND> children;
    ::EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// 32-bit pixels of a width x height area, top row first.
using Pixels = std::vector<uint32_t>;

Pixels Capture(HDC source, int x, int y, int width, int height) {
    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first; a positive one would store the image bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    ::GdiFlush();
    const auto* begin = static_cast<const uint32_t*>(bits);
    // GDI may batch the blit, hence the flush before the bits are read. They are copied here
    // because deleting the bitmap frees them.
    Pixels pixels(begin, begin + static_cast<ptrdiff_t>(width) * height);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    // The top byte carries no colour and may differ between sources: 0xFF102030 and 0x00102030
    // must compare equal.
    for (uint32_t& p : pixels) {
        p &= 0xFFFFFF;
    }
    return pixels;
}

// The icon drawn as a message box draws it, on the given background.
Pixels Draw(HICON icon, int size, uint32_t background) {
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome one.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // Pixels hold red in the high byte, COLORREF in the low one: 0x102030 becomes 0x302010.
    COLORREF colour = RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
    HBRUSH brush = ::CreateSolidBrush(colour);
    RECT all = {0, 0, size, size};
    ::FillRect(memory, &all, brush);
    ::DeleteObject(brush);
    ::DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    Pixels pixels = Capture(memory, 0, 0, size, size);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

size_t Differences(const Pixels& a, const Pixels& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            ++count;
        }
    }
    return count;
}

// Tells which system icon a message box's icon control shows, by comparing what is on the
// screen with each system icon drawn here: the icon handle belongs to the other process and
// cannot be looked into.
BoxIcon RecogniseIcon(HWND iconControl) {
    if (!::IsWindowVisible(iconControl)) {
        return BoxIcon::kNone;
    }
    int size = ::GetSystemMetrics(SM_CXICON);
    POINT origin = {0, 0};
    ::ClientToScreen(iconControl, &origin);
    // A box wider than the screen (a long text without breaks) is centred beyond its edges;
    // bring the icon onto the screen to see it.
    if (origin.x < 0 || origin.y < 0 || origin.x + size > ::GetSystemMetrics(SM_CXSCREEN) ||
        origin.y + size > ::GetSystemMetrics(SM_CYSCREEN)) {
        // Moving the box by the icon's offset brings the icon to (0, 0): with the icon at x = -40
        // and the box at -60, the box goes to -20.
        HWND box = ::GetParent(iconControl);
        RECT place;
        ::GetWindowRect(box, &place);
        ::SetWindowPos(box, nullptr, place.left - origin.x, place.top - origin.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Each try reads origin again, since the capture below needs the position after the move.
        WaitUntil([&] {
            origin = {0, 0};
            ::ClientToScreen(iconControl, &origin);
            return origin.x >= 0 && origin.y >= 0;
        });
    }
    struct Candidate {
        BoxIcon icon;
        LPCSTR id;
    } candidates[] = {{BoxIcon::kError, IDI_HAND},
                      {BoxIcon::kQuestion, IDI_QUESTION},
                      {BoxIcon::kWarning, IDI_EXCLAMATION},
                      {BoxIcon::kInformation, IDI_ASTERISK}};
    BoxIcon best = BoxIcon::kOther;
    // Painting may still be under way: look again until one icon matches closely.
    WaitUntil(
        [&] {
            // This reads the screen itself, so a window covering the icon would be captured
            // instead.
            HDC screen = ::GetDC(nullptr);
            Pixels shown = Capture(screen, origin.x, origin.y, size, size);
            ::ReleaseDC(nullptr, screen);
            size_t bestCount = shown.size();
            for (const Candidate& c : candidates) {
                // The top left pixel serves as the background, so that the transparent parts of
                // the icon match too.
                Pixels drawn = Draw(::LoadIconA(nullptr, c.id), size, shown[0]);
                size_t count = Differences(shown, drawn);
                if (count < bestCount) {
                    bestCount = count;
                    best = c.icon;
                }
            }
            // At most a twentieth of the pixels may differ: for 32 x 32, 1024 / 20 = 51 is
            // accepted and 52 is not. A failed try leaves kOther, which is also the result when
            // time runs out.
            if (bestCount > shown.size() / 20) {
                best = BoxIcon::kOther;
            }
            return best != BoxIcon::kOther;
        },
        3000);
    return best;
}

}  // namespace

const char* IconName(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::kNone:
            return "none";
        case BoxIcon::kError:
            return "error";
        case BoxIcon::kQuestion:
            return "question";
        case BoxIcon::kWarning:
            return "warning";
        case BoxIcon::kInformation:
            return "information";
        case BoxIcon::kOther:
            break;
    }
    return "other";
}

Program::Program(const std::string& exePath, const std::string& arguments) {
    // The quotes keep a path with spaces together as the first argument; the arguments are
    // appended as given.
    std::string command = "\"" + exePath + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(exePath.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &info)) {
        m_process = info.hProcess;
        m_id = info.dwProcessId;
        ::CloseHandle(info.hThread);
    }
}

Program::~Program() {
    if (m_process == nullptr) {
        return;
    }
    // A program still running is ended with exit code 99. TerminateProcess returns before the
    // process is gone, hence the wait.
    if (Running()) {
        ::TerminateProcess(m_process, 99);
        ::WaitForSingleObject(m_process, kWaitMs);
    }
    ::CloseHandle(m_process);
}

// False means either that time ran out or that no process was started.
bool Program::WaitForExit(DWORD ms) {
    return m_process != nullptr && ::WaitForSingleObject(m_process, ms) == WAIT_OBJECT_0;
}

bool Program::Running() const {
    return m_process != nullptr && ::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

// Meaningful after WaitForExit has returned true; a running process reports STILL_ACTIVE (259).
DWORD Program::ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    return code;
}

// Lists the windows afresh on each try and needs the exact title; returns null if none appears in
// time.
HWND Program::WaitForDialog(const std::string& title, DWORD ms) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : VisibleWindowsOf(m_id)) {
                if (ClassName(window) == kDialogClass && WindowText(window) == title) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

std::vector<std::string> Program::VisibleWindowTitles() const {
    std::vector<std::string> titles;
    for (HWND window : VisibleWindowsOf(m_id)) {
        titles.push_back(WindowText(window));
    }
    return titles;
}

// Sends WM_GETTEXT because GetWindowText cannot read a control in another process.
std::string WindowText(HWND window) {
    char text[1024] = "";
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                               SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) {
        return "<no answer>";
    }
    // The reported length excludes the terminator; the limit of 1023 keeps the read inside the
    // buffer.
    return std::string(text, std::min<size_t>(length, sizeof text - 1));
}

std::string ControlText(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control ? WindowText(control) : "<no control>";
}

// Tests the control's own style bit, so it can be true while the dialog is hidden; IsWindowVisible
// would check the parents too.
bool ControlVisible(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && (::GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(::GetDlgItem(dialog, id), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &result);
}

// Posted, because a click that opens a modal dialog would hold up a sender until that dialog
// closes.
void PressButton(HWND dialog, int id) {
    ::PostMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Gives the dialog the notification of a click without involving the button. If no control has
// this id, the handle is null and the message looks like a menu command.
void PostCommand(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void PressKey(HWND dialog, WORD key) {
    DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Keys go to the control with the focus, as real input does, or to the dialog if there is
    // none.
    HWND target = dialog;
    if (::GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) {
        target = info.hwndFocus;
    }
    // The low word is the repeat count and the scan code starts at bit 16; key up also sets bits
    // 30 and 31. Enter, scan code 0x1C, gives 0x001C0001 and then 0xC01C0001.
    UINT scan = ::MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
    ::PostMessageA(target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    ::PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

void PressAccelerator(HWND dialog, char letter) {
    DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = dialog;
    if (::GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) {
        target = info.hwndFocus;
    }
    constexpr LPARAM kAltDown = 1 << 29;
    ::PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(letter), 1 | kAltDown);
}

int FocusedControl(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info) ||
        info.hwndFocus == nullptr || ::GetParent(info.hwndFocus) != dialog) {
        return 0;
    }
    return ::GetDlgCtrlID(info.hwndFocus);
}

void PressCloseBox(HWND window) {
    ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DoubleClickListLine(HWND list, int index) {
    RECT line{};
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&line), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &result);
    // The item rectangle and mouse messages both use client coordinates. Windows makes double
    // clicks only from real input, so the whole sequence, WM_LBUTTONDBLCLK included, is posted.
    LPARAM at = MAKELPARAM((line.left + line.right) / 2, (line.top + line.bottom) / 2);
    ::PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(list, WM_LBUTTONUP, 0, at);
    ::PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageA(list, WM_LBUTTONUP, 0, at);
}

BoxContent ReadBox(HWND box) {
    BoxContent content;
    content.title = WindowText(box);
    std::vector<std::pair<LONG, std::string>> buttons;
    HWND iconControl = nullptr;
    for (HWND child : Children(box)) {
        std::string kind = ClassName(child);
        LONG style = ::GetWindowLongA(child, GWL_STYLE);
        if (_stricmp(kind.c_str(), "Button") == 0) {
            if (style & WS_VISIBLE) {
                RECT place;
                ::GetWindowRect(child, &place);
                buttons.emplace_back(place.left, WithoutAmpersands(WindowText(child)));
            }
        } else if (_stricmp(kind.c_str(), "Static") == 0) {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                iconControl = child;
            } else if (style & WS_VISIBLE) {
                std::string text = WindowText(child);
                if (!text.empty()) {
                    content.shown = text;
                    content.text = WithoutAddedBreaks(text);
                }
            }
        }
    }
    std::sort(buttons.begin(), buttons.end());
    for (auto& [left, label] : buttons) {
        content.buttons.push_back(label);
    }
    content.icon = iconControl ? RecogniseIcon(iconControl) : BoxIcon::kNone;
    return content;
}

// The label is compared without ampersands but with case. If no visible button matches, nothing is
// posted and the box stays open.
void AnswerBox(HWND box, const std::string& label) {
    for (HWND child : Children(box)) {
        if (_stricmp(ClassName(child).c_str(), "Button") == 0 && ::IsWindowVisible(child) &&
            WithoutAmpersands(WindowText(child)) == label) {
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(child), BN_CLICKED),
                           reinterpret_cast<LPARAM>(child));
            return;
        }
    }
}

// A window that is merely hidden still exists and does not count as gone.
bool WaitForWindowGone(HWND window, DWORD ms) {
    return WaitUntil([&] { return !::IsWindow(window); }, ms);
}

}  // namespace tabrel::ui::testing
