// Runs the product's CSV reading and the oracle's (csv_reader_oracle.h) on the same bytes and
// tells where they differ: the CSV-to-database conversion (status, every entry of the report,
// the database's bytes or its absence) and the line reader (each line, the line of the file it
// starts on, how reading ends and the line a fault names).
#pragma once

#include <string>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel::oracle {

// Returns an empty text when both agree on bytes read as a CSV file with separators, else
// what differs. Files are written in folder (which must exist) and removed again.
std::string CompareCsvReading(std::string_view bytes, const Separators& separators,
                              const std::string& folder);

}  // namespace tabrel::oracle
