// The workbook form (.xlsx) as this build of the tool has it. Where the build has the workbook
// libraries, CMake builds the tool's layer twice: tabrel_cli with workbook_form_xlsx.cc, the
// engine's workbook conversions, and tabrel_cli_no_workbook with workbook_form_none.cc, for
// programs that do without the libraries' weight (the page's first module, the dialog).
#pragma once

#include <string>

#include "engine/conversion_report.h"
#include "engine/status.h"
#include "engine/workbook/xlsx_to_db.h"
#include "platform/batch_commit.h"

namespace tabrel {

// Whether this build converts workbooks; the functions below are called only where it does.
bool WorkbookFormBuilt();

// ConvertPdbToXlsx (engine/workbook/db_to_xlsx.h), the workbook committed as commit says.
ConvStatus ConvertToWorkbook(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                             const CommitPolicy& commit);

// ConvertXlsxToPdb (engine/workbook/xlsx_to_db.h).
ConvStatus ConvertFromWorkbook(const char* xlsxPath, const char* pdbPath, ConversionReport* report,
                               const XlsxToPdbOptions& options);

// SummarizeWorkbook (engine/workbook/xlsx_to_db.h).
ConvStatus DescribeWorkbook(const char* xlsxPath, WorkbookSummary& summary,
                            ConversionReport& report);

}  // namespace tabrel
