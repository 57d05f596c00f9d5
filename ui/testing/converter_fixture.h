// A fixture for tests of the dialog program: a clean product key (and HotSync key) in the
// registry before and after each test, seeding helpers, and the program's start.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "desktop/registry_path.h"
#include "ui/resource.h"
#include "ui/testing/ui_driver.h"

namespace tabrel::ui::testing {

inline constexpr char kMainTitle[] = "Tabrel CSV Converter V3.0.6";
inline constexpr char kUsersTitle[] = "Pilot Users";
inline constexpr char kProductKey[] = "HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel";
inline constexpr char kSettingsKey[] =
    "HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel\\CSV Converter";
inline constexpr char kHotSyncKey[] =
    "HKEY_CURRENT_USER\\SOFTWARE\\U.S. Robotics\\Pilot Desktop\\HotSync Manager";

// A path as the Windows side names it: a build path of the host becomes one on drive Z:.
std::string WindowsPath(std::string path);

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string UserKey(int n) {
        return std::string(kProductKey) + "\\User" + std::to_string(n);
    }
    static void WriteText(const std::string& key, const char* name, const std::string& text);
    // The value's text; "<no key>" when the key does not exist, "<missing>" when the value does
    // not, "<not a string>" when it is not a REG_SZ. Reads without creating anything.
    static std::string ReadText(const std::string& key, const char* name);
    static bool KeyExists(const std::string& key);
    static bool ReadNumber(const std::string& key, const char* name, DWORD* number);
    void AddUser(int n, const std::string& name, const std::string& path, const std::string& id);

    // Starts the program and waits for its main dialog; fails the test when it does not come.
    HWND StartToMainDialog();
    // Ends the program through Escape in the main dialog and waits for its end.
    void CloseMainDialog(HWND dialog);

    std::unique_ptr<Program> m_program;
};

}  // namespace tabrel::ui::testing
