// Converts a sheet CSV file into a sheet database.
#pragma once

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_to_db.h"
#include "engine/status.h"

namespace tabrel {

// What a conversion of a CSV file to a database takes besides the files and the separators.
struct CsvToPdbOptions {
    // The last step's: with keep, the cells come from the CSV file and everything else from
    // keep; the lines below the cells are still read and checked, but carry nothing.
    SheetToPdbOptions sheet;
};

// Converts the CSV file at csvPath into the sheet database pdbPath, with the given separators.
// The whole file is read and checked before anything is written. Returns kStatusOk or the
// status of the failure; on any failure pdbPath is left exactly as it was. pdbPath naming the
// CSV file itself gives kStatusPdbCannotCreate. Throws FileError for a read or write error
// after a file was opened. A report, when given, receives the cells written, where a failure
// lies and what the file holds that is probably not meant (ConversionReport).
ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report = nullptr, const CsvToPdbOptions& options = {});

}  // namespace tabrel
