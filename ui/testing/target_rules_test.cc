// Targets that the dialog program refuses, driven from outside: a file that another program
// holds open, a file marked read-only; each is named before the manual-installation question,
// in the file layer's words (the same as the tool's), and keeps its bytes and its mark.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/temp_dir.h"
#include "ui/message_titles.h"
#include "ui/testing/converter_fixture.h"

namespace tabrel::ui::testing {
namespace {

using tabrel::testing::ReadFileBytes;
using tabrel::testing::TempDir;
using tabrel::testing::WriteFileBytes;

constexpr char kOldBytes[] = "the old target's bytes";
constexpr char kInUse[] =
    "is in use by another program: close the file in the other program (or close that "
    "program) and try again";
constexpr char kReadOnlyText[] =
    "is marked read-only and is left as it is: choose another file, or make this one writable "
    "first";

// How the test holds or marks the target while the program transfers to it.
enum class Hold { kOpenSharingReadAndWrite, kOpenForWriting, kReadOnly };

struct TargetCase {
    const char* what;
    Hold hold;
    bool inInstallFolder;  // else the manual-installation question would come, but must not
    bool csvToPdb;
    const char* reason;
};

class TargetRulesTest : public ConverterTest, public ::testing::WithParamInterface<TargetCase> {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        m_user = m_dir.File("Smith");
        ::CreateDirectoryA(m_user.c_str(), nullptr);
        ::CreateDirectoryA((m_user + "\\Install").c_str(), nullptr);
        m_csv = m_dir.File("budget.csv");
        WriteFileBytes(m_csv, "\"Item\",\"Cost\"\r\n\"Rent\",\"1.5\"\r\n");
        m_pdb = m_dir.File("sheet.pdb");
        Program tool(WindowsPath(TABREL_CSV_EXE), "to-pdb \"" + m_csv + "\" \"" + m_pdb + "\"");
        ASSERT_TRUE(tool.WaitForExit());
        ASSERT_EQ(tool.ExitCode(), 0u);
    }

    TempDir m_dir;
    std::string m_user;
    std::string m_csv;
    std::string m_pdb;
};

TEST_P(TargetRulesTest, TheTargetIsNamedBeforeAnyQuestionAndKeepsItsBytes) {
    const TargetCase& c = GetParam();
    const std::string folder = c.inInstallFolder ? m_user + "\\Install" : m_dir.path();
    const std::string target = folder + (c.csvToPdb ? "\\held.pdb" : "\\held.csv");
    WriteFileBytes(target, kOldBytes);
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (c.hold) {
        case Hold::kOpenSharingReadAndWrite:
            // As an editor that keeps the file open and lets others read and write it.
            held = ::CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            break;
        case Hold::kOpenForWriting:
            // As a spreadsheet that has the file open for saving, letting others read it.
            held = ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            break;
        case Hold::kReadOnly:
            ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
            break;
    }

    AddUser(0, "Smith", m_user, "3");
    WriteText(kSettingsKey, "Func", c.csvToPdb ? "1" : "0");
    HWND dialog = StartToMainDialog();
    ASSERT_NE(dialog, nullptr);
    SetControlText(dialog, c.csvToPdb ? IDC_CSV_IN : IDC_PDB_IN, c.csvToPdb ? m_csv : m_pdb);
    SetControlText(dialog, c.csvToPdb ? IDC_PDB_OUT : IDC_CSV_OUT, target);
    // Starting wrote Func only through this test: remove it, so that a save would show.
    ::RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Marlowen\\Tabrel\\CSV Converter", "Func");
    PressButton(dialog, IDC_TRANSFER);
    // The first box is the refusal: no question comes before it.
    HWND box = nullptr;
    std::vector<std::string> titles;
    ASSERT_TRUE(WaitUntil([&] {
        titles = m_program->VisibleWindowTitles();
        for (const char* title : {kConversionErrorTitle, kQuestionTitle, kDoneTitle}) {
            if (std::find(titles.begin(), titles.end(), title) != titles.end()) {
                box = m_program->WaitForDialog(title);
                return true;
            }
        }
        return false;
    }));
    ASSERT_NE(box, nullptr);
    BoxContent content = ReadBox(box);
    EXPECT_EQ(WindowText(box), kConversionErrorTitle) << content.text;
    const std::string form = c.csvToPdb ? "PDB" : "CSV";
    // The file layer's words (the tool's), then the dialog's sentence of what to do.
    const std::string refusal =
        target + ": " + form + " output file: can not open (" + c.reason + ")";
    EXPECT_EQ(content.text.substr(0, refusal.size()), refusal) << content.text;
    EXPECT_EQ(content.text.find("the tool"), std::string::npos) << content.text;
    // What to do fits the reason: a read-only mark is cleared, not a program closed.
    const char* fix = c.hold == Hold::kReadOnly ? "Read-only attribute" : "Close the program";
    EXPECT_NE(content.text.find(fix), std::string::npos) << content.text;
    AnswerBox(box, "OK");
    ASSERT_TRUE(WaitForWindowGone(box));
    EXPECT_EQ(m_program->VisibleWindowTitles(), std::vector<std::string>{kMainTitle});
    CloseMainDialog(dialog);

    if (held != INVALID_HANDLE_VALUE) {
        ::CloseHandle(held);
    }
    DWORD attributes = ::GetFileAttributesA(target.c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, c.hold == Hold::kReadOnly);
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(target), kOldBytes);
    // Nothing but the target in its folder, of what the transfer could have made.
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\.tabrel-*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file stays: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
    }
    EXPECT_EQ(ReadText(kSettingsKey, "Func"), "<missing>") << "nothing saved";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetRulesTest,
    ::testing::Values(
        TargetCase{"InUseSharingReadAndWrite", Hold::kOpenSharingReadAndWrite, true, true, kInUse},
        TargetCase{"InUseOutsideTheInstallFolder", Hold::kOpenSharingReadAndWrite, false, true,
                   kInUse},
        TargetCase{"InUseForWriting", Hold::kOpenForWriting, true, true, kInUse},
        TargetCase{"InUseCsvTarget", Hold::kOpenSharingReadAndWrite, false, false, kInUse},
        TargetCase{"ReadOnlyInTheInstallFolder", Hold::kReadOnly, true, true, kReadOnlyText},
        TargetCase{"ReadOnlyOutsideTheInstallFolder", Hold::kReadOnly, false, true, kReadOnlyText},
        TargetCase{"ReadOnlyCsvTarget", Hold::kReadOnly, false, false, kReadOnlyText}),
    [](const ::testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tabrel::ui::testing
