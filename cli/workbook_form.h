// The workbook form (.xlsx) as this build of the tool has it. Where the build has the workbook
// libraries, CMake builds the tool's layer twice: tabrel_cli with workbook_form_xlsx.cc, the
// engine's workbook conversions, and tabrel_cli_no_workbook with workbook_form_none.cc, for
// programs that do without the libraries' weight (the page's first module, the dialog). This
// header is the tool's whole view of the workbook layer: the rest of cli/ includes none of its
// headers, and what it needs of them is told here in the tool's own terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_to_db.h"
#include "engine/status.h"
#include "platform/batch_commit.h"

namespace tabrel {

// The most bytes a workbook file holds that to-pdb reads (the reader's own cap, which
// workbook_form_xlsx.cc checks against this one), so that a copy of an input that starts as a
// workbook stops one byte past it.
inline constexpr uint64_t kWorkbookFileMostBytes = uint64_t{1} << 30;

// Whether this build converts workbooks; the functions below are called only where it does.
bool WorkbookFormBuilt();

// ConvertPdbToXlsx, the workbook committed as commit says.
ConvStatus ConvertToWorkbook(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                             const CommitPolicy& commit);

// What the tool asks of the reading of a workbook into a database: the last step's options,
// which the CSV direction takes too (keep, databaseName, restoreSpellings, commit), and the
// database name where neither they nor the workbook's second worksheet give one.
struct WorkbookReading {
    SheetToPdbOptions options;
    std::optional<std::string> fallbackName;
};

// ConvertXlsxToPdb.
ConvStatus ConvertFromWorkbook(const char* xlsxPath, const char* pdbPath, ConversionReport* report,
                               const WorkbookReading& reading);

// What a workbook holds, as to-pdb would read it.
struct WorkbookContents {
    std::vector<std::string> worksheets;  // their names (UTF-8), in the workbook's order
    // The sheet and the second worksheet among them (worksheets.size(): none or not told).
    size_t sheet = 0;
    size_t extras = 0;
    // From the second worksheet, when it could be read (extrasRead): the name of the database
    // the workbook was written from (Windows-1252) and the cells it lists.
    bool extrasRead = false;
    std::string databaseName;
    size_t writtenCells = 0;
    // The sheet's cells, and the highest row and column that hold one.
    size_t cells = 0;
    int rows = 0;
    int columns = 0;
};

// SummarizeWorkbook: reads the workbook at xlsxPath as to-pdb reads it, converting nothing.
ConvStatus DescribeWorkbook(const char* xlsxPath, WorkbookContents& contents,
                            ConversionReport& report);

}  // namespace tabrel
