#include "ui/converter_dlg.h"

#include <exception>
#include <optional>
#include <string>

#include "desktop/palm_user.h"
#include "desktop/registry_path.h"
#include "desktop/settings.h"
#include "ui/browse_rule.h"
#include "ui/message_titles.h"
#include "ui/resource.h"
#include "ui/transfer_job.h"
#include "ui/transfer_rule.h"
#include "ui/user_select_dlg.h"

namespace tabrel::ui {

namespace {

constexpr char kNoUserText[] = "No user information, please install Tabrel!";
// These pieces begin with a backslash because they are appended directly to a folder path.
constexpr char kBackupPattern[] = "\\Backup\\*.pdb";
constexpr char kInstallFolderName[] = "\\Install";
constexpr char kPdbPattern[] = "\\*.pdb";

// The controls of each direction, in the order they are shown or hidden.
constexpr int kCsvToPdbControls[] = {IDC_LABEL_CSV_TO_PDB, IDC_CSV_IN, IDC_PDB_OUT,
                                     IDC_BROWSE_CSV_IN, IDC_BROWSE_PDB_OUT};
constexpr int kPdbToCsvControls[] = {IDC_LABEL_PDB_TO_CSV, IDC_CSV_OUT, IDC_PDB_IN,
                                     IDC_BROWSE_CSV_OUT, IDC_BROWSE_PDB_IN};

// The user path is read at the call, so the result is useful only after a user has been selected:
// C:\Palm\Smith gives C:\Palm\Smith\Backup\*.pdb.
CString BackupDefault() {
    return CString(g_userPath) + kBackupPattern;
}

// Buffers of the Transfer command.
constexpr int kFieldSize = 512;
constexpr size_t kMessageSize = 1024;  // wsprintf writes at most this much, its NUL included

constexpr char kManualInstallQuestion[] =
    "%s output file will need manual installation. Do you want to continue?";
constexpr char kHotSyncText[] = "Please hotsync your Pilot to complete conversion";
constexpr char kConvertedText[] = "%s converted to %s";

// The wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() : m_app(GetApp()) {
        if (m_app != nullptr) {
            m_app->DoWaitCursor(1);
        }
    }
    // Takes back the constructor's +1 on every way out of the block, an exception included, so the
    // application's count stays balanced.
    ~WaitCursor() {
        if (m_app != nullptr) {
            m_app->DoWaitCursor(-1);
        }
    }
    // A copy would subtract a second time for a single +1.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CWinApp* m_app;
};

// What the Transfer command takes from the direction: the source and target strings with the
// texts of their "Error" boxes, and whether the target is a sheet database, which the install
// folder can take.
struct TransferRoute {
    const CString* input;
    const char* noInputText;
    const CString* output;
    const char* noOutputText;
    bool targetIsDatabase;
};

// Set while a Transfer command runs. Its message boxes run message loops of their own, in which
// a second click of Transfer (posted meanwhile) would start a second command over the first.
bool g_transferRunning = false;

class TransferGuard {
public:
    // The first guard finds the flag clear and owns it. A nested one finds it set, so its
    // destructor leaves the flag alone and the outer command stays protected.
    TransferGuard() : m_entered(!g_transferRunning) { g_transferRunning = true; }
    ~TransferGuard() {
        if (m_entered) {
            g_transferRunning = false;
        }
    }
    TransferGuard(const TransferGuard&) = delete;
    TransferGuard& operator=(const TransferGuard&) = delete;
    // False for a command that came while another one ran.
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

}  // namespace

// OK and Cancel have no entry here, so CDialog::HandleMessage applies its defaults to them, and a
// help command goes on to the application's map.
const MessageMapEntry CConverterDlg::kMessageEntries[] = {
    MessageEntry(WM_PAINT, &CConverterDlg::OnPaint),
    CursorEntry(WM_QUERYDRAGICON, &CConverterDlg::OnQueryDragIcon),
    CommandEntry(BN_CLICKED, IDC_BROWSE_CSV_IN, &CConverterDlg::OnBrowseCsvIn),
    CommandEntry(BN_CLICKED, IDC_BROWSE_CSV_OUT, &CConverterDlg::OnBrowseCsvOut),
    CommandEntry(BN_CLICKED, IDC_BROWSE_PDB_IN, &CConverterDlg::OnBrowsePdbIn),
    CommandEntry(BN_CLICKED, IDC_BROWSE_PDB_OUT, &CConverterDlg::OnBrowsePdbOut),
    CommandEntry(BN_CLICKED, IDC_TRANSFER, &CConverterDlg::OnTransfer),
    CommandEntry(BN_CLICKED, IDC_DIRECTION, &CConverterDlg::OnDirection),
    CommandEntry(BN_CLICKED, IDC_HOME_FOLDER, &CConverterDlg::OnHomeFolder),
};
const MessageMap CConverterDlg::kMessageMap = {nullptr, kMessageEntries,
                                               std::size(kMessageEntries)};

