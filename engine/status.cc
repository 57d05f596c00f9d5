/*
 * Gives each conversion status its message and prints it as a number. StatusMessage looks the text
 * up by the status's number, and WorkbookStatusMessage replaces two of the texts and leaves the
 * others to it.
 */
#include "engine/status.h"

#include <ostream>

namespace tabrel {

const char* const kStatusMessages[kStatusCount] = {
    "",
    "CSV input file: can not open",
    "CSV input file: unmatched quotation mark",
    "CSV input file: Too many columns",
    "CSV input file: Too many rows",
    "Not enough memory",
    "PDB output file: can not open",
    "CSV input file: line too long",
    "",
    "",
    "PDB input file: can not open",
    "CSV output file: can not open",
    "PDB input file: not a TbRl file",
    "Not enough memory",
    "PDB input file: currupted rec1",
    "PDB input file: currupted rec2",
    "PDB input file: currupted rec3",
    "PDB input file: currupted rec4",
    "PDB input file: currupted rec5",
    "PDB input file: obsolete",
};

const char* StatusMessage(ConvStatus status) {
    const int number = StatusNumber(status);
    if (number < 0 || static_cast<size_t>(number) >= kStatusCount) {
        return "";
    }
    return kStatusMessages[number];
}

const char* WorkbookStatusMessage(ConvStatus status) {
    switch (status) {
        // This case also takes kStatusInputCannotOpen, which has the same value, 1; a separate
        // case for it would not compile. The next one likewise covers kStatusOutputCannotCreate,
        // 11.
        case kStatusWorkbookRefused:
            return "workbook input file: can not open";
        case kStatusWorkbookCannotCreate:
            return "workbook output file: can not open";
        default:
            return StatusMessage(status);
    }
}

std::ostream& operator<<(std::ostream& out, ConvStatus status) {
    return out << StatusNumber(status);
}

}  // namespace tabrel
