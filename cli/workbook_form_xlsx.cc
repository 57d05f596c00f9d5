/*
 * Implements the tool's workbook functions on top of the engine's. Each conversion repacks the
 * tool's own structs into the engine's options, makes one engine call and returns its status
 * unchanged, with the report passed straight through.
 */
#include "cli/workbook_form.h"
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/xlsx_reader.h"
#include "engine/workbook/xlsx_to_db.h"

namespace tabrel {

// A copy of an input stops one byte past the tool's cap, so a cap below the reader's would cut off
// workbooks that the reader accepts.
static_assert(kWorkbookFileMostBytes == kMaxWorkbookFileBytes);

bool WorkbookFormBuilt() {
    return true;
}

ConvStatus ConvertToWorkbook(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                             const CommitPolicy& commit) {
    XlsxOptions options;
    options.commit = commit;
    return ConvertPdbToXlsx(pdbPath, xlsxPath, report, options);
}

ConvStatus ConvertFromWorkbook(const char* xlsxPath, const char* pdbPath, ConversionReport* report,
                               const WorkbookReading& reading) {
    XlsxToPdbOptions options;
    options.sheet = reading.options;
    options.fallbackName = reading.fallbackName;
    return ConvertXlsxToPdb(xlsxPath, pdbPath, report, options);
}

ConvStatus DescribeWorkbook(const char* xlsxPath, WorkbookContents& contents,
                            ConversionReport& report) {
    WorkbookSummary summary;
    const ConvStatus status = SummarizeWorkbook(xlsxPath, summary, report);
    // Copied whatever the status is, so after a failure contents holds what the summary held then.
    contents.worksheets = std::move(summary.worksheets);
    contents.sheet = summary.sheet;
    contents.extras = summary.extras;
    contents.extrasRead = summary.extrasRead;
    contents.databaseName = std::move(summary.databaseName);
    contents.writtenCells = summary.writtenCells;
    contents.cells = summary.cells;
    contents.rows = summary.rows;
    contents.columns = summary.columns;
    return status;
}

}  // namespace tabrel
