// A build without the workbook libraries: the tool says so before it would convert one.
#include "cli/workbook_form.h"

namespace tabrel {
namespace {

constexpr const char* kNotBuilt = "this build converts no workbooks";

}  // namespace

bool WorkbookFormBuilt() {
    return false;
}

ConvStatus ConvertToWorkbook(const char*, const char*, ConversionReport* report,
                             const CommitPolicy&) {
    if (report != nullptr) {
        report->failureReason = kNotBuilt;
    }
    return kStatusWorkbookCannotCreate;
}

ConvStatus ConvertFromWorkbook(const char*, const char*, ConversionReport* report,
                               const WorkbookReading&) {
    if (report != nullptr) {
        report->failureReason = kNotBuilt;
    }
    return kStatusWorkbookRefused;
}

ConvStatus DescribeWorkbook(const char*, WorkbookContents&, ConversionReport& report) {
    report.failureReason = kNotBuilt;
    return kStatusWorkbookRefused;
}

}  // namespace tabrel
