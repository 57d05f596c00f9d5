// Both conversions under file faults: a full disk at every point of the output, read errors at
// every read of the input, and failed flushes, closes and renames. Each fault must end the
// conversion with the file layer's error naming the file and the system's reason, leave an
// existing target byte for byte as it was, create no target where there was none, and leave no
// temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#ifdef TABREL_TEST_WORKBOOK
#include "engine/workbook/db_to_xlsx.h"
#endif
#include "platform/file.h"
#include "platform/file_faults.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;

constexpr Separators kCommaDot{',', '.'};
const std::string kOldTarget = "the target as it was before\r\n";

using Conversion = ConvStatus (*)(const char*, const char*, const Separators&);

ConvStatus ToDatabase(const char* in, const char* out, const Separators& separators) {
    return ConvertCsvToPdb(in, out, separators);
}
ConvStatus ToCsv(const char* in, const char* out, const Separators& separators) {
    return ConvertPdbToCsv(in, out, separators);
}
#ifdef TABREL_TEST_WORKBOOK
ConvStatus ToWorkbook(const char* in, const char* out, const Separators&) {
    return ConvertPdbToXlsx(in, out, nullptr, {});
}
#endif

// One direction with its input; the expected output comes from a run without faults.
struct Direction {
    const char* name;
    const char* inputName;
    const char* targetName;
    Conversion convert;
    ConvStatus cannotCreate;  // the status for a target that cannot be created
    std::string input;
};

std::string SmallSheetCsv() {
    return "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n,x\r\n" + std::string(251, '\n') +
           "=5/0\r\n=1/0,=2/0,=3/0\r\n=4/0\r\n\r\n=7/0,=8/0\r\n";
}

// The CSV file as a database, converted without faults.
std::string AsDatabase(const std::string& csv) {
    TempDir dir;
    WriteFileBytes(dir.File("in.csv"), csv);
    EXPECT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str(), kCommaDot),
              kStatusOk);
    return ReadFileBytes(dir.File("in.pdb"));
}

std::vector<Direction> Directions(const std::string& csv) {
    return {
        {"CSV to database", "in.csv", "out.pdb", ToDatabase, kStatusPdbCannotCreate, csv},
        {"database to CSV", "in.pdb", "out.csv", ToCsv, kStatusOutputCannotCreate, AsDatabase(csv)},
#ifdef TABREL_TEST_WORKBOOK
        {"database to workbook", "in.pdb", "out.xlsx", ToWorkbook, kStatusOutputCannotCreate,
         AsDatabase(csv)},
#endif
    };
}

// Fault points tried and targets found intact, over the whole program.
int g_faultPoints = 0;

class FileFaultConversionTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        std::printf("[ faults   ] %d fault points injected, every target intact\n", g_faultPoints);
    }

    // Runs the conversion without faults into a fresh target; returns the output and fills
    // plan with what the file layer did.
    std::string CleanRun(const Direction& d, FileFaultPlan& plan) {
        TempDir dir;
        WriteFileBytes(dir.File(d.inputName), d.input);
        {
            ScopedFileFaults faults(plan);
            EXPECT_EQ(
                d.convert(dir.File(d.inputName).c_str(), dir.File(d.targetName).c_str(), kCommaDot),
                kStatusOk);
        }
        return ReadFileBytes(dir.File(d.targetName));
    }

    // Runs the conversion under plan over an existing target (or none) and expects the file
    // error naming errorPath with reason, the target as it was and no other file.
    void ExpectFault(const Direction& d, FileFaultPlan plan, bool targetExists,
                     const std::string& errorFile, const std::string& reason) {
        TempDir dir;
        const std::string input = dir.File(d.inputName);
        const std::string target = dir.File(d.targetName);
        WriteFileBytes(input, d.input);
        if (targetExists) {
            WriteFileBytes(target, kOldTarget);
        }
        std::optional<FileError> error;
        {
            ScopedFileFaults faults(plan);
            try {
                ConvStatus status = d.convert(input.c_str(), target.c_str(), kCommaDot);
                ADD_FAILURE() << "no file error; status " << status;
            } catch (const FileError& e) {
                error = e;
            }
        }
        if (error) {
            EXPECT_EQ(error->path(), dir.File(errorFile));
            EXPECT_EQ(error->reason(), reason);
        }
        Names expected = targetExists ? Names{d.inputName, d.targetName} : Names{d.inputName};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.Entries(), expected);
        if (targetExists) {
            EXPECT_EQ(ReadFileBytes(target), kOldTarget);
        }
        EXPECT_EQ(ReadFileBytes(input), d.input);
        ++g_faultPoints;
    }

    static std::string DiskFull() { return native::ErrorText(native::DiskFullError()); }
    static std::string DeviceError() { return native::ErrorText(native::DeviceError()); }
};

TEST_F(FileFaultConversionTest, FullDiskAtEveryByteOfASmallOutput) {
    for (const Direction& d : Directions(SmallSheetCsv())) {
        SCOPED_TRACE(d.name);
        FileFaultPlan clean;
        const std::string output = CleanRun(d, clean);
        ASSERT_EQ(clean.bytesWritten, output.size());
        for (uint64_t budget = 0; budget < output.size(); ++budget) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            FileFaultPlan plan;
            plan.writeBudget = budget;
            ExpectFault(d, plan, true, d.targetName, DiskFull());
            ExpectFault(d, plan, false, d.targetName, DiskFull());
        }
        // With room for exactly the output, the conversion succeeds.
        FileFaultPlan exact;
        exact.writeBudget = output.size();
        EXPECT_EQ(CleanRun(d, exact), output);
    }
}

