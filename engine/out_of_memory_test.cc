// Allocation failures during a conversion end it with its "Not enough memory" status. This
// program replaces the global allocator so that a test can make large allocations fail, and
// with the GNU C library the C allocator too, which minizip takes its memory from.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#ifdef TABREL_TEST_WORKBOOK
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/read_failure.h"
#include "engine/workbook/workbook_archive.h"
#include "engine/workbook/xlsx_to_db.h"
#include "tests/sheets.h"
#endif
#include "tests/temp_dir.h"

namespace {

// Allocations of at least this many bytes fail while it is not zero.
size_t g_failFrom = 0;
// While it is not zero, the allocations are counted down and the one that brings it to zero
// fails.
uint64_t g_failingAllocation = 0;

void* Allocate(size_t size) {
    if (g_failFrom != 0 && size >= g_failFrom) {
        throw std::bad_alloc();
    }
    if (g_failingAllocation != 0 && --g_failingAllocation == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

// Not under the address sanitizer, which replaces the C allocator itself.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define TABREL_TEST_C_ALLOCATOR
extern "C" void* __libc_malloc(size_t size);
namespace {
// While it is not zero, the C library's allocations (malloc, which the ones above take too)
// are counted down and the one that brings it to zero fails.
uint64_t g_failingMalloc = 0;
}  // namespace
extern "C" void* malloc(size_t size) noexcept {
    if (g_failingMalloc != 0 && --g_failingMalloc == 0) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
// The forms that return nullptr (which zlib's memory comes through) fail the same way.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace tabrel {
namespace {

TEST(OutOfMemoryTest, BothDirectionsReportNotEnoughMemoryAndWriteNothing) {
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), "a,b\r\n");
    ASSERT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str(), Separators{}),
              kStatusOk);
    testing::WriteFileBytes(dir.File("out.pdb"), "old");
    testing::WriteFileBytes(dir.File("out.csv"), "old");

    g_failFrom = 200000;  // the attribute grid of either direction is larger than this
    ConvStatus toPdb =
        ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("out.pdb").c_str(), Separators{});
    ConvStatus toCsv =
        ConvertPdbToCsv(dir.File("in.pdb").c_str(), dir.File("out.csv").c_str(), Separators{});
    g_failFrom = 0;

    EXPECT_EQ(toPdb, kStatusToPdbOutOfMemory);
    EXPECT_EQ(toCsv, kStatusFromPdbOutOfMemory);
    EXPECT_STREQ(StatusMessage(toPdb), "Not enough memory");
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.pdb")), "old");
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.csv")), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.csv", "in.pdb", "out.csv", "out.pdb"}));
}

#ifdef TABREL_TEST_WORKBOOK
// Runs convert with the allocation that counter counts down to zero failing, for the first
// allocation, the second, and so on, until a run gets past its last one, which must give
// kStatusOk and whole. Each run before it gives outOfMemory with target as it was ("old"), or,
// where a step can do without what it asked for, kStatusOk and whole; nothing but entries is
// left in dir. Returns how many runs failed.
template <class Convert>
uint64_t FailEachAllocationInTurn(uint64_t& counter, const testing::TempDir& dir,
                                  const std::vector<std::string>& entries,
                                  const std::string& target, const std::string& whole,
                                  ConvStatus outOfMemory, Convert convert) {
    uint64_t failures = 0;
    for (uint64_t allocation = 1;; ++allocation) {
        SCOPED_TRACE("allocation " + std::to_string(allocation));
        testing::WriteFileBytes(target, "old");
        ConversionReport report;
        counter = allocation;
        const ConvStatus status = convert(report);
        const bool failed = counter == 0;
        counter = 0;
        EXPECT_EQ(dir.Entries(), entries);
        const std::string written = testing::ReadFileBytes(target);
        if (!failed) {
            EXPECT_EQ(status, kStatusOk);
            EXPECT_TRUE(written == whole);
            return failures;
        }
        if (status == kStatusOk) {
            EXPECT_TRUE(written == whole);
        } else {
            ++failures;
            EXPECT_EQ(status, outOfMemory) << report.failureReason;
            EXPECT_EQ(written, "old");
        }
        if (::testing::Test::HasFailure()) {
            return failures;
        }
    }
}

