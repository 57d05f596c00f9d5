// A cell as the workbook readers take it: its text gathered within its cap and turned into the
// database's Windows-1252, a number as a workbook spells it, the cells a worksheet read keeps,
// and the numbers of its attributes. Internal to the workbook library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// Collects the characters of a text up to kMaxRawTextBytes; past that it is too long.
struct RawText {
    std::string bytes;
    bool tooLong = false;
    void Clear() {
        bytes.clear();
        tooLong = false;
    }
    void Add(std::string_view text) {
        if (tooLong) {
            return;
        }
        if (bytes.size() + text.size() > kMaxRawTextBytes) {
            tooLong = true;
            return;
        }
        bytes.append(text);
    }
};

// A text as a cell of the database holds it, or why it cannot be one.
struct CellText {
    std::string text;
    enum class Problem { kNone, kTooLong, kCharacter } problem = Problem::kNone;
    uint32_t character = 0;
};

// Windows-1252 of a workbook text (UTF-8), its _xHHHH_ escapes undone when escaped.
CellText ToCellText(const RawText& raw, bool escaped);

// "U+0041 \"A\"": a character as a message names it.
std::string DescribeCharacter(uint32_t codePoint);

// The text of a cell of the worksheet sheetName, or its failure named at the cell (the status
// and reason WorkbookProblem describes).
std::string TakeCellText(const CellText& text, const std::string& sheetName, int row, int column);

// A number as a workbook spells it ("1234.5", "-1E-3", white space around it), finite; false
// for anything else.
bool ParseNumber(std::string_view text, double& value);

// The rows and columns a worksheet read may fill.
struct SheetLimits {
    int rows;
    int columns;
    // Where given, the bytes kept of the text of a cell: 0 for the cells that are passed over,
    // unread and unkept (the parts of a worksheet that nothing reads, which would otherwise
    // cost memory without a bound); a longer text is cut to it.
    size_t (*keeps)(int row, int column) = nullptr;
};

// The bytes kept of a text that stands for a number: more than any number is spelled with, so
// that a text cut to it is still none and its message shows what it begins with.
inline constexpr size_t kNumberTextKept = 64;

// The cells of the second worksheet that its reader takes (sheet_xlsx.h): the first rows up to
// the last entry of records 1 and 2, the cell lines in their columns (three numbers, a text
// and the pieces of its exact form), as many lines as a sheet has cells.
size_t KeepsExtrasCell(int row, int column);

// A positive number of at most most, in decimal digits alone.
bool ParseIndex(const char* text, uint64_t most, uint64_t& value);

}  // namespace tabrel::workbook_parts
