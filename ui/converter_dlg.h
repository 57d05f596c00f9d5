// The main dialog: the direction switch with its label, the source row and the target row
// with their browse buttons, Transfer and Home Folder. The two directions have their own edit
// fields and buttons on top of each other; exactly one set is visible.
//
//   direction               label   upper row (source)       lower row (target)
//   CSV to sheet database   1008    edit 1005, button 1001   edit 1004, button 1000
//   sheet database to CSV   1015    edit 1013, button 1011   edit 1014, button 1012
//
// The paths, the direction and the settings key are globals of this module; the edit fields are
// what the user works on, and the strings follow them at the moments named at each handler.
#pragma once

#include "ui/framework.h"

namespace tabrel::ui {

extern CString g_csvInPath;
extern CString g_csvOutPath;
extern CString g_pdbInPath;
extern CString g_pdbOutPath;
extern CString g_installFolder;
// Nonzero: CSV to sheet database; 0: sheet database to CSV.
extern int g_csvToPdb;

class CConverterDlg : public CDialog {
public:
    explicit CConverterDlg(CWnd* parent = nullptr);

    const MessageMap* GetMessageMap() const override;
    // Selects the Palm user, restores the settings and shows the remembered direction; without
    // a user it shows the fatal message and ends the dialog.
    BOOL OnInitDialog() override;

    // Puts the remembered value valueName, or defaultText when it reads empty, into edit
    // editId and returns it.
    CString RestorePathField(const char* valueName, int editId, const char* defaultText);
    // Restores the four paths with their fields, the install folder, and leaves g_csvToPdb at
    // the opposite of the remembered direction for OnDirection to turn.
    void RestoreConverterSettings();

    // Runs the Open (openDialog TRUE) or Save As dialog for one path field, starting from
    // path; on a choice, path and edit editId get the chosen path in lower case with the
    // filter's extension. Cancel changes nothing.
    void BrowseForFile(CString& path, CString filter, int editId, BOOL openDialog);

private:
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDirection();
    void OnHomeFolder();
    void OnBrowseCsvIn();
    void OnBrowseCsvOut();
    void OnBrowsePdbIn();
    void OnBrowsePdbOut();
    // Converts in the current direction (TransferJob) and reports the outcome; a result with
    // warnings reaches its target only when the user keeps it. Saves the settings after a
    // success. A Transfer that comes while one runs is ignored.
    void OnTransfer();

    HICON m_hIcon;

    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;
};

// Stores the direction and the four path strings in the settings key.
void SaveConverterSettings();

}  // namespace tabrel::ui
