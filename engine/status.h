// Conversion statuses: the one result of every conversion. 0 is success; 1 to 9 belong to the
// conversions into a database (from a CSV file or a workbook), 10 to 19 to those out of one.
// Each selects the text of kStatusMessages that the dialog shows under "Conversion Error"; the
// numbers, and so those texts, are the CSV form's, and a workbook's failures take them too.
#pragma once

#include <cstddef>
#include <iosfwd>

namespace tabrel {

enum class ConvStatus : int {
    kOk = 0,
    // Into a database.
    kInputCannotOpen = 1,
    kUnmatchedQuote = 2,
    kTooManyColumns = 3,
    // A CSV file that goes on after kCsvMostLines lines (the form itself never returns it).
    kTooManyRows = 4,
    kToPdbOutOfMemory = 5,
    kPdbCannotCreate = 6,
    kLineTooLong = 7,
    // Out of a database.
    kPdbCannotOpen = 10,
    kOutputCannotCreate = 11,
    kNotTbRl = 12,
    kFromPdbOutOfMemory = 13,
    kBadRecordList = 14,
    kBadRecord1 = 16,
    kBadRecord2 = 17,
    kBadCellRecord = 18,
    kObsolete = 19,
};

// The names the conversions and their callers use.
inline constexpr ConvStatus kStatusOk = ConvStatus::kOk;
// The CSV file or workbook to convert into a database cannot be opened or read.
inline constexpr ConvStatus kStatusInputCannotOpen = ConvStatus::kInputCannotOpen;
// A workbook refused: none, damaged, beyond a cap, or holding a text that no cell holds (the
// report's reason names the part and line or the worksheet and cell). The number of
// kStatusInputCannotOpen.
inline constexpr ConvStatus kStatusWorkbookRefused = ConvStatus::kInputCannotOpen;
inline constexpr ConvStatus kStatusUnmatchedQuote = ConvStatus::kUnmatchedQuote;
inline constexpr ConvStatus kStatusTooManyColumns = ConvStatus::kTooManyColumns;
inline constexpr ConvStatus kStatusTooManyRows = ConvStatus::kTooManyRows;
// Memory ran out converting into a database.
inline constexpr ConvStatus kStatusToPdbOutOfMemory = ConvStatus::kToPdbOutOfMemory;
inline constexpr ConvStatus kStatusPdbCannotCreate = ConvStatus::kPdbCannotCreate;
inline constexpr ConvStatus kStatusLineTooLong = ConvStatus::kLineTooLong;
// A workbook's text longer than a cell holds. The number of kStatusLineTooLong.
inline constexpr ConvStatus kStatusCellTextTooLong = ConvStatus::kLineTooLong;
inline constexpr ConvStatus kStatusPdbCannotOpen = ConvStatus::kPdbCannotOpen;
// The CSV file or workbook that a database converts into cannot be created.
inline constexpr ConvStatus kStatusOutputCannotCreate = ConvStatus::kOutputCannotCreate;
// The workbook that a database converts into cannot be created. The number of
// kStatusOutputCannotCreate.
inline constexpr ConvStatus kStatusWorkbookCannotCreate = ConvStatus::kOutputCannotCreate;
inline constexpr ConvStatus kStatusNotTbRl = ConvStatus::kNotTbRl;
// Memory ran out converting out of a database.
inline constexpr ConvStatus kStatusFromPdbOutOfMemory = ConvStatus::kFromPdbOutOfMemory;
inline constexpr ConvStatus kStatusBadRecordList = ConvStatus::kBadRecordList;
inline constexpr ConvStatus kStatusBadRecord1 = ConvStatus::kBadRecord1;
inline constexpr ConvStatus kStatusBadRecord2 = ConvStatus::kBadRecord2;
inline constexpr ConvStatus kStatusBadCellRecord = ConvStatus::kBadCellRecord;
inline constexpr ConvStatus kStatusObsolete = ConvStatus::kObsolete;

// The status's number: the index of its message, and what info and the reports print.
constexpr int StatusNumber(ConvStatus status) {
    return static_cast<int>(status);
}

inline constexpr size_t kStatusCount = 20;

// The message of each status, indexed by the status; empty for the unused codes.
extern const char* const kStatusMessages[kStatusCount];

// Returns the message of status, or an empty text for a number outside 0 to 19.
const char* StatusMessage(ConvStatus status);

// The message of status for a conversion whose other file is a workbook: StatusMessage's, but
// for the failures of that file itself (kStatusInputCannotOpen and kStatusWorkbookRefused,
// kStatusWorkbookCannotCreate), whose words name it ("workbook input file: can not open",
// "workbook output file: can not open") where kStatusMessages's name a CSV file.
const char* WorkbookStatusMessage(ConvStatus status);

// Writes the status's number.
std::ostream& operator<<(std::ostream& out, ConvStatus status);

}  // namespace tabrel
