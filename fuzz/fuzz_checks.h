// What the converter must do with any input, checked for one input at a time: the fuzz targets
// call these for every input they make up, and the ordinary tests call them for the seed
// corpora and for every input that once failed (tests/data/fuzz/).
//
// Each returns an empty text when the input was handled as it must be, else what went wrong.
// Inputs are handed to the conversions as files in a work folder of the process (in /dev/shm
// where there is one, else the temporary folder), removed when the process ends.
#pragma once

#include <string>
#include <string_view>

namespace tabrel::fuzz {

// The bytes as a sheet database converted to CSV, with "," and "." for an input of even length
// and ";" and "," for one of odd length: a status of that direction, no CSV file unless it
// succeeded, and a CSV file that our CSV reader takes back (statuses for lines that came out
// too long and entries beyond column 254 aside). The reference conversion of
// tests/oracle/db_to_csv_oracle.h gives the same status, cell counts and bytes, for the whole
// sheet and for the cells alone. The inspection of the database (info) ends with the same
// status and counts the same cells, as the reference inspection does. A database made from the
// CSV file passes the
// written-database check and survives CSV and back byte for byte.
std::string CheckSheetDbInput(std::string_view bytes);

// The bytes as a CSV file converted to a database, once with "," and "." and once with ";" and
// ",": a status of that direction, no database unless it succeeded, a database that passes the
// written-database check, and one that converts to CSV and back to the same bytes (apart from
// the two things the CSV form does not carry: the sheet record's bytes 20 to 51 and the
// attribute -1), unless a line has grown too long for the reader. The reading side also agrees
// with the reader it replaced (tests/oracle) on status, report, database and lines. With
// --keep-from the database it converts to, it gives that database again; one line further
// down, a database that passes the check.
std::string CheckCsvInput(std::string_view bytes);

#ifdef TABREL_FUZZ_WORKBOOK
// The bytes as a workbook converted to a database: a status of that direction with its reason,
// no database unless it succeeded, a database that passes the written-database check and that
// goes to a workbook and back to the same bytes.
std::string CheckXlsxInput(std::string_view bytes);
#endif

#ifndef _WIN32
// The bytes as a registry file: parsed, or refused; what is parsed is written and read back to
// the same text; a session over the file either refuses every call and never writes it, or
// saves a change into a file that a new session reads.
std::string CheckRegFileInput(std::string_view bytes);
#endif

}  // namespace tabrel::fuzz
