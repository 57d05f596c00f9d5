// What reading a workbook may cost, whatever the workbook: a file larger than any sheet needs is
// refused before a byte of it is read, a file is read where its archive's directory leads
// rather than held whole (with every read error the file layer's), and the parts of the second
// worksheet that nothing reads take no memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/cell_names.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/xlsx_reader.h"
#include "engine/workbook/xlsx_to_db.h"
#include "platform/file_faults.h"
#include "tests/temp_dir.h"
#include "tests/workbook_making.h"

#ifndef _WIN32
#include "tests/fifo.h"
#endif

namespace tabrel {
namespace {

using testing::Inline;
using testing::MakeBook;
using testing::TempDir;
using testing::WriteFileBytes;

// A file of more than kMaxWorkbookFileBytes (sparse: it takes no room on the disk), which
// begins as a zip archive does.
TEST(WorkbookBounds, AFileLargerThanAnySheetNeedsIsRefusedBeforeItIsRead) {
    TempDir dir;
    const std::string book = dir.File("huge.xlsx");
    WriteFileBytes(book, "PK\x03\x04");
    std::filesystem::resize_file(book, kMaxWorkbookFileBytes + 1);
    WriteFileBytes(dir.File("out.pdb"), "old");
    FileFaultPlan plan;  // no faults: it counts the reads
    ConversionReport report;
    ConvStatus status = kStatusOk;
    {
        ScopedFileFaults faults(plan);
        status = ConvertXlsxToPdb(book.c_str(), dir.File("out.pdb").c_str(), &report);
    }
    EXPECT_EQ(status, kStatusWorkbookRefused);
    EXPECT_NE(report.failureReason.find("larger than 1024 MB"), std::string::npos)
        << report.failureReason;
    EXPECT_EQ(plan.reads, 0u);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.pdb")), "old");
}

// The workbook read in place: a read error at any read of it is the file layer's error naming
// it, and the output stays as it was; read from a FIFO (no size), it is read whole first and
// gives the same database as the file.
TEST(WorkbookBounds, AWorkbookIsReadInPlaceAndEveryReadErrorIsNamed) {
    TempDir dir;
    const std::string book = dir.File("in.xlsx");
    const std::string out = dir.File("out.pdb");
    WriteFileBytes(book, MakeBook({{"Sheet", "<row r=\"1\">" + Inline("A1", "a") + "</row>"}}));
    ASSERT_EQ(ConvertXlsxToPdb(book.c_str(), out.c_str()), kStatusOk);
    const std::string expected = testing::ReadFileBytes(out);
    // The reads of the workbook, counted without a fault; then each fails in turn.
    auto read = [&](FileFaultPlan& plan) {
        InputFile in;
        EXPECT_TRUE(in.Open(book.c_str()));
        Workbook workbook;
        WorkbookProblem problem;
        ScopedFileFaults faults(plan);
        return ReadWorkbook(in, kExtrasSheetName, workbook, problem);
    };
    FileFaultPlan clean;
    ASSERT_TRUE(read(clean));
    ASSERT_GT(clean.reads, 2u);
    for (uint64_t failing = 1; failing <= clean.reads; ++failing) {
        SCOPED_TRACE("read " + std::to_string(failing));
        FileFaultPlan plan;
        plan.failingRead = failing;
        try {
            read(plan);
            ADD_FAILURE() << "no read error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), book);
        }
    }
    // In a conversion, the output stays as it was.
    WriteFileBytes(out, "old");
    FileFaultPlan plan;
    plan.failingRead = clean.reads;
    {
        ScopedFileFaults faults(plan);
        EXPECT_THROW(ConvertXlsxToPdb(book.c_str(), out.c_str()), FileError);
    }
    EXPECT_EQ(testing::ReadFileBytes(out), "old");
#ifndef _WIN32
    testing::FifoFeeder fifo(dir.File("fifo.xlsx"), testing::ReadFileBytes(book));
    std::filesystem::remove(out);
    ASSERT_EQ(ConvertXlsxToPdb(fifo.path().c_str(), out.c_str()), kStatusOk);
    EXPECT_TRUE(testing::ReadFileBytes(out) == expected);
#endif
}

// The second worksheet's reader takes its first rows (up to the last entry of records 1 and 2)
// and the columns of its cell lines (A to D, and E to H for an exact form): a cell beyond them
// is never kept, and a long text
// where a number belongs is kept only as far as its message shows it.
TEST(WorkbookBounds, TheSecondWorksheetKeepsOnlyTheCellsItsReaderTakes) {
    std::string data = "<row r=\"1\">" + Inline("B1", std::string(kExtrasFormat)) +
                       Inline("IV1", "last entry") + Inline("IW1", "beyond") + "</row>";
    const std::string longText(kMaxCellTextLength, 'x');
    for (int row = kFirstCellRow; row < kFirstCellRow + 3; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\">" + Inline("A" + r, longText) + Inline("D" + r, longText) +
                Inline("E" + r, "exact") + Inline("I" + r, "beyond") + Inline("XFD" + r, "beyond") +
                "</row>";
    }
    Workbook workbook;
    WorkbookProblem problem;
    ASSERT_TRUE(ReadWorkbook(MakeBook({{"Sheet", ""}, {std::string(kExtrasSheetName), data}}),
                             kExtrasSheetName, workbook, problem))
        << problem.reason;
    ASSERT_TRUE(workbook.hasExtras);
    std::string kept;
    for (const WorkbookCell& cell : workbook.extras.cells) {
        kept += CellName(cell.row, cell.column) + ":" + std::to_string(cell.text.size()) + " ";
    }
    EXPECT_EQ(kept, "B1:19 IV1:10 A9:64 D9:4095 E9:5 A10:64 D10:4095 E10:5 A11:64 D11:4095 E11:5 ");
}

}  // namespace
}  // namespace tabrel
