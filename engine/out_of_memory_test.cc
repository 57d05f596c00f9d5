// Allocation failures during a conversion end it with its "Not enough memory" status. This
// program replaces the global allocator so that a test can make large allocations fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "tests/temp_dir.h"

namespace {

// Allocations of at least this many bytes fail while it is not zero.
size_t g_failFrom = 0;

void* Allocate(size_t size) {
    if (g_failFrom != 0 && size >= g_failFrom) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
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

    EXPECT_EQ(toPdb, kStatusCsvOutOfMemory);
    EXPECT_EQ(toCsv, kStatusPdbOutOfMemory);
    EXPECT_STREQ(StatusMessage(toPdb), "Not enough memory");
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.pdb")), "old");
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.csv")), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.csv", "in.pdb", "out.csv", "out.pdb"}));
}

}  // namespace
}  // namespace tabrel
