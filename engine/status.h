// Conversion statuses: the one result of both conversions. 0 is success; 1 to 9 belong to the
// CSV-to-database direction, 10 to 19 to the database-to-CSV direction. Each selects the text
// of kStatusMessages that the dialog shows under "Conversion Error".
#pragma once

#include <cstddef>

namespace tabrel {

using ConvStatus = int;

inline constexpr ConvStatus kStatusOk = 0;
// CSV to database.
inline constexpr ConvStatus kStatusCsvCannotOpen = 1;
inline constexpr ConvStatus kStatusUnmatchedQuote = 2;
inline constexpr ConvStatus kStatusTooManyColumns = 3;
// A CSV file that goes on after kCsvMostLines lines (the form itself never returns it).
inline constexpr ConvStatus kStatusTooManyRows = 4;
inline constexpr ConvStatus kStatusCsvOutOfMemory = 5;
inline constexpr ConvStatus kStatusPdbCannotCreate = 6;
inline constexpr ConvStatus kStatusLineTooLong = 7;
// Database to CSV.
inline constexpr ConvStatus kStatusPdbCannotOpen = 10;
inline constexpr ConvStatus kStatusCsvCannotCreate = 11;
inline constexpr ConvStatus kStatusNotTbRl = 12;
inline constexpr ConvStatus kStatusPdbOutOfMemory = 13;
inline constexpr ConvStatus kStatusBadRecordList = 14;
inline constexpr ConvStatus kStatusBadRecord1 = 16;
inline constexpr ConvStatus kStatusBadRecord2 = 17;
inline constexpr ConvStatus kStatusBadCellRecord = 18;
inline constexpr ConvStatus kStatusObsolete = 19;

inline constexpr size_t kStatusCount = 20;

// The message of each status, indexed by the status; empty for the unused codes.
extern const char* const kStatusMessages[kStatusCount];

// Returns the message of status, or an empty text for a number outside 0 to 19.
const char* StatusMessage(ConvStatus status);

}  // namespace tabrel
