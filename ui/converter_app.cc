/*
 * Starts the program from one global object, whose base constructor registers it with the
 * framework before InitInstance runs the main dialog.
 */
#include "ui/converter_app.h"

#include "ui/converter_dlg.h"

namespace tabrel::ui {

CConverterApp theApp;

const MessageMapEntry CConverterApp::kMessageEntries[] = {
    CommandEntry(BN_CLICKED, IDHELP, &CWinApp::OnHelp),
};
const MessageMap CConverterApp::kMessageMap = {nullptr, kMessageEntries,
                                               std::size(kMessageEntries)};

const MessageMap* CConverterApp::GetMessageMap() const {
    return &kMessageMap;
}

BOOL CConverterApp::InitInstance() {
    Enable3dControlsStatic();
    CConverterDlg dialog(nullptr);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // GetSafeOwner reads this pointer, so it must not outlive the local dialog.
    m_pMainWnd = nullptr;
    return FALSE;
}

}  // namespace tabrel::ui