TEST_F(FileFaultConversionTest, FullDiskAtEveryWriteOfALargeOutput) {
    for (const Direction& d : Directions(testing::FilledSheetCsv(60, 254, 12))) {
        SCOPED_TRACE(d.name);
        FileFaultPlan clean;
        const std::string output = CleanRun(d, clean);
        // Several writes: to a database the buffered head and the cell records in one large
        // write, to CSV a buffer's worth at a time.
        ASSERT_GE(clean.writes, 3u);
        for (uint64_t write = 1; write <= clean.writes; ++write) {
            SCOPED_TRACE("write " + std::to_string(write));
            FileFaultPlan plan;
            plan.failingWrite = write;
            ExpectFault(d, plan, true, d.targetName, DiskFull());
        }
        // A full disk one byte into each write, and one byte before its end.
        std::vector<uint64_t> budgets;
        uint64_t start = 0;
        for (uint64_t size : clean.writeSizes) {
            budgets.insert(budgets.end(), {start + 1, start + size - 1});
            start += size;
        }
        ASSERT_EQ(start, output.size());
        for (uint64_t budget : budgets) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            FileFaultPlan plan;
            plan.writeBudget = budget;
            ExpectFault(d, plan, true, d.targetName, DiskFull());
        }
    }
}

TEST_F(FileFaultConversionTest, ReadErrorAtEveryReadOfTheInput) {
    for (const Direction& d : Directions(testing::FilledSheetCsv(60, 254, 12))) {
        SCOPED_TRACE(d.name);
        FileFaultPlan clean;
        CleanRun(d, clean);
        ASSERT_GT(clean.reads, 2u);
        for (uint64_t read = 1; read <= clean.reads; ++read) {
            SCOPED_TRACE("read " + std::to_string(read));
            FileFaultPlan plan;
            plan.failingRead = read;
            ExpectFault(d, plan, true, d.inputName, DeviceError());
            ExpectFault(d, plan, false, d.inputName, DeviceError());
        }
    }
}

TEST_F(FileFaultConversionTest, FailedFlushCloseOrRenameOfTheOutput) {
    for (const Direction& d : Directions(SmallSheetCsv())) {
        for (bool FileFaultPlan::*fault :
             {&FileFaultPlan::failSync, &FileFaultPlan::failClose, &FileFaultPlan::failRename}) {
            SCOPED_TRACE(d.name);
            FileFaultPlan plan;
            plan.*fault = true;
            ExpectFault(d, plan, true, d.targetName, DeviceError());
            ExpectFault(d, plan, false, d.targetName, DeviceError());
        }
    }
}

TEST_F(FileFaultConversionTest, TemporaryFileThatCannotBeCreatedGivesTheCannotOpenStatus) {
    for (const Direction& d : Directions(SmallSheetCsv())) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        WriteFileBytes(dir.File(d.inputName), d.input);
        WriteFileBytes(dir.File(d.targetName), kOldTarget);
        FileFaultPlan plan;
        plan.failCreateTemporary = true;
        ScopedFileFaults faults(plan);
        ConvStatus status =
            d.convert(dir.File(d.inputName).c_str(), dir.File(d.targetName).c_str(), kCommaDot);
        EXPECT_EQ(status, d.cannotCreate);
        EXPECT_EQ(ReadFileBytes(dir.File(d.targetName)), kOldTarget);
        EXPECT_EQ(dir.Entries().size(), 2u);
    }
}

#ifndef _WIN32
// A real limit on the size of the files a process may write, in a child process: the system
// refuses the write that goes beyond it with EFBIG, as it would on a full disk with ENOSPC.
TEST_F(FileFaultConversionTest, FileSizeLimitOfTheSystemInAChildProcess) {
    for (const Direction& d : Directions(testing::FilledSheetCsv(60, 254, 12))) {
        SCOPED_TRACE(d.name);
        FileFaultPlan clean;
        const std::string output = CleanRun(d, clean);
        const uint64_t size = output.size();
        for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{65535}, uint64_t{65536},
                               uint64_t{65537}, size / 2, size - 1, size}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            TempDir dir;
            const std::string input = dir.File(d.inputName);
            const std::string target = dir.File(d.targetName);
            WriteFileBytes(input, d.input);
            WriteFileBytes(target, kOldTarget);
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            std::fflush(nullptr);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(report[0]);
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                ::setrlimit(RLIMIT_FSIZE, &rl);
                std::string message = "status ";
                try {
                    message += std::to_string(
                        StatusNumber(d.convert(input.c_str(), target.c_str(), kCommaDot)));
                } catch (const FileError& e) {
                    message = e.what();
                }
                ssize_t written = ::write(report[1], message.data(), message.size());
                ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
            }
            ::close(report[1]);
            std::string message;
            char buffer[512];
            for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
                message.append(buffer, static_cast<size_t>(got));
            }
            ::close(report[0]);
            int wstatus = 0;
            ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
            EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
            if (limit < size) {
                EXPECT_EQ(message, target + ": " + std::strerror(EFBIG));
                EXPECT_EQ(ReadFileBytes(target), kOldTarget);
                ++g_faultPoints;
            } else {
                EXPECT_EQ(message, "status 0");
                EXPECT_EQ(ReadFileBytes(target), output);
            }
            EXPECT_EQ(dir.Entries().size(), 2u);
        }
    }
}
#endif

}  // namespace
}  // namespace tabrel
