// Drives the Windows installer through its windows, as a user would, for
// packaging/installer_test.sh, with this version installed in the install folder:
//   1. the installed program running, the installer through its pages (the title without a
//      trailing blank, the welcome page first): before it replaces anything, a box names the
//      program's file in use and asks to close the program; Cancel ends the installer with
//      exit code 2, having changed nothing;
//   2. again, and this time the program ends before Retry: the installer goes on and finishes;
//   3. the older installer: before any page, the question whether to replace the newer
//      version, No the default; No ends it with exit code 3.
// Prints what it checks; exits with 0 when every check held, 1 otherwise.
//
//   installer_driver INSTALLER.exe OLDER-INSTALLER.exe INSTALL-FOLDER PRODUCT
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ui/testing/ui_driver.h"

namespace tabrel::ui::testing {
namespace {

int g_failures = 0;

void Check(bool holds, const std::string& what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!holds) {
        ++g_failures;
    }
}

BOOL CALLBACK CollectDescendant(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// The texts of every visible control in window, its pages' controls included.
std::string VisibleTexts(HWND window) {
    std::vector<HWND> all;
    ::EnumChildWindows(window, &CollectDescendant, reinterpret_cast<LPARAM>(&all));
    std::string texts;
    for (HWND child : all) {
        if (::IsWindowVisible(child)) {
            texts += WindowText(child) + "\n";
        }
    }
    return texts;
}

// The installer's message box: a visible dialog of the program, owned by its main window.
HWND WaitForBox(const Program& program, const std::string& title) {
    HWND box = nullptr;
    WaitUntil([&] {
        HWND found = program.WaitForDialog(title, 0);
        if (found != nullptr && ::GetWindow(found, GW_OWNER) != nullptr) {
            box = found;
            return true;
        }
        // The main window may be found first: look at every window of that title.
        for (HWND w = ::FindWindowExA(nullptr, nullptr, "#32770", title.c_str()); w != nullptr;
             w = ::FindWindowExA(nullptr, w, "#32770", title.c_str())) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(w, &process);
            if (process == program.id() && ::IsWindowVisible(w) &&
                ::GetWindow(w, GW_OWNER) != nullptr) {
                box = w;
                return true;
            }
        }
        return false;
    });
    return box;
}

// Presses Next (the button of id 1) until the page shows the Install button, then presses it.
bool GoToInstall(HWND setup) {
    for (int page = 0; page < 4; ++page) {
        HWND next = ::GetDlgItem(setup, IDOK);
        if (next == nullptr) {
            return false;
        }
        std::string label = WindowText(next);
        PressButton(setup, IDOK);
        if (label.find("Install") != std::string::npos) {
            return true;
        }
        // The next page is up once the button's label changes or the page's texts do.
        std::string before = VisibleTexts(setup);
        WaitUntil([&] { return VisibleTexts(setup) != before; }, 5000);
    }
    return false;
}

int Run(const std::string& installer, const std::string& older, const std::string& folder,
        const std::string& product) {
    const std::string title = product + " Setup";
    const std::string programFile = folder + "\\bin\\tabrel-converter.exe";
    for (bool retry : {false, true}) {
        std::printf("== the program running, then %s\n", retry ? "closed and Retry" : "Cancel");
        auto program = std::make_unique<Program>(programFile);
        Check(program->started(), "the installed program starts");
        Check(WaitUntil([&] { return !program->VisibleWindowTitles().empty(); }),
              "the installed program shows a window");
        Program setup(installer);
        HWND window = setup.WaitForDialog(title);
        Check(window != nullptr, "the installer's window is titled \"" + title + "\"");
        if (window == nullptr) {
            return 1;
        }
        Check(VisibleTexts(window).find("Welcome to") != std::string::npos,
              "the first page welcomes: " + VisibleTexts(window));
        Check(GoToInstall(window), "Next leads to Install");
        HWND box = WaitForBox(setup, title);
        Check(box != nullptr, "a box asks to close the program");
        if (box == nullptr) {
            return 1;
        }
        BoxContent content = ReadBox(box);
        Check(content.text.find(programFile) != std::string::npos &&
                  content.text.find("Close " + product) != std::string::npos,
              "the box names the file in use and asks to close the program: " + content.shown);
        Check(content.buttons == std::vector<std::string>{"Retry", "Cancel"},
              "the box offers Retry and Cancel");
        if (!retry) {
            AnswerBox(box, "Cancel");
            Check(setup.WaitForExit(), "Cancel ends the installer");
            Check(setup.ExitCode() == 2,
                  "the installer's exit code is 2: " + std::to_string(setup.ExitCode()));
            Check(program->Running(), "the program still runs");
            continue;
        }
        program.reset();  // ends the program
        AnswerBox(box, "Retry");
        HWND done = nullptr;
        Check(WaitUntil([&] {
                  done = setup.WaitForDialog(title, 0);
                  return done != nullptr &&
                         VisibleTexts(done).find("Completing") != std::string::npos;
              }),
              "after Retry the installer finishes");
        if (done != nullptr) {
            PressButton(done, IDOK);
        }
        Check(setup.WaitForExit(), "Finish ends the installer");
        Check(setup.ExitCode() == 0,
              "the installer's exit code is 0: " + std::to_string(setup.ExitCode()));
    }

    std::printf("== the older installer over this version\n");
    Program old(older);
    HWND question = WaitForBox(old, title);
    if (question == nullptr) {
        question = old.WaitForDialog(title);
    }
    Check(question != nullptr, "the older installer asks first");
    if (question == nullptr) {
        return 1;
    }
    BoxContent asked = ReadBox(question);
    Check(asked.text.find("A newer version of " + product) != std::string::npos,
          "it names the newer version: " + asked.shown);
    Check(asked.buttons == std::vector<std::string>{"Yes", "No"}, "it asks Yes or No");
    PressKey(question, VK_RETURN);  // the default answer
    Check(old.WaitForExit(), "Enter, the default No, ends the older installer");
    Check(old.ExitCode() == 3, "its exit code is 3: " + std::to_string(old.ExitCode()));
    return g_failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tabrel::ui::testing

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s INSTALLER.exe OLDER-INSTALLER.exe INSTALL-FOLDER PRODUCT\n",
                     argv[0]);
        return 2;
    }
    return tabrel::ui::testing::Run(argv[1], argv[2], argv[3], argv[4]);
}
