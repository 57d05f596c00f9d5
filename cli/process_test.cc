// tabrel-csv run as a process the way a shell runs it: ended by signals half-way, limited in
// the size of the files it may write, with its standard input closed or unreadable, reading a
// database from a pipe by path, writing to a device. Device nodes are made with mknod in the
// test's folder, which needs root; those cases are skipped otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/child_process.h"
#include "tests/fifo.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::kOldTarget;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Starts tabrel-csv with args (after the separators, but for to-xlsx, which has none), its
// standard error going to dir's "stderr" file, its scratch folders in dir's "tmp" folder and its
// registry file in dir; setup runs in the child before the tool starts.
pid_t StartTool(const std::vector<std::string>& args, const TempDir& dir,
                const std::function<void()>& setup = {}) {
    std::vector<std::string> argv = {TABREL_CSV_TOOL};
    if (std::find(args.begin(), args.end(), "to-xlsx") == args.end()) {
        argv.insert(argv.end(), {"--list-separator", ",", "--decimal-symbol", "."});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::filesystem::create_directories(dir.File("tmp"));
    return testing::StartChild(argv, {.registry = dir.File("registry.reg"),
                                      .tmpdir = dir.File("tmp"),
                                      .errorsPath = dir.File("stderr"),
                                      .setup = setup});
}

int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

// Whether pid has not ended yet. The child stays waitable (WNOWAIT), so that Wait still reaps it
// and reads its status.
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// How often a signal test starts the tool again when it finished before the signal came.
constexpr int kSignalAttempts = 100;

// The tool of a signal test runs at the lowest priority, so that on a busy machine the test,
// which watches for its temporary files, still sees them before the tool has renamed them.
void LowestPriority() {
    ::setpriority(PRIO_PROCESS, 0, 19);
}

// Runs the tool to its end; returns its exit status (-1 when a signal ended it).
int RunTool(const std::vector<std::string>& args, const TempDir& dir,
            const std::function<void()>& setup = {}) {
    int status = Wait(StartTool(args, dir, setup));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool HasTemporaryFile(const std::string& folder) {
    for (const std::string& name : Entries(folder)) {
        if (name.starts_with(".tabrel-")) {
            return true;
        }
    }
    return false;
}

TEST(SignalTest, EndingSignalsRemoveTheTemporaryFileAndTheScratchFolder) {
    TempDir dir;
    const std::string input = dir.File("in.csv");
    const std::string target = dir.File("out.pdb");
    WriteFileBytes(input, testing::FilledSheetCsv(254, 254, 12));
    WriteFileBytes(target, kOldTarget);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        // --utf8 makes the tool use a scratch folder as well. The signal goes once the
        // temporary file beside the target exists, so both are there; a run that ends before
        // is tried again.
        bool signalled = false;
        for (int attempt = 0; attempt < kSignalAttempts && !signalled; ++attempt) {
            pid_t pid = StartTool({"--utf8", "to-pdb", input, target}, dir, LowestPriority);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!HasTemporaryFile(dir.path()) && std::chrono::steady_clock::now() < deadline &&
                   StillRunning(pid)) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            bool seen = HasTemporaryFile(dir.path());
            if (seen) {
                EXPECT_EQ(Entries(dir.File("tmp")).size(), 1u);  // the scratch folder
                ::kill(pid, signal);
            }
            int status = Wait(pid);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                WriteFileBytes(target, kOldTarget);  // finished first
                continue;
            }
            ASSERT_TRUE(seen);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            signalled = true;
        }
        ASSERT_TRUE(signalled);
        EXPECT_FALSE(HasTemporaryFile(dir.path()));
        EXPECT_EQ(Entries(dir.File("tmp")), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(target), kOldTarget);
    }
}

