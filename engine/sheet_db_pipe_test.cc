// A database read from a pipe (a FIFO, a process substitution, /dev/stdin) gives what the
// same bytes give as a regular file: the same CSV, or the same status at the same record. The
// reader learns a pipe's length only at its end, so the cases that matter are the cuts and the
// additions around the last record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_db_info.h"
#include "tests/fifo.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FifoFeeder;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const Separators kSeparators{',', '.'};

struct Outcome {
    ConvStatus status = kStatusOk;
    std::string csv;
    SheetDbInfo info;
    ConvStatus infoStatus = kStatusOk;
};

// Converts and inspects the database at path; a FIFO is fed bytes afresh for each reading.
Outcome Read(TempDir& dir, const std::string& bytes, bool fromPipe) {
    static int serial = 0;
    Outcome outcome;
    const std::string csv = dir.File("out-" + std::to_string(++serial) + ".csv");
    auto source = [&](auto use) {
        if (!fromPipe) {
            const std::string path = dir.File("in-" + std::to_string(++serial) + ".pdb");
            WriteFileBytes(path, bytes);
            use(path);
            return;
        }
        FifoFeeder feeder(dir.File("fifo-" + std::to_string(++serial)), bytes);
        use(feeder.path());
    };
    source([&](const std::string& path) {
        outcome.status = ConvertPdbToCsv(path.c_str(), csv.c_str(), kSeparators, nullptr);
    });
    if (outcome.status == kStatusOk) {
        outcome.csv = ReadFileBytes(csv);
    }
    source([&](const std::string& path) {
        outcome.infoStatus = InspectSheetDb(path.c_str(), outcome.info);
    });
    return outcome;
}

void ExpectSame(const Outcome& file, const Outcome& pipe) {
    EXPECT_EQ(pipe.status, file.status);
    EXPECT_EQ(pipe.csv, file.csv);
    EXPECT_EQ(pipe.infoStatus, file.infoStatus);
    EXPECT_EQ(pipe.info.problemRecord, file.info.problemRecord);
    EXPECT_EQ(pipe.info.cells, file.info.cells);
    EXPECT_EQ(pipe.info.fileSize, file.info.fileSize);
}

std::string Database(TempDir& dir, int rows, int columns, size_t textLength) {
    WriteFileBytes(dir.File("sheet.csv"), testing::FilledSheetCsv(rows, columns, textLength));
    EXPECT_EQ(ConvertCsvToPdb(dir.File("sheet.csv").c_str(), dir.File("sheet.pdb").c_str(),
                              kSeparators, nullptr),
              kStatusOk);
    return ReadFileBytes(dir.File("sheet.pdb"));
}

TEST(SheetDbPipeTest, WholeDatabasesReadAsFromAFile) {
    TempDir dir;
    for (auto [rows, columns, length] : {std::tuple{1, 1, size_t{1}}, std::tuple{40, 30, size_t{9}},
                                         std::tuple{3, 3, size_t{250}}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
        const std::string bytes = Database(dir, rows, columns, length);
        Outcome file = Read(dir, bytes, false);
        ASSERT_EQ(file.status, kStatusOk);
        ExpectSame(file, Read(dir, bytes, true));
    }
}

TEST(SheetDbPipeTest, CutsAndAdditionsGiveTheSameStatusAsAFile) {
    TempDir dir;
    const std::string whole = Database(dir, 2, 2, 3);
    // Every cut of a small database, from nothing to all of it, then bytes added after it,
    // a few and as many as a cell text can hold.
    std::vector<std::string> inputs;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        inputs.push_back(whole.substr(0, cut));
    }
    for (size_t extra : {size_t{1}, size_t{7}, size_t{5000}, size_t{200000}}) {
        inputs.push_back(whole + std::string(extra, '\x01'));
    }
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        ExpectSame(Read(dir, bytes, false), Read(dir, bytes, true));
    }
}

}  // namespace
}  // namespace tabrel
