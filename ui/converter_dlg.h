// The main dialog: the direction switch with its label, the source row and the target row
// with their labels and browse buttons, Transfer and Home Folder. The two directions have their
// own edit fields and buttons on top of each other; exactly one set is visible.
//
//   direction               label   upper row (source)       lower row (target)
//   CSV to sheet database   1008    edit 1005, button 1001   edit 1004, button 1000
//   sheet database to CSV   1015    edit 1013, button 1011   edit 1014, button 1012
//
// The rows' labels (1018 "Source", 1019 "Target") serve both directions. The Tab order runs
// along the rows from the top, each field before its button; the dialog starts with the focus
// in the source field, Transfer the default button.
//
// The paths and the direction are the dialog's members (the settings key is the settings
// module's); the edit fields are what the user works on, and the strings follow them at the
// moments named at each handler.
#pragma once

#include "ui/framework.h"

namespace tabrel::ui {

class CConverterDlg : public CDialog {
public:
    explicit CConverterDlg(CWnd* parent = nullptr);

    const MessageMap* GetMessageMap() const override;
    // Selects the Palm user, restores the settings, shows the remembered direction and puts
    // the focus in its source field; without a user it shows the fatal message and ends the
    // dialog.
    BOOL OnInitDialog() override;

    // Puts the remembered value valueName, or defaultText when it reads empty, into edit
    // editId and returns it.
    CString RestorePathField(const char* valueName, int editId, const char* defaultText);
    // Restores the four paths with their fields, the install folder, and leaves m_csvToPdb at
    // the opposite of the remembered direction for OnDirection to turn.
    void RestoreConverterSettings();

    // Runs the Open (openDialog TRUE) or Save As dialog for one path field, starting from
    // path; on a choice, path and edit editId get the chosen path in lower case with the
    // extension of the filter's entry chosen (ChosenFieldText). Cancel changes nothing.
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
    // Stores the direction and the four path strings in the settings key.
    void SaveConverterSettings();

    HICON m_hIcon;
    CString m_csvInPath;
    CString m_csvOutPath;
    CString m_pdbInPath;
    CString m_pdbOutPath;
    CString m_installFolder;
    // Nonzero: CSV to sheet database; 0: sheet database to CSV.
    int m_csvToPdb = 0;

    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;
};

}  // namespace tabrel::ui