TEST(SignalTest, EndingSignalsDuringABatchOnSeveralThreadsRemoveEveryTemporaryFile) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    std::filesystem::create_directories(dir.File("expected"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        inputs.push_back(dir.File("in" + std::to_string(i) + ".csv"));
        WriteFileBytes(inputs.back(), testing::FilledSheetCsv(254 - 20 * i, 254, 12));
    }
    // What each output becomes: converted one after the other, without a signal.
    std::vector<std::string> args = {"--utf8", "-j",           "1",
                                     "to-pdb", "--output-dir", dir.File("expected")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(RunTool(args, dir), 0) << ReadFileBytes(dir.File("stderr"));
    args[2] = "6";
    args[5] = dir.File("out");
    auto layOldTargets = [&] {
        for (size_t i = 0; i < inputs.size(); ++i) {
            WriteFileBytes(dir.File("out/in" + std::to_string(i) + ".pdb"), kOldTarget);
        }
    };
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        // The signal goes once a temporary file beside a target exists, while the threads
        // make, write and rename theirs and their scratch files (--utf8).
        bool signalled = false;
        for (int attempt = 0; attempt < kSignalAttempts && !signalled; ++attempt) {
            layOldTargets();
            pid_t pid = StartTool(args, dir, LowestPriority);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!HasTemporaryFile(dir.File("out")) &&
                   std::chrono::steady_clock::now() < deadline && StillRunning(pid)) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            bool seen = HasTemporaryFile(dir.File("out"));
            if (seen) {
                ::kill(pid, signal);
            }
            int status = Wait(pid);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                continue;  // finished first
            }
            ASSERT_TRUE(seen);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            signalled = true;
        }
        ASSERT_TRUE(signalled);
        EXPECT_FALSE(HasTemporaryFile(dir.File("out")));
        EXPECT_EQ(Entries(dir.File("tmp")), std::vector<std::string>{});
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = "in" + std::to_string(i) + ".pdb";
            const std::string target = ReadFileBytes(dir.File("out/" + name));
            EXPECT_TRUE(target == kOldTarget ||
                        target == ReadFileBytes(dir.File("expected/" + name)))
                << name;
        }
    }
}

std::vector<std::string> BatchArgs(const std::vector<std::string>& options,
                                   const std::string& folder,
                                   const std::vector<std::string>& inputs) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"to-pdb", "--output-dir", folder});
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
}

// A batch of count small sheets in dir's "in" folder, converted one after the other into its
// "expected" folder; its "out" folder is made, empty. Returns the inputs' paths.
std::vector<std::string> SmallSheetBatch(const TempDir& dir, int count) {
    for (const char* folder : {"in", "expected", "out"}) {
        std::filesystem::create_directories(dir.File(folder));
    }
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(dir.File("in/s" + std::to_string(1000 + i) + ".csv"));
        WriteFileBytes(inputs.back(), testing::FilledSheetCsv(1 + i % 20, 1 + i % 7, 5));
    }
    EXPECT_EQ(RunTool(BatchArgs({"-j", "1"}, dir.File("expected"), inputs), dir), 0)
        << ReadFileBytes(dir.File("stderr"));
    return inputs;
}

TEST(SignalTest, EndingSignalDuringABatchLeavesEveryReportedOutputInPlace) {
    // The outputs of a batch on several threads wait to be renamed into place together, and
    // the message of each waits for its output: whatever the summaries on standard error name
    // is the new file when the signal comes; the others are their old files or the new ones.
    TempDir dir;
    const std::vector<std::string> inputs = SmallSheetBatch(dir, 400);
    const std::vector<std::string> args = BatchArgs({"-v", "-j", "4"}, dir.File("out"), inputs);
    auto outputName = [](size_t i) { return "s" + std::to_string(1000 + i) + ".pdb"; };
    bool signalled = false;
    for (int attempt = 0; attempt < kSignalAttempts && !signalled; ++attempt) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            WriteFileBytes(dir.File("out/" + outputName(i)), kOldTarget);
        }
        WriteFileBytes(dir.File("stderr"), "");
        pid_t pid = StartTool(args, dir);
        // The signal goes once the first summary is out.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::filesystem::file_size(dir.File("stderr")) == 0 &&
               std::chrono::steady_clock::now() < deadline && StillRunning(pid)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::kill(pid, SIGTERM);
        int status = Wait(pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(dir.File("stderr"));
            continue;  // finished first
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        signalled = true;
    }
    ASSERT_TRUE(signalled);
    const std::string messages = ReadFileBytes(dir.File("stderr"));
    size_t reported = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(outputName(i));
        const std::string target = ReadFileBytes(dir.File("out/" + outputName(i)));
        const std::string expected = ReadFileBytes(dir.File("expected/" + outputName(i)));
        if (messages.find(inputs[i] + " -> ") != std::string::npos) {
            EXPECT_EQ(reported, i);  // in the inputs' order
            ++reported;
            EXPECT_EQ(target, expected);
        } else {
            EXPECT_TRUE(target == kOldTarget || target == expected);
        }
    }
    EXPECT_GT(reported, 0u);
    EXPECT_LT(reported, inputs.size());
    EXPECT_FALSE(HasTemporaryFile(dir.File("out")));
}

