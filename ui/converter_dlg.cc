#include "ui/converter_dlg.h"

#include <string>

#include "desktop/palm_user.h"
#include "desktop/settings.h"
#include "ui/resource.h"
#include "ui/user_select_dlg.h"

namespace tabrel::ui {

CString g_csvInPath;
CString g_csvOutPath;
CString g_pdbInPath;
CString g_pdbOutPath;
CString g_installFolder;
int g_csvToPdb = 0;

namespace {

constexpr char kNoUserText[] = "No user information, please install Tabrel!";
constexpr char kFatalTitle[] = "Fatal Error";
constexpr char kBackupPattern[] = "\\Backup\\*.pdb";
constexpr char kInstallFolderName[] = "\\Install";
constexpr char kPdbPattern[] = "\\*.pdb";

// The controls of each direction, in the order they are shown or hidden.
constexpr int kCsvToPdbControls[] = {IDC_LABEL_CSV_TO_PDB, IDC_CSV_IN, IDC_PDB_OUT,
                                     IDC_BROWSE_CSV_IN, IDC_BROWSE_PDB_OUT};
constexpr int kPdbToCsvControls[] = {IDC_LABEL_PDB_TO_CSV, IDC_CSV_OUT, IDC_PDB_IN,
                                     IDC_BROWSE_CSV_OUT, IDC_BROWSE_PDB_IN};

CString BackupDefault() {
    return CString(g_userPath) + kBackupPattern;
}

}  // namespace

const MessageMapEntry CConverterDlg::kMessageEntries[] = {
    MessageEntry(WM_PAINT, &CConverterDlg::OnPaint),
    CursorEntry(WM_QUERYDRAGICON, &CConverterDlg::OnQueryDragIcon),
    CommandEntry(BN_CLICKED, IDC_DIRECTION, &CConverterDlg::OnDirection),
    CommandEntry(BN_CLICKED, IDC_HOME_FOLDER, &CConverterDlg::OnHomeFolder),
};
const MessageMap CConverterDlg::kMessageMap = {nullptr, kMessageEntries,
                                               std::size(kMessageEntries)};

CConverterDlg::CConverterDlg(CWnd* parent) : CDialog(IDD_CONVERTER_DIALOG, parent) {
    CWinApp* app = GetApp();
    m_hIcon = ::LoadIconA(app ? app->m_hInstance : ::GetModuleHandleA(nullptr),
                          MAKEINTRESOURCEA(IDR_MAINFRAME));
}

const MessageMap* CConverterDlg::GetMessageMap() const {
    return &kMessageMap;
}

BOOL CConverterDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    if (SelectPalmUser(g_userId, g_userPath, &RunUserSelectDialog) != 0) {
        MessageBox(kNoUserText, kFatalTitle, MB_ICONERROR);
        EndDialog(IDOK);
        return TRUE;
    }
    RestoreConverterSettings();
    OnDirection();
    return TRUE;
}

CString CConverterDlg::RestorePathField(const char* valueName, int editId,
                                        const char* defaultText) {
    CString text(ReadSettingOrDefault(g_settingsKey, valueName, defaultText));
    SetDlgItemText(editId, text.c_str());
    return text;
}

void CConverterDlg::RestoreConverterSettings() {
    FormSettingsKey(g_settingsKey);
    g_csvInPath = RestorePathField(kCsvInValue, IDC_CSV_IN, nullptr);
    g_csvOutPath = RestorePathField(kCsvOutValue, IDC_CSV_OUT, nullptr);
    g_pdbInPath = RestorePathField(kPdbInValue, IDC_PDB_IN, BackupDefault().c_str());
    g_installFolder = CString(g_userPath) + kInstallFolderName;
    g_pdbOutPath =
        RestorePathField(kPdbOutValue, IDC_PDB_OUT, (g_installFolder + kPdbPattern).c_str());
    g_csvToPdb = ReadDirectionToTurn(g_settingsKey);
}

void CConverterDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    int iconWidth = ::GetSystemMetrics(SM_CXICON);
    int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - client.left - iconWidth + 1) / 2;
    int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CConverterDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CConverterDlg::OnDirection() {
    g_csvToPdb = g_csvToPdb == 0 ? 1 : 0;
    int show = g_csvToPdb != 0 ? SW_SHOW : SW_HIDE;
    int hide = g_csvToPdb != 0 ? SW_HIDE : SW_SHOW;
    for (int id : kCsvToPdbControls) {
        GetDlgItem(id)->ShowWindow(show);
    }
    for (int id : kPdbToCsvControls) {
        GetDlgItem(id)->ShowWindow(hide);
    }
}

void CConverterDlg::OnHomeFolder() {
    if (g_csvToPdb != 0) {
        g_pdbOutPath = g_installFolder + kPdbPattern;
        SetDlgItemText(IDC_PDB_OUT, g_pdbOutPath.c_str());
    } else {
        g_pdbInPath = BackupDefault();
        SetDlgItemText(IDC_PDB_IN, g_pdbInPath.c_str());
    }
}

void SaveConverterSettings() {
    SaveSettings(g_settingsKey, g_csvToPdb, g_csvInPath.str(), g_csvOutPath.str(),
                 g_pdbInPath.str(), g_pdbOutPath.str());
}

}  // namespace tabrel::ui
