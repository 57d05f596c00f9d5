/*
 * Packs reason, status and place into one WorkbookProblem and throws it as ReadFailure.
 */
#include "engine/workbook/read_failure.h"

#include <utility>

namespace tabrel::workbook_parts {

void Fail(std::string reason, ConvStatus status, int row, int column) {
    throw ReadFailure{WorkbookProblem{status, std::move(reason), row, column}};
}

}  // namespace tabrel::workbook_parts
