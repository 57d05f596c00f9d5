// Conversion statuses: the one result of both conversions. 0 is success; 1 to 9 belong to the
// CSV-to-database direction, 10 to 19 to the database-to-CSV direction. Each selects the text
// of kStatusMessages that the dialog shows under "Conversion Error".
#pragma once

#include <cstddef>
#include <iosfwd>

namespace tabrel {

enum class ConvStatus : int {
    kOk = 0,
    // CSV to database.
    kCsvCannotOpen = 1,
    kUnmatchedQuote = 2,
    kTooManyColumns = 3,
    // A CSV file that goes on after kCsvMostLines lines (the form itself never returns it).
    kTooManyRows = 4,
    kCsvOutOfMemory = 5,
    kPdbCannotCreate = 6,
    kLineTooLong = 7,
    // Database to CSV.
    kPdbCannotOpen = 10,
    kCsvCannotCreate = 11,
    kNotTbRl = 12,
    kPdbOutOfMemory = 13,
    kBadRecordList = 14,
    kBadRecord1 = 16,
    kBadRecord2 = 17,
    kBadCellRecord = 18,
    kObsolete = 19,
};

// The names the conversions and their callers use.
inline constexpr ConvStatus kStatusOk = ConvStatus::kOk;
inline constexpr ConvStatus kStatusCsvCannotOpen = ConvStatus::kCsvCannotOpen;
inline constexpr ConvStatus kStatusUnmatchedQuote = ConvStatus::kUnmatchedQuote;
inline constexpr ConvStatus kStatusTooManyColumns = ConvStatus::kTooManyColumns;
inline constexpr ConvStatus kStatusTooManyRows = ConvStatus::kTooManyRows;
inline constexpr ConvStatus kStatusCsvOutOfMemory = ConvStatus::kCsvOutOfMemory;
inline constexpr ConvStatus kStatusPdbCannotCreate = ConvStatus::kPdbCannotCreate;
inline constexpr ConvStatus kStatusLineTooLong = ConvStatus::kLineTooLong;
inline constexpr ConvStatus kStatusPdbCannotOpen = ConvStatus::kPdbCannotOpen;
inline constexpr ConvStatus kStatusCsvCannotCreate = ConvStatus::kCsvCannotCreate;
inline constexpr ConvStatus kStatusNotTbRl = ConvStatus::kNotTbRl;
inline constexpr ConvStatus kStatusPdbOutOfMemory = ConvStatus::kPdbOutOfMemory;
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

// Writes the status's number.
std::ostream& operator<<(std::ostream& out, ConvStatus status);

}  // namespace tabrel