TEST(ResourceLimitTest, BatchOfMoreOutputsThanTheProcessMayOpenFiles) {
    // The outputs that wait to be renamed together are closed meanwhile: a batch of 300 with a
    // limit of 48 open files gives what it gives one after the other without the limit.
    TempDir dir;
    const std::vector<std::string> inputs = SmallSheetBatch(dir, 300);
    int status = RunTool(BatchArgs({"-j", "4"}, dir.File("out"), inputs), dir, [] {
        rlimit limit{48, 48};  // as ulimit -n would set it
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    EXPECT_EQ(status, 0) << ReadFileBytes(dir.File("stderr"));
    EXPECT_EQ(Entries(dir.File("out")).size(), inputs.size());
    for (const std::string& name : Entries(dir.File("expected"))) {
        EXPECT_EQ(ReadFileBytes(dir.File("out/" + name)),
                  ReadFileBytes(dir.File("expected/" + name)))
            << name;
    }
}

// Under a limit of open files or of memory, conversions that run at once give way to each
// other (fewer at once, then in turn) before one of them fails: the outputs, the messages and
// the exit status are those of one conversion after the other, and every message names its
// input. CSV files and workbooks alike.
TEST(ResourceLimitTest, BatchUnderTightLimitsGivesWhatOneAfterTheOtherGives) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        inputs.push_back(dir.File("in/s" + std::to_string(10 + i) + ".csv"));
        WriteFileBytes(inputs.back(), testing::FilledSheetCsv(20 + 19 * i, 30, 8));
    }
    // Workbooks among them, which to-pdb tells by their content.
    std::filesystem::create_directories(dir.File("made"));
    for (int i = 0; i < 3; ++i) {
        const std::string pdb = dir.File("made/w" + std::to_string(i) + ".pdb");
        ASSERT_EQ(RunTool({"to-pdb", inputs[static_cast<size_t>(4 * i)], pdb}, dir), 0);
        inputs.push_back(dir.File("in/w" + std::to_string(i) + ".xlsx"));
        ASSERT_EQ(RunTool({"to-xlsx", pdb, inputs.back()}, dir), 0);
    }
    // A warning, a failure and a missing input among them.
    WriteFileBytes(dir.File("in/stray.csv"), "a\"b,c\r\n");
    WriteFileBytes(dir.File("in/bad.csv"), "a,\"open\r\n");
    inputs.insert(inputs.begin() + 1,
                  {dir.File("in/stray.csv"), dir.File("in/bad.csv"), dir.File("in/missing.csv")});
    struct Limit {
        const char* name;
        int resource;
        rlim_t value;
    };
    std::vector<Limit> limits;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Not in the sanitizer build (address and undefined, built together): its address
    // sanitizer reserves far more address space than this, and the undefined sanitizer probes
    // memory for its checks through a pipe, which a limit of open files makes it mistake for
    // a fault of the program.
    limits = {{"6 open files", RLIMIT_NOFILE, 6},
              {"60 MB of address space", RLIMIT_AS, 60'000'000}};
#endif
    if (limits.empty()) {
        GTEST_SKIP() << "the sanitizers need more than these limits allow";
    }
    struct Result {
        int status;
        std::string err;
        std::vector<std::pair<std::string, std::string>> files;
        bool operator==(const Result&) const = default;
    };
    auto run = [&](const std::vector<std::string>& options, const Limit& limit,
                   const std::string& jobs) {
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directories(dir.File("out"));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-v", "-j", jobs, "to-pdb", "--output-dir", dir.File("out")});
        args.insert(args.end(), inputs.begin(), inputs.end());
        Result result;
        result.status = RunTool(args, dir, [&] {
            // The tool starts with the three standard descriptors alone, as from a shell.
            for (int fd = 3; fd < 256; ++fd) {
                ::close(fd);
            }
            rlimit value{limit.value, limit.value};
            ::setrlimit(limit.resource, &value);
        });
        result.err = ReadFileBytes(dir.File("stderr"));
        std::vector<std::string> names = Entries(dir.File("out"));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            result.files.emplace_back(name, ReadFileBytes(dir.File("out/" + name)));
        }
        return result;
    };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--utf8"}}) {
        SCOPED_TRACE(options.empty() ? "" : options[0]);
        for (const Limit& limit : limits) {
            SCOPED_TRACE(limit.name);
            const Result inTurn = run(options, limit, "1");
            // One after the other, every good input converts within the limit.
            EXPECT_EQ(inTurn.status, 1);
            EXPECT_EQ(inTurn.files.size(), inputs.size() - 2) << inTurn.err;
            std::istringstream lines(inTurn.err);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE(line.starts_with(dir.File("in/"))) << line;
            }
            for (const char* jobs : {"2", "8", "64"}) {
                SCOPED_TRACE(std::string("-j ") + jobs);
                // Threads meet the limit at other moments each time: tried several times.
                for (int attempt = 0; attempt < 3; ++attempt) {
                    const Result atOnce = run(options, limit, jobs);
                    EXPECT_EQ(atOnce.status, inTurn.status);
                    EXPECT_EQ(atOnce.err, inTurn.err);
                    EXPECT_TRUE(atOnce.files == inTurn.files);
                }
            }
        }
    }
}

