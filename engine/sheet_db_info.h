// What a sheet database holds, read for display rather than for conversion: the same reader
// and the same checks as the database-to-CSV conversion, without writing anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/cell_order.h"
#include "engine/sheet_db.h"
#include "engine/status.h"

namespace tabrel {

struct SheetDbInfo {
    uint64_t fileSize = 0;
    // From the header: the name up to its first NUL, the 4-byte type and creator as they stand,
    // and the record count.
    std::string name;
    std::string type;
    std::string creator;
    size_t recordCount = 0;
    // The sheet record's format version, when the reader got that far.
    std::optional<uint16_t> version;
    // Set when the sheet record and records 1 and 2 were read.
    bool headRead = false;
    // The sheet record's numbers in the order of CSV line 256 (offsets 10, 2 and 6), and the
    // eight values at offsets 20 to 51 (zero before format version 30).
    std::array<int32_t, 3> sheetNumbers{};
    std::array<int32_t, kSheetExtraValues> extraValues{};
    std::vector<SheetEntry> record1;
    std::vector<SheetEntry> record2;
    // The cell records read, the highest row and column they use, and how many cells carry
    // each attribute value (none before format version 20).
    size_t cells = 0;
    int rows = 0;
    int columns = 0;
    std::map<int32_t, size_t> attributes;
    // Cell records whose cell does not come after the one before (CellOrder).
    CellOrder cellOrder;
    // The first rule the file breaks (kStatusOk when none) and, for records 1 and 2 and the
    // cell records, the index of the record that breaks it.
    ConvStatus problem = kStatusOk;
    std::optional<size_t> problemRecord;
};

// Reads the sheet database at path through SheetDbReader, stopping at the first rule broken.
// Returns kStatusPdbCannotOpen when the file cannot be opened (info is then untouched),
// kStatusFromPdbOutOfMemory when the record table cannot be allocated, and otherwise info.problem.
// Throws FileError for a read error.
ConvStatus InspectSheetDb(const char* path, SheetDbInfo& info);

}  // namespace tabrel
