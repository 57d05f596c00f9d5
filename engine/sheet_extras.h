// What a sheet database holds besides its cell texts: the cell attributes, the sheet record's
// numbers and records 1 and 2. Read from the database that a CSV file was made from, it lets
// the CSV file's cells go back into a sheet without losing the rest, when the CSV file no
// longer carries it (a spreadsheet saved values instead of the coded numbers, or the file holds
// the cells only).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_db.h"
#include "engine/status.h"

namespace tabrel {

struct SheetExtras {
    // The sheet record in the written layout; its version, cell count and constants are the
    // writer's own when it is written.
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    // Records 1 and 2 in the written layout (5-byte record-2 entries).
    std::vector<uint8_t> record1Body;
    std::vector<uint8_t> record2Body;
    AttributeGrid attributes{kDefaultCellAttribute};
    // The cells, by row and then column; of several records for one cell the last one counts.
    struct Cell {
        int row = 0;
        int column = 0;
        std::string text;
    };
    std::vector<Cell> cells;
    // Those of them whose text is a formula (begins with "=").
    using Formula = Cell;
    std::vector<Formula> formulas;
};

// Reads the extras of the sheet database at pdbPath. Returns kStatusOk, or the status of the
// database-to-CSV direction that the database gives (10 for one that cannot be opened, with
// the system's reason in report->failureReason when a report is given). Throws FileError for
// a read error after the file was opened.
ConvStatus ReadSheetExtras(const char* pdbPath, SheetExtras& extras,
                           ConversionReport* report = nullptr);

}  // namespace tabrel
