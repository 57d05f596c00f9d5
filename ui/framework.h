// A small application framework over plain Win32 for the dialog program: an application
// object, window and dialog wrappers with message maps, a paint context and the common file
// dialog.
//
// Message maps: each class that handles messages lists them in a static table of
// MessageMapEntry (made with CommandEntry, MessageEntry and CursorEntry) and returns it, with a
// link to its base class's map, from the virtual GetMessageMap. A dialog looks a message up in
// its own map chain first; commands that no entry takes go to the dialog's OnOK and OnCancel
// (IDOK, IDCANCEL) and then to the application's map. Handlers are small member functions
// without arguments.
//
// Exceptions never leave a window procedure: the dialog procedure catches everything, shows it
// with ShowFatalFailure and ends the dialog with -1.
//
// Window objects wrap a window handle they do not own beyond the window's life; they cannot be
// copied. Strings that go through "..." (wsprintf) must be passed as c_str().
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "ui/cstring.h"

namespace tabrel::ui {

class CCmdTarget;

// One line of a message map: a window message, or for WM_COMMAND a notification code and a
// control or command id, and the handler it calls.
struct MessageMapEntry {
    UINT message = 0;
    UINT code = 0;
    UINT id = 0;
    void (CCmdTarget::*handler)() = nullptr;
    HCURSOR (CCmdTarget::*cursorHandler)() = nullptr;  // for WM_QUERYDRAGICON
};

struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
    size_t count;
};

// A command or control notification (WM_COMMAND with code and id) handled by handler.
template <class T>
MessageMapEntry CommandEntry(UINT code, UINT id, void (T::*handler)()) {
    return {WM_COMMAND, code, id, static_cast<void (CCmdTarget::*)()>(handler), nullptr};
}
// A window message handled by handler, which returns nothing.
template <class T>
MessageMapEntry MessageEntry(UINT message, void (T::*handler)()) {
    return {message, 0, 0, static_cast<void (CCmdTarget::*)()>(handler), nullptr};
}
// A window message whose result is a cursor (WM_QUERYDRAGICON).
template <class T>
MessageMapEntry CursorEntry(UINT message, HCURSOR (T::*handler)()) {
    return {message, 0, 0, nullptr, static_cast<HCURSOR (CCmdTarget::*)()>(handler)};
}

// Something that receives commands through a message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The class's own map, linked to its base's; the base map is empty.
    virtual const MessageMap* GetMessageMap() const;

    // Calls the first entry of the map chain that matches; returns false when none does. A
    // cursor handler's result goes to *result.
    bool Dispatch(UINT message, UINT code, UINT id, LRESULT* result);
};

// A window given by its handle.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}

    HWND GetSafeHwnd() const { return m_hWnd; }

    // The window that should own a pop-up of parent: parent's window or, when parent has none,
    // the application's main window, taken at its last active pop-up; a child window gives
    // the first parent that is not a child. Null when there is no such window, as when the
    // main window itself is being created.
    static HWND GetSafeOwner(CWnd* parent);

    // Returns the child control with that id, or null when the window has none. The object
    // returned belongs to this object, one per id, and lives as long as this object, not as
    // long as the control; each call points it at the control that has the id then.
    CWnd* GetDlgItem(int id);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Copies at most capacity - 1 characters of the control's text into text, terminated;
    // returns how many it copied.
    int GetDlgItemText(int id, char* text, int capacity) const;
    void SetDlgItemText(int id, const char* text);
    // Shows a message box owned by this window (ShowMessageBox); returns the button pressed.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    HWND m_hWnd = nullptr;

protected:
    // Asks for the system's default processing of the message being handled.
    void Default() { m_defaultRequested = true; }

    bool m_defaultRequested = false;

private:
    std::map<int, std::unique_ptr<CWnd>> m_children;
};

// A modal dialog made from a dialog resource.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog; returns EndDialog's result, or -1 when the dialog could
    // not be created. The dialog is owned by GetSafeOwner(parent): a dialog constructed
    // without a parent opens over the application's main window, which it disables while it
    // runs.
    virtual INT_PTR DoModal();
    void EndDialog(INT_PTR result);

    // Called before the dialog is shown; returns TRUE to let the system set the focus.
    virtual BOOL OnInitDialog();
    // Moves the focus to control id as the keyboard would (WM_NEXTDLGCTL), so that the
    // default button follows: a push button given the focus becomes the default, any other
    // control leaves the dialog's default button in place.
    void FocusControl(int id);
    virtual void OnOK();      // IDOK: ends the dialog with IDOK
    virtual void OnCancel();  // IDCANCEL (Escape, the close box): ends it with IDCANCEL

protected:
    // Paints in the system's way (for handlers that only sometimes paint themselves).
    void OnPaint() { Default(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CWnd* m_parent;
};

// The application: one object per program, constructed as a global. The framework's WinMain
// calls InitInstance and, when it returns TRUE, runs the message loop.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // The message loop; returns the program's exit code.
    virtual int Run();

    // Gives dialogs and controls the system's 3-D look. The system draws them so by itself; this
    // loads the common controls, whose standard classes then take the same look.
    BOOL Enable3dControlsStatic();
    // 1 shows the wait cursor, -1 takes one such request back, 0 shows the current state again.
    void DoWaitCursor(int code);
    // The help command (IDHELP, F1). The program has no help file, so there is nothing to open.
    void OnHelp() {}

    const MessageMap* GetMessageMap() const override;

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    CString m_appName;

private:
    int m_waitCount = 0;
    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;
};

// The one application object, or null before it is constructed.
CWinApp* GetApp();

// Shows a message box owned by owner (null: no owner) with its text fitted to the owner's work
// area: words longer than a box there can show, such as long paths, are broken (FitBoxText,
// box_text.h), so that they wrap rather than widen the box past the screen. Returns the button
// pressed.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Shows the exception being handled in a "Fatal Error" box owned by owner (null: no owner): its
// text, or "Unexpected failure" when it is not a std::exception. Only for use in a catch block.
void ShowFatalFailure(HWND owner) noexcept;

// Painting of one WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    operator HDC() const { return m_hDC; }  // NOLINT: implicit by design
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

    HDC m_hDC;
    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

// The system's Open or Save As dialog. The filter lists entries as "description|pattern|" and
// ends with "||". m_ofn may be changed between construction and DoModal.
class CFileDialog {
public:
    // The name buffer holds kNameCapacity characters with the NUL, so a longer initial file
    // name is cut to kNameCapacity - 1.
    static constexpr size_t kNameCapacity = MAX_PATH;

    CFileDialog(BOOL openDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                const char* filter, CWnd* parent);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Returns IDOK when the user chose a file, IDCANCEL otherwise (cancelled or failed).
    INT_PTR DoModal();
    // The full path chosen.
    CString GetPathName() const { return CString(m_fileName); }

    OPENFILENAMEA m_ofn;

private:
    BOOL m_openDialog;
    std::string m_filter;
    std::string m_defaultExtension;
    char m_fileName[kNameCapacity];
};

}  // namespace tabrel::ui
