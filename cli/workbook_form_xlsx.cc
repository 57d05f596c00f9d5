#include "cli/workbook_form.h"
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/xlsx_to_db.h"

namespace tabrel {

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
                               const XlsxToPdbOptions& options) {
    return ConvertXlsxToPdb(xlsxPath, pdbPath, report, options);
}

ConvStatus DescribeWorkbook(const char* xlsxPath, WorkbookSummary& summary,
                            ConversionReport& report) {
    return SummarizeWorkbook(xlsxPath, summary, report);
}

}  // namespace tabrel
