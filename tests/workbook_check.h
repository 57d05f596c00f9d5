// A check of written workbooks (.xlsx) with code of its own, over minizip and expat: the
// worksheets, their states and their cells as a spreadsheet would read them, texts decoded.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tabrel::testing {

struct WorkbookCell {
    int row = 0;       // from 1
    int column = 0;    // from 1
    std::string type;  // the cell's t attribute: "s" for a shared string, "" for none
    std::string text;  // UTF-8, its _xHHHH_ escapes decoded; for "s" the shared string
    bool hasValue = false;
    std::string numberFormat;  // the format code of its cell format ("@", "General", ...)
    bool wraps = false;
};

struct Worksheet {
    std::string name;
    std::string state;                   // "" (visible) or "hidden"
    std::vector<WorkbookCell> cells;     // in the order of the file
    std::map<int, double> columnWidths;  // by column, from 1, where one is set
    std::map<int, double> rowHeights;    // by row, from 1, where one is set

    // The cell at (row, column), or nullptr.
    const WorkbookCell* At(int row, int column) const;
};

// An entry of a zip archive: its name, method (8 deflate) and MS-DOS date and time as the
// directory gives them, and its bytes, whose CRC-32 and size were checked.
struct ArchiveEntry {
    std::string name;
    int method = 0;
    unsigned long dosDate = 0;
    std::string bytes;
};
// The entries of the archive at path, in the directory's order. Throws std::runtime_error when
// it cannot be read or an entry's CRC-32 or size is not that of its bytes.
std::vector<ArchiveEntry> ReadArchive(const std::string& path);

// Reads the workbook at path: its worksheets in the workbook's order. Throws
// std::runtime_error when it cannot be read.
std::vector<Worksheet> ReadWorkbook(const std::string& path);

// The Unicode characters of a UTF-8 text; throws std::runtime_error for bad UTF-8.
std::vector<uint32_t> CodePoints(const std::string& utf8);

}  // namespace tabrel::testing
