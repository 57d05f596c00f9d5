// The dialog program's words for what stops a transfer: after the conversion's status text,
// which stays as it is, a sentence that says what to do, as a user of the dialog does it (the
// buttons and fields of the dialog, the Palm user's folders, the regional settings of the
// Control Panel), never an option of the command line.
#pragma once

#include <string>

#include <vector>

#include "engine/conversion_report.h"
#include "engine/findings.h"
#include "engine/status.h"

namespace tabrel {
class FileError;
}

namespace tabrel::ui {

// What a failure's advice depends on besides its status.
struct TransferSides {
    bool csvToPdb = true;  // the direction
    std::string input;     // as the user gave them
    std::string output;
    std::string installFolder;  // the Palm user's Install folder; empty when not known
};

// The sentence that says what to do after a failed conversion's status (an empty text for a
// status that needs none). It looks at the files named: whether a source exists, whether the
// target's folder does, what a file that is no sheet database is instead.
std::string StatusFix(ConvStatus status, const ConversionReport& report,
                      const TransferSides& sides);

// The message for a failed conversion: its status text with the place and the reason
// (ConversionFailure, the tool's), and after a blank line the sentence of StatusFix.
std::string TransferFailure(ConvStatus status, const ConversionReport& report,
                            const TransferSides& sides);

// The message for a read or write error of the file layer ("path: reason"), with what to do
// for a full disk.
std::string FileErrorMessage(const FileError& error);

// The dialog's lines for the warnings and notes among the findings of a conversion, in their
// order, each a line of the warnings box ("line 12: ..." where it lies on a CSV file's line):
// the fixes as a dialog user makes them (the spreadsheet, Direction, a workbook's name, the
// handheld), never an option of the command line. earlier: what they call the earlier sheet
// that a workbook holds. Failures give no line (the conversion's message words them).
std::vector<std::string> FindingLines(const std::vector<Finding>& findings,
                                      ConversionKind conversion, const std::string& earlier);

// The refusal of a source given as CSV file that is a sheet database: press Direction.
std::string DatabaseAsCsvSource(const std::string& input);

}  // namespace tabrel::ui