// Every allocation of a conversion to a workbook fails in turn (zlib's too, which take the
// same allocator): each failure is the "Not enough memory" status with the old workbook as it
// was, or, where a step can do without what it asked for, the whole workbook; nothing else is
// left. Past the last allocation the conversion succeeds.
TEST(OutOfMemoryTest, ToWorkbookAtEveryAllocation) {
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(30, 12, 9) + "a\nb\r\n");
    ASSERT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str(), Separators{}),
              kStatusOk);
    const std::string input = dir.File("in.pdb");
    const std::string target = dir.File("out.xlsx");
    ASSERT_EQ(ConvertPdbToXlsx(input.c_str(), target.c_str(), nullptr, {}), kStatusOk);
    const std::string whole = testing::ReadFileBytes(target);
    const uint64_t failures = FailEachAllocationInTurn(
        g_failingAllocation, dir, {"in.csv", "in.pdb", "out.xlsx"}, target, whole,
        kStatusFromPdbOutOfMemory, [&](ConversionReport& report) {
            return ConvertPdbToXlsx(input.c_str(), target.c_str(), &report, {});
        });
    EXPECT_GT(failures, 10u);
}

// Every allocation of a workbook's archive opened and a part read from it fails in turn,
// minizip's own (which come from the C library) among them: each failure is a shortage of
// memory (which a conversion reports as "Not enough memory", so that a batch runs the item
// again alone), or the part as it is where a step does without what it asked for; none makes
// a good workbook "not a workbook".
TEST(OutOfMemoryTest, WorkbookArchiveAtEveryAllocation) {
#ifndef TABREL_TEST_C_ALLOCATOR
    GTEST_SKIP() << "the C allocator is the sanitizer's";
#else
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(20, 8, 5));
    ASSERT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str(), Separators{}),
              kStatusOk);
    ASSERT_EQ(
        ConvertPdbToXlsx(dir.File("in.pdb").c_str(), dir.File("in.xlsx").c_str(), nullptr, {}),
        kStatusOk);
    const std::string bytes = testing::ReadFileBytes(dir.File("in.xlsx"));
    auto read = [&bytes] {
        workbook_parts::Archive archive(bytes, WorkbookLimits{});
        std::string part;
        archive.Read("xl/workbook.xml",
                     [&part](const char* data, size_t n) { part.append(data, n); });
        return part;
    };
    const std::string whole = read();
    ASSERT_NE(whole.find("<workbook"), std::string::npos);
    uint64_t failures = 0;
    for (uint64_t allocation = 1;; ++allocation) {
        SCOPED_TRACE("allocation " + std::to_string(allocation));
        std::string part;
        std::string refused;
        bool short_of_memory = false;
        g_failingMalloc = allocation;
        try {
            part = read();
        } catch (const std::bad_alloc&) {
            short_of_memory = true;
        } catch (const workbook_parts::ReadFailure& failure) {
            refused = failure.problem.reason;
        }
        const bool failed = g_failingMalloc == 0;
        g_failingMalloc = 0;
        if (!failed) {
            EXPECT_EQ(part, whole);
            break;
        }
        // minizip does without the buffer of its search for the 64-bit extension.
        ASSERT_TRUE(short_of_memory || part == whole) << refused;
        failures += short_of_memory ? 1 : 0;
    }
    EXPECT_GT(failures, 3u);
#endif
}

// Every allocation of a conversion from a workbook fails in turn, the C library's (minizip's,
// expat's) and the C++ ones alike: each failure is the "Not enough memory" status with the old
// database as it was, or the whole database where a step does without what it asked for; none
// calls the good workbook malformed or no workbook.
TEST(OutOfMemoryTest, FromWorkbookAtEveryAllocation) {
#ifndef TABREL_TEST_C_ALLOCATOR
    GTEST_SKIP() << "the C allocator is the sanitizer's";
#else
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), testing::FilledSheetCsv(4, 3, 3));
    ASSERT_EQ(ConvertCsvToPdb(dir.File("in.csv").c_str(), dir.File("in.pdb").c_str(), Separators{}),
              kStatusOk);
    const std::string input = dir.File("in.xlsx");
    ASSERT_EQ(ConvertPdbToXlsx(dir.File("in.pdb").c_str(), input.c_str(), nullptr, {}), kStatusOk);
    const std::string target = dir.File("out.pdb");
    ASSERT_EQ(ConvertXlsxToPdb(input.c_str(), target.c_str()), kStatusOk);
    const std::string whole = testing::ReadFileBytes(target);
    const uint64_t failures = FailEachAllocationInTurn(
        g_failingMalloc, dir, {"in.csv", "in.pdb", "in.xlsx", "out.pdb"}, target, whole,
        kStatusToPdbOutOfMemory, [&](ConversionReport& report) {
            return ConvertXlsxToPdb(input.c_str(), target.c_str(), &report);
        });
    EXPECT_GT(failures, 10u);
#endif
}
#endif

}  // namespace
}  // namespace tabrel