// to-xlsx under the system's limits on the size of a file and on the address space, as ulimit
// sets them: a workbook cut short or an allocation that fails is the tool's error, never a
// crash or a damaged workbook in the place of the old one. The old one stays byte for byte, no
// temporary file or scratch folder is left, and standard error holds the tool's message alone.
TEST(ResourceLimitTest, ToXlsxUnderFileSizeAndAddressSpaceLimits) {
    TempDir dir;
    const std::string pdb = dir.File("in.pdb");
    const std::string target = dir.File("out.xlsx");
    WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(254, 254, 12));
    ASSERT_EQ(RunTool({"to-pdb", dir.File("in.csv"), pdb}, dir), 0);
    ASSERT_EQ(RunTool({"to-xlsx", pdb, target}, dir), 0);
    const std::string whole = ReadFileBytes(target);
    // The old workbook: a smaller sheet's.
    WriteFileBytes(dir.File("old.csv"), testing::FilledSheetCsv(3, 3, 5));
    ASSERT_EQ(RunTool({"to-pdb", dir.File("old.csv"), dir.File("old.pdb")}, dir), 0);
    ASSERT_EQ(RunTool({"to-xlsx", dir.File("old.pdb"), target}, dir), 0);
    const std::string old = ReadFileBytes(target);
    struct Limit {
        std::string name;
        int resource;
        rlim_t value;
        std::string message;
    };
    const std::string tooLarge = target + ": " + std::strerror(EFBIG) + "\n";
    std::vector<Limit> limits;
    // (Standard error goes to a file too: the limits leave room for the message.)
    for (rlim_t size :
         {rlim_t{50000}, rlim_t{100000}, rlim_t{378000}, static_cast<rlim_t>(whole.size() - 1)}) {
        limits.push_back({std::to_string(size) + " bytes a file", RLIMIT_FSIZE, size, tooLarge});
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than this.
    limits.push_back(
        {"12 MB of address space", RLIMIT_AS, 12'000'000, pdb + ": Not enough memory\n"});
#endif
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        WriteFileBytes(target, old);
        const int status = RunTool({"to-xlsx", pdb, target}, dir, [&] {
            rlimit value{limit.value, limit.value};
            ::setrlimit(limit.resource, &value);
        });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFileBytes(dir.File("stderr")), limit.message);
        EXPECT_TRUE(ReadFileBytes(target) == old);
        EXPECT_FALSE(HasTemporaryFile(dir.path()));
        EXPECT_TRUE(Entries(dir.File("tmp")).empty());
    }
    // With room for the whole workbook, the same bytes as without a limit.
    const int status = RunTool({"to-xlsx", pdb, target}, dir, [&] {
        rlimit value{whole.size(), whole.size()};
        ::setrlimit(RLIMIT_FSIZE, &value);
    });
    EXPECT_EQ(status, 0) << ReadFileBytes(dir.File("stderr"));
    EXPECT_TRUE(ReadFileBytes(target) == whole);
}

