// The registry file under file faults: a save that fails at any point reports kRegCantWrite and
// leaves the old file byte for byte as it was, with no temporary file beside it; a file that
// cannot be read fails every call of its session and is never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop/registry_path.h"
#include "desktop/registry_store.h"
#include "platform/file_faults.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const std::string kOldFile =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\a]\r\n\"v\"=\"old\"\r\n\r\n";

// Runs a session over the file at path that sets a long value, under plan; returns Finish's
// status.
int32_t SaveChange(const std::string& path, FileFaultPlan& plan) {
    FileRegistrySession session(path);
    RegKey key = 0;
    EXPECT_EQ(session.CreateKey(kRegRootCurrentUser, "Software", &key), kRegSuccess);
    const std::string text(3000, 'n');
    EXPECT_EQ(session.SetValue(key, "new", kRegTypeString, text.c_str(),
                               static_cast<uint32_t>(text.size() + 1)),
              kRegSuccess);
    session.CloseKey(key);
    ScopedFileFaults faults(plan);
    return session.Finish();
}

TEST(RegistryStoreFaultTest, SaveFailingAnywhereKeepsTheOldFile) {
    FileFaultPlan clean;
    uint64_t size = 0;
    {
        TempDir dir;
        WriteFileBytes(dir.File("registry.reg"), kOldFile);
        ASSERT_EQ(SaveChange(dir.File("registry.reg"), clean), kRegSuccess);
        size = ReadFileBytes(dir.File("registry.reg")).size();
        ASSERT_EQ(clean.bytesWritten, size);
    }
    std::vector<FileFaultPlan> plans;
    for (uint64_t budget = 0; budget < size; ++budget) {
        plans.emplace_back().writeBudget = budget;
    }
    plans.emplace_back().failingWrite = 1;
    plans.emplace_back().failSync = true;
    plans.emplace_back().failClose = true;
    plans.emplace_back().failRename = true;
    plans.emplace_back().failCreateTemporary = true;
    for (FileFaultPlan& plan : plans) {
        SCOPED_TRACE("budget " + std::to_string(plan.writeBudget));
        TempDir dir;
        WriteFileBytes(dir.File("registry.reg"), kOldFile);
        EXPECT_EQ(SaveChange(dir.File("registry.reg"), plan), kRegCantWrite);
        EXPECT_EQ(ReadFileBytes(dir.File("registry.reg")), kOldFile);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"registry.reg"});
    }
    std::printf("[ faults   ] %zu fault points of the registry save, the old file kept\n",
                plans.size());
}

TEST(RegistryStoreFaultTest, ReadErrorFailsEveryCallAndNeverWrites) {
    TempDir dir;
    WriteFileBytes(dir.File("registry.reg"), kOldFile);
    FileFaultPlan plan;
    plan.failingRead = 1;
    FileRegistrySession session(dir.File("registry.reg"));
    EXPECT_EQ(session.loadStatus(), kRegSuccess);  // read before the faults
    {
        ScopedFileFaults faults(plan);
        FileRegistrySession failing(dir.File("registry.reg"));
        EXPECT_EQ(failing.loadStatus(), kRegCantRead);
        RegKey key = 0;
        EXPECT_EQ(failing.CreateKey(kRegRootCurrentUser, "Other", &key), kRegCantRead);
        EXPECT_EQ(failing.Finish(), kRegSuccess);  // nothing to save
        EXPECT_EQ(plan.writes, 0u);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("registry.reg")), kOldFile);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"registry.reg"});
}

}  // namespace
}  // namespace tabrel
