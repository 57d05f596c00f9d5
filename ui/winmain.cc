// The program's entry point: runs the application object's InitInstance and, when it asks for
// it, the message loop. Nothing is thrown out of here.
#include <windows.h>

#include "ui/framework.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    tabrel::ui::CWinApp* app = tabrel::ui::GetApp();
    if (app == nullptr) {
        return 1;
    }
    app->m_hInstance = instance;
    try {
        return app->InitInstance() ? app->Run() : 0;
    } catch (...) {
        tabrel::ui::ShowFatalFailure(nullptr);
    }
    return 1;
}