// Eight full sheets to workbooks at once within 250 MB of address space give what they give
// one after the other: every workbook whole, the same bytes as a run without the limit.
TEST(ResourceLimitTest, ToXlsxBatchWithinAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve far more address space than this";
#endif
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; ++i) {
        const std::string csv = dir.File("sheet" + std::to_string(i) + ".csv");
        WriteFileBytes(csv, testing::FilledSheetCsv(254, 254, 10 + static_cast<size_t>(i)));
        inputs.push_back(dir.File("in/sheet" + std::to_string(i) + ".pdb"));
        ASSERT_EQ(RunTool({"to-pdb", csv, inputs.back()}, dir), 0);
    }
    auto run = [&](const std::string& folder, const std::string& jobs, rlim_t space) {
        std::filesystem::create_directories(dir.File(folder));
        std::vector<std::string> args = {"-j", jobs, "to-xlsx", "--output-dir", dir.File(folder)};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return RunTool(args, dir, [space] {
            rlimit value{space, space};
            ::setrlimit(RLIMIT_AS, &value);
        });
    };
    ASSERT_EQ(run("alone", "1", RLIM_INFINITY), 0) << ReadFileBytes(dir.File("stderr"));
    EXPECT_EQ(run("limited", "8", 250'000'000), 0) << ReadFileBytes(dir.File("stderr"));
    for (int i = 0; i < 8; ++i) {
        const std::string name = "sheet" + std::to_string(i) + ".xlsx";
        EXPECT_TRUE(ReadFileBytes(dir.File("limited/" + name)) ==
                    ReadFileBytes(dir.File("alone/" + name)))
            << name;
    }
    EXPECT_TRUE(Entries(dir.File("tmp")).empty());
}

TEST(SignalTest, FileSizeLimitIsReportedAsAWriteError) {
    TempDir dir;
    const std::string input = dir.File("in.csv");
    const std::string target = dir.File("out.pdb");
    WriteFileBytes(input, testing::FilledSheetCsv(254, 254, 12));
    WriteFileBytes(target, kOldTarget);
    int status = RunTool({"to-pdb", input, target}, dir, [] {
        rlimit limit{200000, 200000};  // as ulimit -f would set it
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadFileBytes(dir.File("stderr")).find(std::strerror(EFBIG)), std::string::npos)
        << ReadFileBytes(dir.File("stderr"));
    EXPECT_EQ(ReadFileBytes(target), kOldTarget);
    EXPECT_FALSE(HasTemporaryFile(dir.path()));
}

TEST(SignalTest, FileSizeLimitInABatchNamesTheInputFirst) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    const std::string input = dir.File("big0.csv");
    WriteFileBytes(input, testing::FilledSheetCsv(254, 254, 12));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        int status =
            RunTool({"-j", jobs, "to-pdb", "--output-dir", dir.File("out"), input}, dir, [] {
                rlimit limit{200000, 200000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFileBytes(dir.File("stderr")),
                  input + ": " + dir.File("out") + "/big0.pdb: " + std::strerror(EFBIG) + "\n");
    }
}

// A user's writable file in a folder that does not let the user make files there, or replace
// another user's file there (sticky): the folder is named, not the file. Run as "nobody", as
// root may do both.
TEST(PermissionTest, AFolderThatRefusesTheTemporaryFileIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string input = dir.File("in.csv");
    WriteFileBytes(input, "\"a\"\r\n");
    ::chmod(input.c_str(), 0644);
    struct Case {
        const char* folder;
        mode_t mode;
        std::string step;
    };
    const Case cases[] = {
        {"read-only", 0555, "a temporary file to be made in it: "},
        {"sticky", 01777, "the old file to be replaced by the temporary file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir.File(c.folder);
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/out.pdb";
        WriteFileBytes(target, kOldTarget);
        ::chmod(target.c_str(), 0666);  // anyone may write the file itself
        ::chmod(folder.c_str(), c.mode);
        int status = RunTool({"to-pdb", input, target}, dir, [] {
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(99);
            }
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(status, 1);
        const std::string err = ReadFileBytes(dir.File("stderr"));
        EXPECT_NE(err.find("the folder " + folder + " does not allow " + c.step), std::string::npos)
            << err;
        EXPECT_EQ(ReadFileBytes(target), kOldTarget);
        EXPECT_FALSE(HasTemporaryFile(folder));
    }
}

TEST(StandardInputTest, ClosedOrUnreadableInputIsAnErrorAndTheTargetStays) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int error;
    };
    const std::string folder = std::filesystem::temp_directory_path().string();
    const Case cases[] = {
        {"closed", [] { ::close(0); }, EBADF},
        {"a folder", [&] { ::dup2(::open(folder.c_str(), O_RDONLY | O_DIRECTORY), 0); }, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.File("k.pdb");
        WriteFileBytes(target, kOldTarget);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"to-pdb", "-", target},
              std::vector<std::string>{"to-csv", "-", target},
              std::vector<std::string>{"info", "-"}}) {
            SCOPED_TRACE(args[0]);
            EXPECT_EQ(RunTool(args, dir, c.setup), 1);
            const std::string err = ReadFileBytes(dir.File("stderr"));
            EXPECT_NE(err.find(std::string("standard input: ") + std::strerror(c.error)),
                      std::string::npos)
                << err;
            EXPECT_EQ(ReadFileBytes(target), kOldTarget);
            EXPECT_EQ(Entries(dir.File("tmp")), std::vector<std::string>{});
        }
    }
}

