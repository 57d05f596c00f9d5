#include "engine/workbook/zip_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/temp_dir.h"
#include "tests/workbook_check.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

struct Entry {
    std::string name;
    std::string bytes;
};

// Writes the entries as an archive at path, each entry's bytes given in pieces of `piece`.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries, size_t piece) {
    ReplacementFile out;
    ASSERT_TRUE(out.Create(path.c_str())) << out.createFailure();
    ZipWriter zip(out, 6);
    for (const Entry& entry : entries) {
        zip.Begin(entry.name);
        for (size_t at = 0; at < entry.bytes.size(); at += piece) {
            zip.Write(std::string_view(entry.bytes).substr(at, piece));
        }
    }
    zip.Finish();
    out.Commit();
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Every entry comes back through minizip's unzip as it went in, its CRC-32 and sizes checked,
// deflated, dated 1980-01-01: an empty one, one that deflates to more than the writer's buffer
// (random bytes), one of many pieces that deflates to little, and a name with folders.
TEST(ZipWriter, EntriesComeBackExactlyWithTheirChecks) {
    std::string xml;
    for (int i = 0; i < 20000; ++i) {
        xml += "<c r=\"A" + std::to_string(i) + "\" s=\"1\" t=\"s\"><v>" + std::to_string(i % 97) +
               "</v></c>";
    }
    const std::vector<Entry> entries = {{"[Content_Types].xml", "<Types/>"},
                                        {"empty", ""},
                                        {"xl/worksheets/sheet1.xml", xml},
                                        {"random.bin", RandomBytes(300 * 1024, 7)}};
    TempDir dir;
    for (size_t piece : {size_t{1} << 20, size_t{1000}}) {
        SCOPED_TRACE(piece);
        WriteArchive(dir.File("a.zip"), entries, piece);
        const std::vector<testing::ArchiveEntry> back = testing::ReadArchive(dir.File("a.zip"));
        ASSERT_EQ(back.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(back[i].name, entries[i].name);
            EXPECT_TRUE(back[i].bytes == entries[i].bytes) << entries[i].name;
            EXPECT_EQ(back[i].method, kZipMethodDeflate);
            EXPECT_EQ(back[i].dosDate,
                      (static_cast<unsigned long>(kZipFixedDate) << 16) | kZipFixedTime);
        }
    }
    // The same entries make the same bytes, however they were given.
    WriteArchive(dir.File("b.zip"), entries, 333);
    EXPECT_TRUE(ReadFileBytes(dir.File("a.zip")) == ReadFileBytes(dir.File("b.zip")));
}

}  // namespace
}  // namespace tabrel
