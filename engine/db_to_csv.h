// Converts a sheet database into a sheet CSV file.
#pragma once

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/status.h"

namespace tabrel {

// Converts the sheet database at pdbPath into the CSV file csvPath, with the given separators.
// Returns kStatusOk or the status of the failure; on any failure csvPath is left exactly as it
// was. csvPath naming the database itself gives kStatusCsvCannotCreate. Throws FileError for a
// read or write error after a file was opened. A report, when given, receives the cells
// written, and for a file that cannot be opened or created the reason.
ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report = nullptr,
                           CsvContent content = CsvContent::kWholeSheet);

}  // namespace tabrel
