// tabrel-csv killed with SIGKILL at many moments while it converts a full sheet (254 x 254 cells,
// 1.5 MB of CSV) over an existing target: afterwards the target is always either the old file or
// the complete new one.
//
// A killed process cannot remove its temporary file, so one may be left beside the target, named
// ".tabrel-" and six letters or digits. That is accepted: it is never read, never
// taken for the target (the target's name is never reused for anything but the complete new
// file, which arrives by one rename), and a later conversion neither needs it gone nor touches
// it; the user may delete it. Removing such files automatically would risk deleting the file of
// a conversion that is still running, in another process or on another machine sharing the
// folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Clock = std::chrono::steady_clock;

constexpr int kKillPoints = 60;  // per direction
constexpr int kMaxAttempts = 3 * kKillPoints;

// Whether name is that of a temporary file of a replacement: ".tabrel-" and six letters or digits.
bool IsTemporaryName(const std::string& name) {
    const std::string prefix = ".tabrel-";
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<ptrdiff_t>(prefix.size()), name.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; });
}

// Starts tabrel-csv with args, its output thrown away, the registry file in dir.
pid_t StartTool(const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<std::string> argv = {TABREL_CSV_TOOL, "--list-separator", ",", "--decimal-symbol",
                                     "."};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ChildOptions options;
    options.registry = dir.File("registry.reg");
    return testing::StartChild(argv, options);
}

// Waits for pid; returns true when it was killed by SIGKILL, false when it ended by itself
// successfully (anything else fails the test).
bool WaitKilled(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return false;
}

struct KillCase {
    const char* name;
    const char* command;
    const char* inputName;
    const char* targetName;
};

class CrashSafetyTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(CrashSafetyTest, KilledConversionLeavesTheOldOrTheCompleteNewTarget) {
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File(c.inputName);
    const std::string target = dir.File(c.targetName);
    const std::string full = testing::FilledSheetCsv(254, 254, 12);
    ASSERT_GT(full.size(), 1000000u);

    // The input, and the target's old version: a conversion of a smaller sheet.
    const bool toCsv = std::string(c.command) == "to-csv";
    const std::string csvInput = toCsv ? dir.File("full.csv") : input;
    WriteFileBytes(csvInput, full);
    WriteFileBytes(dir.File("small.csv"), testing::FilledSheetCsv(3, 5, 6));
    auto convert = [&](const char* command, const std::string& from, const std::string& to) {
        pid_t pid = StartTool({command, from, to}, dir);
        EXPECT_FALSE(WaitKilled(pid));
    };
    if (toCsv) {
        convert("to-pdb", csvInput, input);
        convert("to-pdb", dir.File("small.csv"), dir.File("small.pdb"));
        convert("to-csv", dir.File("small.pdb"), target);
    } else {
        convert("to-pdb", dir.File("small.csv"), target);
    }
    const std::string oldTarget = ReadFileBytes(target);

    // The new version, and how long a conversion takes, to spread the kills over it.
    std::vector<Clock::duration> durations;
    std::string newTarget;
    for (int i = 0; i < 3; ++i) {
        WriteFileBytes(target, oldTarget);
        Clock::time_point start = Clock::now();
        convert(c.command, input, target);
        durations.push_back(Clock::now() - start);
        newTarget = ReadFileBytes(target);
    }
    ASSERT_NE(newTarget, oldTarget);
    std::sort(durations.begin(), durations.end());
    const Clock::duration duration = durations[1];

    const std::vector<std::string> ownFiles = [&] {
        std::vector<std::string> names = {c.inputName, c.targetName,   "full.csv",
                                          "small.csv", "registry.reg", "small.pdb"};
        std::vector<std::string> present = dir.Entries();
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::string& name) {
                                       return std::find(present.begin(), present.end(), name) ==
                                              present.end();
                                   }),
                    names.end());
        std::sort(names.begin(), names.end());
        return names;
    }();

    int kills = 0, killedBeforeRename = 0, finished = 0, temporaryLeft = 0;
    for (int attempt = 0; attempt < kMaxAttempts && kills < kKillPoints; ++attempt) {
        WriteFileBytes(target, oldTarget);
        // Kill points spread evenly from the start to a little beyond the usual end.
        const auto delay = duration * (attempt % kKillPoints) * 11 / (10 * kKillPoints);
        pid_t pid = StartTool({c.command, input, target}, dir);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        const bool killed = WaitKilled(pid);
        const std::string now = ReadFileBytes(target);
        ASSERT_TRUE(now == oldTarget || now == newTarget)
            << "attempt " << attempt << ": target of " << now.size() << " bytes is neither";
        if (killed) {
            ++kills;
            killedBeforeRename += now == oldTarget ? 1 : 0;
        } else {
            ++finished;
            EXPECT_EQ(now, newTarget);
        }

        // Anything else in the folder is a temporary file of the killed process.
        for (const std::string& name : dir.Entries()) {
            if (std::find(ownFiles.begin(), ownFiles.end(), name) != ownFiles.end()) {
                continue;
            }
            EXPECT_TRUE(IsTemporaryName(name)) << name;
            ++temporaryLeft;
            std::remove(dir.File(name).c_str());
        }
    }
    EXPECT_EQ(kills, kKillPoints);
    std::printf(
        "[ kills    ] %s: %d kill points over %.0f ms (old target kept %d times, new "
        "one in place %d times), %d runs ended first, %d temporary files left\n",
        c.name, kills, std::chrono::duration<double, std::milli>(duration).count(),
        killedBeforeRename, kills - killedBeforeRename, finished, temporaryLeft);

    // A stale temporary file does not stop the next conversion, and stays as it was.
    const std::string stale = dir.File(".tabrel-a1b2c3");
    WriteFileBytes(stale, "left by a killed conversion");
    WriteFileBytes(target, oldTarget);
    convert(c.command, input, target);
    EXPECT_EQ(ReadFileBytes(target), newTarget);
    EXPECT_EQ(ReadFileBytes(stale), "left by a killed conversion");
}

INSTANTIATE_TEST_SUITE_P(
    BothDirections, CrashSafetyTest,
    ::testing::Values(KillCase{"CSV to database", "to-pdb", "in.csv", "out.pdb"},
                      KillCase{"database to CSV", "to-csv", "in.pdb", "out.csv"}),
    [](const ::testing::TestParamInfo<KillCase>& param) {
        return std::string(param.param.command) == "to-pdb" ? "ToPdb" : "ToCsv";
    });

}  // namespace
}  // namespace tabrel
