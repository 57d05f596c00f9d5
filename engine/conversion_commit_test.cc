// Both conversions commit their output as the policy in their options says: at once, handed
// over to be renamed with others (the target stays the old file until then), or with the
// folder's sync left to a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "platform/batch_commit.h"
#include "platform/file_faults.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr Separators kCommaDot{',', '.'};
const std::string kCsv = "a,1\r\nb,2\r\n";
const std::string kOld = "old";

using Convert = std::function<ConvStatus(const std::string& in, const std::string& out,
                                         const CommitPolicy& commit)>;

// One conversion whose output is committed through the policy: its input file and output name.
struct Direction {
    const char* name;
    const char* input;
    const char* output;
    Convert convert;
};

std::vector<Direction> Directions() {
    auto toDatabase = [](const std::string& in, const std::string& out,
                         const CommitPolicy& commit) {
        CsvToPdbOptions options;
        options.sheet.commit = commit;
        return ConvertCsvToPdb(in.c_str(), out.c_str(), kCommaDot, nullptr, options);
    };
    auto toCsv = [](CsvContent content) {
        return
            [content](const std::string& in, const std::string& out, const CommitPolicy& commit) {
                PdbToCsvOptions options(content);
                options.commit = commit;
                return ConvertPdbToCsv(in.c_str(), out.c_str(), kCommaDot, nullptr, options);
            };
    };
    return {{"to database", "in.csv", "out.pdb", toDatabase},
            {"to CSV", "in.pdb", "out.csv", toCsv(CsvContent::kWholeSheet)},
            {"to CSV, cells only", "in.pdb", "out.csv", toCsv(CsvContent::kCellsOnly)}};
}

// A folder with the direction's input and an old file at its output.
class Folder {
public:
    explicit Folder(const Direction& d) : m_d(d) {
        WriteFileBytes(m_dir.File("in.csv"), kCsv);
        if (std::string(d.input) == "in.pdb") {
            EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(), In().c_str(), kCommaDot),
                      kStatusOk);
        }
        WriteFileBytes(Out(), kOld);
    }
    std::string In() const { return m_dir.File(m_d.input); }
    std::string Out() const { return m_dir.File(m_d.output); }
    size_t Entries() const { return m_dir.Entries().size(); }

private:
    const Direction& m_d;
    TempDir m_dir;
};

// What the same conversion writes when committed at once.
std::string AtOnce(const Direction& d) {
    Folder folder(d);
    EXPECT_EQ(d.convert(folder.In(), folder.Out(), CommitPolicy{}), kStatusOk);
    return ReadFileBytes(folder.Out());
}

TEST(ConversionCommitTest, HandedOverOutputReplacesTheTargetOnlyWhenCommittedTogether) {
    for (const Direction& d : Directions()) {
        SCOPED_TRACE(d.name);
        const std::string expected = AtOnce(d);
        ASSERT_NE(expected, kOld);
        Folder folder(d);
        const size_t before = folder.Entries();
        PendingReplacements pending;
        ASSERT_EQ(d.convert(folder.In(), folder.Out(), CommitPolicy{&pending, nullptr}), kStatusOk);
        EXPECT_FALSE(pending.empty());
        EXPECT_EQ(ReadFileBytes(folder.Out()), kOld);
        EXPECT_EQ(folder.Entries(), before + 1);  // the temporary file beside it
        PendingReplacements* lists[] = {&pending};
        CommitTogether(lists);
        EXPECT_EQ(pending.failure(), nullptr);
        EXPECT_EQ(ReadFileBytes(folder.Out()), expected);
        EXPECT_EQ(folder.Entries(), before);
    }
}

TEST(ConversionCommitTest, FolderSyncIsLeftToTheBatchWhenTheOptionsNameOne) {
    auto count = [](const std::vector<FileStep>& steps, FileStep step) {
        return std::count(steps.begin(), steps.end(), step);
    };
    for (const Direction& d : Directions()) {
        SCOPED_TRACE(d.name);
        for (bool left : {false, true}) {
            SCOPED_TRACE(left);
            Folder folder(d);
            FileFaultPlan plan;
            std::vector<FileStep> converted;
            {
                ScopedFileFaults faults(plan);
                FolderSyncs syncs;
                ASSERT_EQ(d.convert(folder.In(), folder.Out(),
                                    CommitPolicy{nullptr, left ? &syncs : nullptr}),
                          kStatusOk);
                converted = plan.steps;
            }
            EXPECT_EQ(count(converted, FileStep::kRename), 1);
            EXPECT_EQ(count(converted, FileStep::kSyncFolder), left ? 0 : 1);
            // The batch's syncs do it when they go.
            EXPECT_EQ(count(plan.steps, FileStep::kSyncFolder), 1);
        }
    }
}

}  // namespace
}  // namespace tabrel
