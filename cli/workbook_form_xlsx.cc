#include "cli/workbook_form.h"
#include "engine/db_to_xlsx.h"

namespace tabrel {

bool WorkbookFormBuilt() {
    return true;
}

ConvStatus ConvertToWorkbook(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                             const std::string& scratchDir) {
    XlsxOptions options;
    options.scratchDir = scratchDir;
    return ConvertPdbToXlsx(pdbPath, xlsxPath, report, options);
}

}  // namespace tabrel
