/*
 * A small MFC-style layer over the Win32 dialog functions that turns window messages into calls of
 * member functions. CDialog::DoModal hands its object to DialogProc, which stores it with the
 * window and passes later messages to HandleMessage. That asks Dispatch, which searches the
 * message maps, and for commands falls back to OK, Cancel and the application's own map. The
 * application object registers itself in g_app, so it should be constructed before dialogs need
 * its instance handle, main window or Help command. Exceptions are caught in DialogProc, as they
 * must not travel through Windows' own code.
 */
#include "ui/framework.h"

#include <commctrl.h>

#include <cstring>
#include <exception>

#include "ui/box_text.h"
#include "ui/message_titles.h"

namespace tabrel::ui {
namespace {

// Not owned. It is null before a CWinApp is constructed and after the registered one is gone, so
// its users in this file test it first.
CWinApp* g_app = nullptr;

constexpr char kUnknownFailure[] = "Unexpected failure";

// Ends the search at once for a class that has no map of its own.
const MessageMap kEmptyMap = {nullptr, nullptr, 0};

}  // namespace

const MessageMap* CCmdTarget::GetMessageMap() const {
    return &kEmptyMap;
}

// Searches from the object's own map towards its bases and stops at the first match, so an entry
// of a derived class hides the same one of a base. Without a match, *result stays untouched.
bool CCmdTarget::Dispatch(UINT message, UINT code, UINT id, LRESULT* result) {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (size_t i = 0; i < map->count; ++i) {
            const MessageMapEntry& entry = map->entries[i];
            // Code and id count for WM_COMMAND alone; other messages match by number, which is why
            // HandleMessage passes zeros for them.
            if (entry.message != message ||
                (message == WM_COMMAND && (entry.code != code || entry.id != id))) {
                continue;
            }
            if (entry.cursorHandler != nullptr) {
                HCURSOR cursor = (this->*entry.cursorHandler)();
                *result = reinterpret_cast<LRESULT>(cursor);
            } else {
                (this->*entry.handler)();
                *result = 0;
            }
            return true;
        }
    }
    return false;
}

CWnd* CWnd::GetDlgItem(int id) {
    HWND child = ::GetDlgItem(m_hWnd, id);
    if (child == nullptr) {
        return nullptr;
    }
    // The slot is made only once the child is known to exist. The wrapper belongs to this map, so
    // callers must not delete the pointer they get.
    std::unique_ptr<CWnd>& wrapper = m_children[id];
    if (!wrapper) {
        wrapper = std::make_unique<CWnd>(child);
    }
    // Set again on each call, because a dialog shown a second time has new child windows under the
    // same ids.
    wrapper->m_hWnd = child;
    return wrapper.get();
}

BOOL CWnd::ShowWindow(int command) {
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(RECT* rect) const {
    ::GetClientRect(m_hWnd, rect);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::GetDlgItemText(int id, char* text, int capacity) const {
    if (capacity <= 0) {
        return 0;
    }
    UINT length = ::GetDlgItemTextA(m_hWnd, id, text, capacity);
    // Keeps the terminator inside the buffer: with a capacity of 10 its index is at most 9. A
    // failed read returns 0 and so leaves an empty text.
    if (length >= static_cast<UINT>(capacity)) {
        length = static_cast<UINT>(capacity - 1);
    }
    text[length] = '\0';
    return static_cast<int>(length);
}

void CWnd::SetDlgItemText(int id, const char* text) {
    ::SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return ShowMessageBox(m_hWnd, text, caption, type);
}

// Refits the text to the monitor's width before showing it. Where there is no text or no monitor
// data, the box gets the text as it came.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (text == nullptr) {
        return ::MessageBoxA(owner, text, caption, type);
    }
    // The work area of the owner's monitor, or of the primary one.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    HMONITOR where = owner != nullptr ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                                      : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!::GetMonitorInfoA(where, &monitor)) {
        return ::MessageBoxA(owner, text, caption, type);
    }
    // The boxes' text is drawn in the message font.
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                     ? ::CreateFontIndirectA(&metrics.lfMessageFont)
                     : nullptr;
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ before = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    auto width = [dc](std::string_view piece) {
        SIZE size{};
        ::GetTextExtentPoint32A(dc, piece.data(), static_cast<int>(piece.size()), &size);
        return static_cast<long>(size.cx);
    };
    // The left edge is subtracted because a second monitor need not start at 0: 3840 - 1920 gives
    // 1920. The measuring needs the font still selected.
    std::string fitted =
        FitBoxText(text, BoxTextWidthFor(monitor.rcWork.right - monitor.rcWork.left), width);
    // The old font goes back first, since GDI does not delete a font that is selected into a
    // device context.
    if (before != nullptr) {
        ::SelectObject(dc, before);
    }
    ::ReleaseDC(nullptr, dc);
    if (font != nullptr) {
        ::DeleteObject(font);
    }
    return ::MessageBoxA(owner, fitted.c_str(), caption, type);
}

