// Converts a sheet database into a workbook (.xlsx), through the sheet content.
#pragma once

#include <string>

#include "engine/conversion_report.h"
#include "engine/status.h"
#include "platform/batch_commit.h"

namespace tabrel {

struct XlsxOptions {
    // How the workbook is committed: at once, or handed over to a batch.
    CommitPolicy commit = {};
};

// Converts the sheet database at pdbPath into the workbook xlsxPath. Returns kStatusOk or the
// status of the failure, those of ConvertPdbToCsv: the database's own statuses, and
// kStatusWorkbookCannotCreate for an output that cannot be created, that names the database itself
// or that would exceed the zip archive's limits (with its reason in report->failureReason), and
// kStatusFromPdbOutOfMemory when memory runs out. On any failure xlsxPath is left exactly as it
// was. Throws FileError for a read or write error after a file was opened. A report, when given,
// receives the cells written and the texts cut.
ConvStatus ConvertPdbToXlsx(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                            const XlsxOptions& options);

}  // namespace tabrel
