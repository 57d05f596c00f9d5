// A build without the workbook libraries: the tool says so before it would convert one.
#include "cli/workbook_form.h"

namespace tabrel {

bool WorkbookFormBuilt() {
    return false;
}

ConvStatus ConvertToWorkbook(const char*, const char*, ConversionReport* report,
                             const std::string&) {
    if (report != nullptr) {
        report->failureReason = "this build converts no workbooks";
    }
    return kStatusCsvCannotCreate;
}

}  // namespace tabrel
