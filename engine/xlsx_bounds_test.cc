// What reading a workbook may cost, whatever the workbook: a file larger than any sheet needs is
// refused before a byte of it is read, and the parts of the second worksheet that nothing
// reads take no memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/sheet_xlsx.h"
#include "engine/xlsx_reader.h"
#include "engine/xlsx_to_db.h"
#include "platform/file_faults.h"
#include "tests/temp_dir.h"
#include "tests/workbook_making.h"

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
    EXPECT_EQ(status, kStatusCsvCannotOpen);
    EXPECT_NE(report.failureReason.find("larger than 1024 MB"), std::string::npos)
        << report.failureReason;
    EXPECT_EQ(plan.reads, 0u);
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.pdb")), "old");
}

// The second worksheet's reader takes its first rows (up to the last entry of records 1 and 2)
// and the columns of its cell lines (A to D, and E to H for an exact form): a cell beyond them
// is never kept, and a long text
// where a number belongs is kept only as far as its message shows it.
TEST(WorkbookBounds, TheSecondWorksheetKeepsOnlyTheCellsItsReaderTakes) {
    std::string data = "<row r=\"1\">" + Inline("B1", std::string(kDataFormat)) +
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
    ASSERT_TRUE(ReadWorkbook(MakeBook({{"Sheet", ""}, {std::string(kDataSheetName), data}}),
                             kDataSheetName, workbook, problem))
        << problem.reason;
    ASSERT_TRUE(workbook.hasData);
    std::string kept;
    for (const WorkbookCell& cell : workbook.data.cells) {
        kept +=
            WorkbookCellName(cell.row, cell.column) + ":" + std::to_string(cell.text.size()) + " ";
    }
    EXPECT_EQ(kept, "B1:19 IV1:10 A9:64 D9:4095 E9:5 A10:64 D10:4095 E10:5 A11:64 D11:4095 E11:5 ");
}

}  // namespace
}  // namespace tabrel
