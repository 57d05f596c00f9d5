#include "ui/user_select_dlg.h"

#include <algorithm>

#include "desktop/palm_user.h"
#include "ui/placement.h"
#include "ui/resource.h"

namespace tabrel::ui {

const MessageMapEntry CUserSelectDlg::kMessageEntries[] = {
    CommandEntry(LBN_DBLCLK, IDC_USER_LIST, &CUserSelectDlg::OnListDoubleClick),
};
const MessageMap CUserSelectDlg::kMessageMap = {nullptr, kMessageEntries,
                                                std::size(kMessageEntries)};

CUserSelectDlg::CUserSelectDlg(CWnd* parent) : CDialog(IDD_USER_SELECT, parent) {}

const MessageMap* CUserSelectDlg::GetMessageMap() const {
    return &kMessageMap;
}

namespace {

ScreenBox BoxOf(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Moves dialog so that it stands centred over its owner, inside the owner's work area.
void CentreOverOwner(HWND dialog) {
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    RECT window;
    RECT ownerRect;
    MONITORINFO monitor{};
    // GetMonitorInfoA fails unless the size is set beforehand.
    monitor.cbSize = sizeof monitor;
    // Without an owner, or when a query fails, the dialog stays where it is.
    if (owner == nullptr || !::GetWindowRect(dialog, &window) ||
        !::GetWindowRect(owner, &ownerRect) ||
        !::GetMonitorInfoA(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    ScreenPoint corner = CentredOver(BoxOf(window), BoxOf(ownerRect), BoxOf(monitor.rcWork));
    ::SetWindowPos(dialog, nullptr, static_cast<int>(corner.x), static_cast<int>(corner.y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lets list scroll sideways as far as its widest line reaches, so that a name that the list's
// width cuts can be read in full; the system shows the scroll bar only then.
void FitHorizontalExtent(HWND list) {
    HDC dc = ::GetDC(list);
    HGDIOBJ before =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(list, WM_GETFONT, 0, 0)));
    long widest = 0;
    LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char line[kUserNameSize] = "";
        LRESULT textLength = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (textLength < 0 || static_cast<size_t>(textLength) >= sizeof line) {
            continue;  // no name of the table is that long
        }
        LRESULT length = ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                        reinterpret_cast<LPARAM>(line));
        SIZE size{};
        if (length > 0 && ::GetTextExtentPoint32A(dc, line, static_cast<int>(length), &size)) {
            widest = std::max(widest, static_cast<long>(size.cx));
        }
    }
    ::SelectObject(dc, before);
    ::ReleaseDC(list, dc);
    // The list draws its lines a few pixels in from its edge.
    constexpr long kLineMargin = 6;
    ::SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + kLineMargin), 0);
}

}  // namespace

BOOL CUserSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CentreOverOwner(m_hWnd);
    CWnd* list = GetDlgItem(IDC_USER_LIST);
    for (size_t i = 0; i < kUserSlots && g_userNames[i][0] != '\0'; ++i) {
        list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_userNames[i]));
    }
    FitHorizontalExtent(list->m_hWnd);
    list->SendMessage(LB_SETCURSEL, 0, 0);
    ::SetFocus(list->m_hWnd);
    return FALSE;  // the focus is set
}

void CUserSelectDlg::OnCancel() {
    EndDialog(GetDlgItem(IDC_USER_LIST)->SendMessage(LB_GETCURSEL, 0, 0));
}

int RunUserSelectDialog() {
    CUserSelectDlg dialog(nullptr);
    return static_cast<int>(dialog.DoModal());
}

}  // namespace tabrel::ui
