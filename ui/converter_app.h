// The application object: runs the main dialog modally and ends the program when it closes.
#pragma once

#include "ui/framework.h"

namespace tabrel::ui {

class CConverterApp : public CWinApp {
public:
    CConverterApp() = default;

    const MessageMap* GetMessageMap() const override;
    // Runs the main dialog; returns FALSE, so the program ends when the dialog closes.
    BOOL InitInstance() override;

private:
    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;
};

extern CConverterApp theApp;

}  // namespace tabrel::ui
