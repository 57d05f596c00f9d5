// The "Pilot Users" dialog: lists the names of g_userNames and returns the selected position.
// Every way out (Enter, Escape, the close box, a double-click on a name) ends it with the
// list's current selection.
#pragma once

#include "ui/framework.h"

namespace tabrel::ui {

class CUserSelectDlg : public CDialog {
public:
    explicit CUserSelectDlg(CWnd* parent = nullptr);
    ~CUserSelectDlg() override = default;

    const MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    // Ends the dialog with the selected position (LB_ERR, -1, when none is selected).
    void OnCancel() override;

private:
    void OnListDoubleClick() { OnCancel(); }

    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;
};

// Runs the dialog and returns its result; the chooser that SelectPalmUser calls.
int RunUserSelectDialog();

}  // namespace tabrel::ui