CConverterDlg::CConverterDlg(CWnd* parent) : CDialog(IDD_CONVERTER_DIALOG, parent) {
    CWinApp* app = GetApp();
    // Without an application object the icon comes from the program's own module. It is loaded
    // before the window exists, ready for OnInitDialog and OnPaint.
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
    // The source field of the direction takes the focus, so that Enter there runs Transfer,
    // the default button, which keeps its frame.
    FocusControl(m_csvToPdb != 0 ? IDC_CSV_IN : IDC_PDB_IN);
    return FALSE;  // the focus is set
}

CString CConverterDlg::RestorePathField(const char* valueName, int editId,
                                        const char* defaultText) {
    CString text(ReadSettingOrDefault(g_settingsKey, valueName, defaultText));
    SetDlgItemText(editId, text.c_str());
    return text;
}

void CConverterDlg::RestoreConverterSettings() {
    // Must come first: the reads below all look under this key.
    FormSettingsKey(g_settingsKey);
    m_csvInPath = RestorePathField(kCsvInValue, IDC_CSV_IN, nullptr);
    m_csvOutPath = RestorePathField(kCsvOutValue, IDC_CSV_OUT, nullptr);
    m_pdbInPath = RestorePathField(kPdbInValue, IDC_PDB_IN, BackupDefault().c_str());
    // Derived from the user's path at each start and not saved with the settings. It has to be set
    // before the next statement, which builds the default target from it.
    m_installFolder = CString(g_userPath) + kInstallFolderName;
    m_pdbOutPath =
        RestorePathField(kPdbOutValue, IDC_PDB_OUT, (m_installFolder + kPdbPattern).c_str());
    m_csvToPdb = ReadSavedDirectionInverted(g_settingsKey);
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
    // Centers the icon; the + 1 rounds an odd gap up. A client width of 37 and an icon of 32 give
    // (37 - 32 + 1) / 2 = 3.
    int x = (client.right - client.left - iconWidth + 1) / 2;
    int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CConverterDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CConverterDlg::OnDirection() {
    // Any nonzero value becomes 0 and 0 becomes 1, so the member is exactly 0 or 1 after a turn.
    m_csvToPdb = m_csvToPdb == 0 ? 1 : 0;
    int show = m_csvToPdb != 0 ? SW_SHOW : SW_HIDE;
    int hide = m_csvToPdb != 0 ? SW_HIDE : SW_SHOW;
    for (int id : kCsvToPdbControls) {
        // GetDlgItem returns null for an id without a child window, so each id in the two lists
        // must exist in the dialog template.
        GetDlgItem(id)->ShowWindow(show);
    }
    for (int id : kPdbToCsvControls) {
        GetDlgItem(id)->ShowWindow(hide);
    }
}

void CConverterDlg::OnHomeFolder() {
    // Resets only the sheet database field of the visible direction: the target when writing one,
    // the source when reading one. The CSV fields and the hidden set keep their text.
    if (m_csvToPdb != 0) {
        m_pdbOutPath = m_installFolder + kPdbPattern;
        SetDlgItemText(IDC_PDB_OUT, m_pdbOutPath.c_str());
    } else {
        m_pdbInPath = BackupDefault();
        SetDlgItemText(IDC_PDB_IN, m_pdbInPath.c_str());
    }
}

void CConverterDlg::BrowseForFile(CString& path, CString filter, int editId, BOOL openDialog) {
    BrowseFilterParts parts = SplitBrowseFilter(filter);
    CFileDialog dialog(openDialog, parts.pattern.c_str(), path.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    dialog.m_ofn.lpstrTitle = parts.title.c_str();
    if (dialog.DoModal() != IDOK) {
        return;
    }
    path = ChosenFieldText(dialog.GetPathName(), filter, dialog.m_ofn.nFilterIndex);
    SetDlgItemText(editId, path.c_str());
}

void CConverterDlg::OnBrowseCsvIn() {
    BrowseForFile(m_csvInPath, kCsvFilter, IDC_CSV_IN, TRUE);
}

void CConverterDlg::OnBrowseCsvOut() {
    // Targets use the Save As dialog, where OFN_OVERWRITEPROMPT makes the system ask before an
    // existing file is accepted.
    BrowseForFile(m_csvOutPath, kCsvFilter, IDC_CSV_OUT, FALSE);
}

void CConverterDlg::OnBrowsePdbIn() {
    BrowseForFile(m_pdbInPath, kPdbFilter, IDC_PDB_IN, TRUE);
}

void CConverterDlg::OnBrowsePdbOut() {
    BrowseForFile(m_pdbOutPath, kPdbFilter, IDC_PDB_OUT, FALSE);
}

void CConverterDlg::OnTransfer() {
    TransferGuard guard;
    if (!guard.entered()) {
        return;
    }
    char field[kFieldSize];
    const struct {
        int editId;
        CString* path;
    } fields[] = {{IDC_PDB_IN, &m_pdbInPath},
                  {IDC_PDB_OUT, &m_pdbOutPath},
                  {IDC_CSV_IN, &m_csvInPath},
                  {IDC_CSV_OUT, &m_csvOutPath}};
    for (const auto& f : fields) {
        GetDlgItemText(f.editId, field, kFieldSize);
        *f.path = field;
    }

    const TransferRoute toPdb = {.input = &m_csvInPath,
                                 .noInputText = "No CSV input file",
                                 .output = &m_pdbOutPath,
                                 .noOutputText = "No PDB output file",
                                 .targetIsDatabase = true};
    const TransferRoute toCsv = {.input = &m_pdbInPath,
                                 .noInputText = "No PDB input file",
                                 .output = &m_csvOutPath,
                                 .noOutputText = "No CSV output file",
                                 .targetIsDatabase = false};
    const TransferRoute& route = m_csvToPdb != 0 ? toPdb : toCsv;
    if (route.input->IsEmpty()) {
        MessageBox(route.noInputText, kErrorTitle, MB_ICONERROR);
        return;
    }
    if (route.output->IsEmpty()) {
        MessageBox(route.noOutputText, kErrorTitle, MB_ICONERROR);
        return;
    }
    CString input = *route.input;
    CString output = *route.output;
    // The failures of the work below, a read or write error included, end in a "Conversion
    // Error" box: nothing leaves this handler.
    try {
        // The separators, the paths and the target are checked before anything is read or
        // written, and before the question below: a target that would be refused is named
        // first.
        TransferJob job(route.targetIsDatabase, input.str(), output.str());
        if (auto problem = job.Check(g_userPath)) {
            MessageBox(problem->c_str(), kConversionErrorTitle, MB_ICONERROR);
            return;
        }
        // Only a sheet database written directly into the install folder goes to the handheld
        // by itself; for any other sheet database target the user is asked first.
        char message[kMessageSize];
        bool needsManualInstall = true;
        if (route.targetIsDatabase) {
            needsManualInstall = !IsInstallFolderTarget(output.c_str(), m_installFolder.c_str());
            if (needsManualInstall) {
                ::wsprintfA(message, kManualInstallQuestion, output.c_str());
                if (MessageBox(message, kQuestionTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
                    return;
                }
            }
        }
        std::optional<std::string> failure;
        {
            WaitCursor wait;
            failure = job.Convert();
        }
        if (failure) {
            MessageBox(failure->c_str(), kConversionErrorTitle, MB_ICONERROR);
            return;
        }
        // The result reaches the target only when the user keeps it.
        if (!job.warnings().empty()) {
            std::string question =
                WarningsQuestion(input.str(), output.str(), job.warnings(), route.targetIsDatabase);
            if (MessageBox(question.c_str(), kQuestionTitle,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
                return;
            }
        }
        {
            WaitCursor wait;
            failure = job.Keep();
        }
        if (failure) {
            MessageBox(failure->c_str(), kConversionErrorTitle, MB_ICONERROR);
            return;
        }
        if (needsManualInstall) {
            ::wsprintfA(message, kConvertedText, input.c_str(), output.c_str());
            MessageBox(message, kDoneTitle, MB_ICONINFORMATION);
        } else {
            FormInstallFlagName(field, sizeof field, g_userId);
            uint32_t one = 1;
            RegPathValue(kHotSyncKey, field, nullptr, &one);
            MessageBox(kHotSyncText, kDoneTitle, MB_ICONINFORMATION);
        }
    } catch (const std::exception& error) {
        MessageBox(error.what(), kConversionErrorTitle, MB_ICONERROR);
        return;
    }
    SaveConverterSettings();
}

// The direction is stored as it stands; the inversion belongs to the restore alone, where
// OnDirection undoes it.
void CConverterDlg::SaveConverterSettings() {
    SaveSettings(g_settingsKey, m_csvToPdb, m_csvInPath.str(), m_csvOutPath.str(),
                 m_pdbInPath.str(), m_pdbOutPath.str());
}

}  // namespace tabrel::ui