TEST(PipeTest, DatabaseReadByPathFromAPipeConvertsAsTheFile) {
    TempDir dir;
    WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(20, 10, 5));
    ASSERT_EQ(RunTool({"to-pdb", dir.File("in.csv"), dir.File("Budget.pdb")}, dir), 0);
    ASSERT_EQ(RunTool({"to-csv", dir.File("Budget.pdb"), dir.File("from-file.csv")}, dir), 0);
    const std::string database = ReadFileBytes(dir.File("Budget.pdb"));

    // As a process substitution gives it: /dev/fd/N, the read end of a pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    pid_t pid = StartTool({"to-csv", "/dev/fd/57", dir.File("from-pipe.csv")}, dir, [&] {
        ::dup2(ends[0], 57);  // far above what the test has open
        ::close(ends[0]);
        ::close(ends[1]);
    });
    ::close(ends[0]);
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::write(ends[1], database.data(), database.size()),
              static_cast<ssize_t>(database.size()));
    ::close(ends[1]);
    int status = Wait(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(dir.File("stderr"));
    EXPECT_EQ(ReadFileBytes(dir.File("from-pipe.csv")), ReadFileBytes(dir.File("from-file.csv")));

    // And a FIFO.
    {
        testing::FifoFeeder feeder(dir.File("fifo"), database);
        EXPECT_EQ(RunTool({"to-csv", feeder.path(), dir.File("from-fifo.csv")}, dir), 0)
            << ReadFileBytes(dir.File("stderr"));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("from-fifo.csv")), ReadFileBytes(dir.File("from-file.csv")));
}

// Starts a child that writes pattern to the file at path over and over, until a write fails
// (the reader is gone).
pid_t StartEndlessWriter(const std::string& path, const std::string& pattern) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        int fd = ::open(path.c_str(), O_WRONLY);
        std::string chunk;
        while (chunk.size() < 64 * 1024) {
            chunk += pattern;
        }
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::_exit(0);
    }
    return pid;
}

