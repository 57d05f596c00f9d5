// Converts a sheet database into a sheet CSV file.
#pragma once

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/status.h"
#include "platform/batch_commit.h"

namespace tabrel {

struct PdbToCsvOptions {
    // Not explicit: a content alone stands for the options with it, as in
    // ConvertPdbToCsv(pdb, csv, separators, nullptr, CsvContent::kCellsOnly).
    PdbToCsvOptions(CsvContent cells = CsvContent::kWholeSheet) : content(cells) {}
    CsvContent content;
    // How the CSV file is committed: at once, or handed over to a batch.
    CommitPolicy commit = {};
};

// Converts the sheet database at pdbPath into the CSV file csvPath, with the given separators.
// Returns kStatusOk or the status of the failure; on any failure csvPath is left exactly as it
// was. csvPath naming the database itself gives kStatusOutputCannotCreate. Throws FileError for a
// read or write error after a file was opened. A report, when given, receives the cells
// written, and for a file that cannot be opened or created the reason. The CSV file is committed
// as options.commit says.
ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report = nullptr, const PdbToCsvOptions& options = {});

}  // namespace tabrel
