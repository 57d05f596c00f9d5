// The install-folder test of the Transfer command and the HotSync flag's name.
#include "ui/transfer_rule.h"

#include <gtest/gtest.h>

namespace tabrel::ui {
namespace {

TEST(TransferRuleTest, InstallFolderTargetIsRecognised) {
    const char* install = "C:\\Palm\\Smith\\Install";
    struct Case {
        const char* output;
        bool recognised;
    } cases[] = {
        {"C:\\Palm\\Smith\\Install\\budget.pdb", true},
        {"C:\\PALM\\SMITH\\Install\\budget.pdb", true},  // the folder ignores case
        {"c:\\palm\\smith\\install\\x.pdb", true},
        {"C:\\Palm\\Smith\\Install\\*.pdb", true},        // the Home Folder pattern passes
        {"C:\\Palm\\Smith\\Install\\Budget.PDB", false},  // the extension is exact
        {"C:\\Palm\\Smith\\Install\\.pdb", false},        // a name of 4 characters
        {"C:\\Palm\\Smith\\Install\\sub\\b.pdb", false},  // a subfolder
        {"C:\\Palm\\Smith\\Install\\b.csv", false},
        {"C:\\Palm\\Smith\\Installer\\b.pdb", false},
        {"C:\\Palm\\Smith\\b.pdb", false},
        {"budget.pdb", false},  // no "\" at all
        {"C:\\Palm\\Smith\\Install\\", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInstallFolderTarget(c.output, install), c.recognised) << c.output;
    }
    // An empty Path gives the install folder "\Install".
    EXPECT_TRUE(IsInstallFolderTarget("\\Install\\a.pdb", "\\Install"));
    EXPECT_FALSE(IsInstallFolderTarget("C:\\Install\\a.pdb", "\\Install"));
}

TEST(TransferRuleTest, FlagNameFollowsTheUserId) {
    char name[512];
    FormInstallFlagName(name, sizeof name, "3");
    EXPECT_STREQ(name, "Install3");
    FormInstallFlagName(name, sizeof name, "");
    EXPECT_STREQ(name, "Install");
}

}  // namespace
}  // namespace tabrel::ui