// Waits for pid up to limit; a child still running then is killed and -1 returned.
int WaitAtMost(pid_t pid, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// An endless input named by its path (a FIFO, as a process substitution gives one) or given
// on standard input ends at once: at the line after the most lines the reader reads, or at a
// database header that fails. (Without that, the reading never ends: the time limit is the
// test's own bound, not a measure of speed.)
TEST(EndlessInputTest, EndlessInputsEndWhereTheyCanNoLongerBecomeASheet) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    const std::string tooManyRows = ":1048577: CSV input file: Too many rows";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string pattern;
        bool onStandardInput;
        std::string err;
    };
    const Case cases[] = {
        {"a FIFO", {"to-pdb", fifo, dir.File("o.pdb")}, "a,b\n", false, fifo + tooManyRows},
        {"a FIFO with --utf8",
         {"--utf8", "to-pdb", fifo, dir.File("o.pdb")},
         "a,b\n",
         false,
         fifo + tooManyRows},
        {"yes on standard input",
         {"to-pdb", "-", dir.File("o.pdb")},
         "y\n",
         true,
         "standard input" + tooManyRows},
        // Quoted texts, as every text of a file that to-csv writes: yes '"a"'.
        {"quoted texts on standard input",
         {"to-pdb", "-", dir.File("o.pdb")},
         "\"a\"\n",
         true,
         "standard input" + tooManyRows},
        {"quoted texts across lines in a FIFO",
         {"to-pdb", fifo, dir.File("o.pdb")},
         "\"a\",\"p\r\nq\"\r\n",
         false,
         fifo + ":2097153: CSV input file: Too many rows"},
        {"zeros as a database",
         {"to-csv", "-", dir.File("o.csv")},
         std::string(1, '\0'),
         true,
         "standard input: PDB input file: not a TbRl file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        pid_t writer = StartEndlessWriter(fifo, c.pattern);
        ASSERT_GT(writer, 0);
        pid_t tool = StartTool(c.args, dir, [&] {
            if (c.onStandardInput) {
                ::dup2(::open(fifo.c_str(), O_RDONLY), 0);
            }
        });
        int status = WaitAtMost(tool, std::chrono::seconds(120));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ::unlink(fifo.c_str());
        ASSERT_NE(status, -1) << "the tool did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(ReadFileBytes(dir.File("stderr")).find(c.err), std::string::npos)
            << ReadFileBytes(dir.File("stderr"));
        EXPECT_EQ(Entries(dir.File("tmp")), std::vector<std::string>{});
    }
}

// A database or a workbook for standard output on a terminal is refused before anything is
// read, saying to redirect it; CSV text goes there as ever.
TEST(TerminalOutputTest, ABinaryOutputIsNotWrittenToATerminal) {
    TempDir dir;
    WriteFileBytes(dir.File("in.csv"), "\"a\",\"1.5\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", dir.File("in.csv"), dir.File("in.pdb")}, dir), 0);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    auto onTerminal = [&] {
        const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(slave, 1);
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{"to-pdb", dir.File("in.csv"), "-"},
         2,
         "tabrel-csv: standard output is a terminal, which would show the database as binary "
         "junk: redirect it to a file (> OUTPUT.pdb) or name the output file\n"},
        {{"to-xlsx", dir.File("in.pdb"), "-"},
         2,
         "tabrel-csv: standard output is a terminal, which would show the workbook as binary "
         "junk: redirect it to a file (> OUTPUT.xlsx) or name the output file\n"},
        {{"to-csv", dir.File("in.pdb"), "-"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Without separator options, which to-xlsx refuses.
        std::vector<std::string> argv = {TABREL_CSV_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int status = Wait(testing::StartChild(argv, {.registry = dir.File("registry.reg"),
                                                           .tmpdir = dir.File("tmp"),
                                                           .errorsPath = dir.File("stderr"),
                                                           .setup = onTerminal}));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
        const std::string err = ReadFileBytes(dir.File("stderr"));
        EXPECT_TRUE(err.starts_with(c.err)) << err;
        EXPECT_EQ(err.empty(), c.status == 0) << err;
    }
    ::close(master);
}

TEST(DeviceOutputTest, CharacterDeviceStaysADevice) {
    if (!testing::CanMakeDevices()) {
        GTEST_SKIP() << "making a device node needs root";
    }
    TempDir dir;
    WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(3, 3, 3));
    const std::string device = dir.File("n");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(RunTool({"to-pdb", dir.File("in.csv"), device}, dir), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(HasTemporaryFile(dir.path()));

    const std::string block = dir.File("b");
    ASSERT_EQ(::mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    EXPECT_EQ(RunTool({"to-pdb", dir.File("in.csv"), block}, dir), 1);
    ASSERT_EQ(::lstat(block.c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
}

}  // namespace
}  // namespace tabrel
