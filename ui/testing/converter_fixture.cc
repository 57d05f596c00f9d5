/*
 * Runs the converter program against registry keys that a test seeds before the start.
 * StartToMainDialog keeps the new process in m_program and hands back its dialog; CloseMainDialog
 * waits for its end, after which the keys show what the run left. The reading helpers go through
 * OpenExisting, which creates no key, so a check does not disturb what it looks for.
 */
#include "ui/testing/converter_fixture.h"

#include <algorithm>

namespace tabrel::ui::testing {
namespace {

// RegDeleteKeyA refuses a key that has subkeys, so the tree is emptied first; failures are ignored
// because the key may be absent.
void ClearTree(HKEY root, const char* path) {
    ::RegDeleteTreeA(root, path);
    ::RegDeleteKeyA(root, path);
}

// Opens the key below HKEY_CURRENT_USER named by a full path, without creating it.
HKEY OpenExisting(const std::string& key) {
    const std::string root = "HKEY_CURRENT_USER\\";
    // Cuts 18 characters without comparing them, so key must begin with HKEY_CURRENT_USER and a
    // backslash.
    std::string below = key.substr(root.size());
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, below.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return nullptr;
    }
    return opened;
}

}  // namespace

std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!path.empty() && path[0] == '\\') {
        path = "Z:" + path;
    }
    return path;
}

void ConverterTest::SetUp() {
    ClearTree(HKEY_CURRENT_USER, "Software\\Marlowen");
    ClearTree(HKEY_CURRENT_USER, "SOFTWARE\\U.S. Robotics");
}

void ConverterTest::TearDown() {
    // Must precede the clearing, or a running program could write keys back.
    m_program.reset();  // kills the program if it still runs
    ClearTree(HKEY_CURRENT_USER, "Software\\Marlowen");
    ClearTree(HKEY_CURRENT_USER, "SOFTWARE\\U.S. Robotics");
}

void ConverterTest::WriteText(const std::string& key, const char* name, const std::string& text) {
    std::string buffer = text;
    ASSERT_FALSE(buffer.empty());
    ASSERT_EQ(RegPathValue(key.c_str(), name, buffer.data(), nullptr), kRegSuccess);
}

std::string ConverterTest::ReadText(const std::string& key, const char* name) {
    HKEY opened = OpenExisting(key);
    if (opened == nullptr) {
        return "<no key>";
    }
    char data[1024] = "";
    // The spare byte stays zero and ends the text even if the stored value has no NUL; a value
    // over 1023 bytes fails the query and reads as missing.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    LONG status =
        ::RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    ::RegCloseKey(opened);
    if (status != ERROR_SUCCESS) {
        return "<missing>";
    }
    return type == REG_SZ ? std::string(data) : "<not a string>";
}

bool ConverterTest::KeyExists(const std::string& key) {
    HKEY opened = OpenExisting(key);
    if (opened != nullptr) {
        ::RegCloseKey(opened);
    }
    return opened != nullptr;
}

bool ConverterTest::ReadNumber(const std::string& key, const char* name, DWORD* number) {
    HKEY opened = OpenExisting(key);
    if (opened == nullptr) {
        return false;
    }
    DWORD size = sizeof *number;
    DWORD type = 0;
    LONG status =
        ::RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(number), &size);
    ::RegCloseKey(opened);
    // A short value of another type may already have overwritten *number, which counts only on
    // true.
    return status == ERROR_SUCCESS && type == REG_DWORD;
}

void ConverterTest::AddUser(int n, const std::string& name, const std::string& path,
                            const std::string& id) {
    WriteText(UserKey(n), "Name", name);
    // WriteText fails the test on an empty text, so an empty path or id leaves its value out.
    if (!path.empty()) {
        WriteText(UserKey(n), "Path", path);
    }
    if (!id.empty()) {
        WriteText(UserKey(n), "ID", id);
    }
}

HWND ConverterTest::StartToMainDialog() {
    // The new Program is constructed before the assignment destroys the old one, so an earlier run
    // should be closed first.
    m_program = std::make_unique<Program>(WindowsPath(TABREL_CONVERTER_EXE));
    EXPECT_TRUE(m_program->started()) << "cannot start " << TABREL_CONVERTER_EXE;
    if (!m_program->started()) {
        return nullptr;
    }
    HWND dialog = m_program->WaitForDialog(kMainTitle);
    EXPECT_NE(dialog, nullptr) << "no main dialog";
    return dialog;
}

void ConverterTest::CloseMainDialog(HWND dialog) {
    PressKey(dialog, VK_ESCAPE);
    EXPECT_TRUE(m_program->WaitForExit()) << "the program did not end after Escape";
}

}  // namespace tabrel::ui::testing
