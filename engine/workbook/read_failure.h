// The failure that the workbook readers throw while reading, which ReadWorkbook turns into
// its WorkbookProblem. Internal to the workbook library.
#pragma once

#include <string>

#include "engine/status.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// A failure while reading: what the caller's WorkbookProblem receives.
struct ReadFailure {
    WorkbookProblem problem;
};

// Throws the failure.
[[noreturn]] void Fail(std::string reason, ConvStatus status = kStatusWorkbookRefused, int row = 0,
                       int column = 0);

}  // namespace tabrel::workbook_parts