// Finds a top-level owner: the given parent, else the main window, or null when that window no
// longer exists.
HWND CWnd::GetSafeOwner(CWnd* parent) {
    HWND given = parent != nullptr ? parent->m_hWnd : nullptr;
    HWND owner = given;
    if (owner == nullptr && g_app != nullptr && g_app->m_pMainWnd != nullptr) {
        owner = g_app->m_pMainWnd->m_hWnd;
    }
    if (owner == nullptr || !::IsWindow(owner)) {
        return nullptr;
    }
    // A pop-up cannot be owned by a child window.
    while (owner != nullptr && (::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD) != 0) {
        owner = ::GetParent(owner);
    }
    // With no parent given, a dialog already open over the main window becomes the owner, so the
    // new one does not appear behind it.
    if (given == nullptr && owner != nullptr) {
        owner = ::GetLastActivePopup(owner);
    }
    return owner;
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

INT_PTR CDialog::DoModal() {
    HINSTANCE instance = g_app != nullptr ? g_app->m_hInstance : ::GetModuleHandleA(nullptr);
    HWND owner = GetSafeOwner(m_parent);
    INT_PTR result = ::DialogBoxParamA(instance, MAKEINTRESOURCEA(m_templateId), owner,
                                       &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // The window is gone by now. The result is what EndDialog was given, or -1 if the dialog could
    // not be created or an exception ended it.
    m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(INT_PTR result) {
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// WM_NEXTDLGCTL, unlike a plain SetFocus, also moves the default button's border.
void CDialog::FocusControl(int id) {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, id)), TRUE);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<CDialog*>(lParam);
            ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            // Only WM_INITDIALOG carries the object in lParam. The handle must be set before
            // OnInitDialog, which may already use the controls.
            self->m_hWnd = hwnd;
            return self->OnInitDialog();
        }
        auto* self = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
        // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG has stored the object.
        if (self == nullptr) {
            return FALSE;
        }
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        ShowFatalFailure(hwnd);
        ::EndDialog(hwnd, -1);
    }
    return TRUE;
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static_cast<void>(lParam);
    LRESULT result = 0;
    // Cleared for each message. If it is set once Dispatch returns, the answer is FALSE and
    // Windows does its default handling as well.
    m_defaultRequested = false;
    if (message == WM_COMMAND) {
        UINT id = LOWORD(wParam);
        UINT code = HIWORD(wParam);
        if (Dispatch(WM_COMMAND, code, id, &result)) {
            return TRUE;
        }
        // Reached only when the maps have no entry for the button. Enter and Esc arrive here as
        // these two ids as well.
        if (code == BN_CLICKED && id == IDOK) {
            OnOK();
            return TRUE;
        }
        if (code == BN_CLICKED && id == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
        return g_app != nullptr && g_app->Dispatch(WM_COMMAND, code, id, &result);
    }
    // F1 goes straight to the application's Help command, past the dialog's own map.
    if (message == WM_HELP) {
        return g_app != nullptr && g_app->Dispatch(WM_COMMAND, BN_CLICKED, IDHELP, &result);
    }
    if (!Dispatch(message, 0, 0, &result) || m_defaultRequested) {
        return FALSE;
    }
    if (message == WM_QUERYDRAGICON) {
        return static_cast<INT_PTR>(result);  // one of the messages whose result is returned
    }
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

const MessageMapEntry CWinApp::kMessageEntries[] = {
    CommandEntry(BN_CLICKED, IDHELP, &CWinApp::OnHelp),
};
const MessageMap CWinApp::kMessageMap = {nullptr, kMessageEntries, std::size(kMessageEntries)};

CWinApp::CWinApp(const char* appName) : m_appName(appName) {
    g_app = this;
}

CWinApp::~CWinApp() {
    // A later application object may have registered itself meanwhile and must stay registered.
    if (g_app == this) {
        g_app = nullptr;
    }
}

const MessageMap* CWinApp::GetMessageMap() const {
    return &kMessageMap;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    MSG message;
    // Ends on WM_QUIT (0) and on an error (-1) alike. Modal dialogs run a loop of their own.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

BOOL CWinApp::Enable3dControlsStatic() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    return ::InitCommonControlsEx(&controls);
}

void CWinApp::DoWaitCursor(int code) {
    // Counts nested waits: after +1, +1 and -1 the count is 1 and the wait cursor stays. The floor
    // at 0 keeps a surplus -1 from swallowing the next +1.
    m_waitCount += code;
    if (m_waitCount < 0) {
        m_waitCount = 0;
    }
    ::SetCursor(::LoadCursorA(nullptr, m_waitCount > 0 ? IDC_WAIT : IDC_ARROW));
}

CWinApp* GetApp() {
    return g_app;
}

void ShowFatalFailure(HWND owner) noexcept {
    try {
        // Rethrows the exception being handled to learn its type, so this may be called only from
        // within a catch block.
        throw;
    } catch (const std::exception& error) {
        ShowMessageBox(owner, error.what(), kFatalTitle, MB_ICONERROR);
    } catch (...) {
        ShowMessageBox(owner, kUnknownFailure, kFatalTitle, MB_ICONERROR);
    }
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
}

// m_ofn points into this object's own strings and name buffer, so the object must stay in place
// while the dialog runs.
CFileDialog::CFileDialog(BOOL openDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_ofn{}, m_openDialog(openDialog) {
    if (filter != nullptr) {
        m_filter = filter;
        for (char& c : m_filter) {
            if (c == '|') {
                c = '\0';
            }
        }
    }
    // "CSV|*.csv" becomes two entries with a NUL after each, and the terminator of c_str() adds
    // the final empty one.
    m_filter.push_back('\0');  // the list ends with an empty entry, whatever the text gave
    m_fileName[0] = '\0';
    if (fileName != nullptr) {
        size_t length = std::strlen(fileName);
        // A longer name is cut, not refused. The same buffer later receives the chosen path.
        if (length >= kNameCapacity) {
            length = kNameCapacity - 1;
        }
        std::memcpy(m_fileName, fileName, length);
        m_fileName[length] = '\0';
    }
    if (defaultExtension != nullptr) {
        m_defaultExtension = defaultExtension;
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent != nullptr ? parent->m_hWnd : nullptr;
    m_ofn.hInstance = g_app != nullptr ? g_app->m_hInstance : nullptr;
    m_ofn.lpstrFilter = filter != nullptr ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = kNameCapacity;
    m_ofn.lpstrDefExt = defaultExtension != nullptr ? m_defaultExtension.c_str() : nullptr;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
    // Cancelling and a failure of the dialog both give IDCANCEL.
    BOOL chosen = m_openDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    return chosen ? IDOK : IDCANCEL;
}

}  // namespace tabrel::ui
