// Reads a workbook (.xlsx) as desktop spreadsheets save it: the archive with minizip's unzip
// over the bytes in memory (nothing is extracted to disk), each part streamed into expat.
//
// Parts read, each found through the one before it:
//   xl/workbook.xml             the worksheets in their order (name, state, relationship id)
//   xl/_rels/workbook.xml.rels  the part of each relationship id (a path relative to xl/, or a
//                               name from the archive's root beginning with "/"; a ".." step, a
//                               "\", an external target or another root refused)
//   xl/sharedStrings.xml        the shared texts, plain or in rich-text runs (phonetic runs left
//                               out), their _xHHHH_ escapes undone (optional)
//   xl/styles.xml               the number format of each cell format, to tell the numbers shown
//                               as dates, times, percentages, amounts or in scientific notation
//                               (optional)
//   the worksheets              rows and cells: shared and inline texts, numbers, booleans,
//                               error values, formulas with or without a value; cell references
//                               or none (then the cell after the one before, or the next row)
//
// Every input is hostile: each cap below is checked while the bytes come, whatever the archive
// or the XML claims, and each breach is an error that names the part (and its line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cell_names.h"
#include "engine/sheet_csv.h"
#include "engine/status.h"
#include "platform/file.h"

namespace tabrel {

// The caps. A full sheet (254 x 254 cells of 4095 characters) passes all of them: its largest
// part, the shared texts or a worksheet holding them inline, is under kMaxPartBytes even when
// every character is written as a 7-byte escape (_x0001_), with room for each cell's markup.
inline constexpr uint64_t kMaxWorkbookFileBytes = uint64_t{1} << 30;  // the .xlsx file
inline constexpr size_t kMaxArchiveEntries = 4096;                    // parts in the archive
inline constexpr uint64_t kSheetCellsMost = uint64_t{kSheetRows} * kSheetColumns;
inline constexpr uint64_t kMostBytesPerCharacter = 7;  // "_x0001_"
inline constexpr uint64_t kCellMarkupAllowance = 256;  // <c r=".." s=".." t="s"><v>..</v></c>
// Bytes inflated from one part, and from all parts read together.
inline constexpr uint64_t kMaxPartBytes =
    kSheetCellsMost * (kMaxCellTextLength * kMostBytesPerCharacter + kCellMarkupAllowance);
inline constexpr uint64_t kMaxInflatedBytes = 2 * kMaxPartBytes + (uint64_t{1} << 28);
// The shared-text table: entries (the sheet's texts and the second worksheet's, which differ
// from them), and the bytes kept of them (each kept to kMaxCellTextLength + 1 bytes at most).
inline constexpr size_t kMaxSharedStrings = 4 * 65536;
inline constexpr uint64_t kMaxSharedStringBytes =
    kSheetCellsMost * kMaxCellTextLength + (uint64_t{1} << 26);
// The bytes of one text as the XML gives it, before its escapes are undone: past this it is
// longer than a cell holds whatever it holds.
inline constexpr size_t kMaxRawTextBytes = (kMaxCellTextLength + 1) * kMostBytesPerCharacter;
// Elements open at once, the memory the XML parser may hold (a start tag's attributes are held
// whole), and the cell formats and number formats of the styles.
inline constexpr int kMaxXmlDepth = 32;
inline constexpr size_t kMaxXmlParserMemory = size_t{64} << 20;
inline constexpr size_t kMaxCellFormats = 65536;
// The worksheets of a workbook.
inline constexpr size_t kMaxWorksheets = 1024;
// The rows and columns of any worksheet read: a spreadsheet's own limits, kWorkbookMostRows and
// kWorkbookMostColumns (cell_names.h).

// The caps that depend on the input's size, as one set: the defaults above, smaller in tests.
struct WorkbookLimits {
    uint64_t partBytes = kMaxPartBytes;
    uint64_t inflatedBytes = kMaxInflatedBytes;
    size_t sharedStrings = kMaxSharedStrings;
    uint64_t sharedStringBytes = kMaxSharedStringBytes;
};

// What a cell becomes, besides a text or a formula, that a conversion tells the user of.
enum class WorkbookValueKind {
    kNumber,        // a number shown as a number: no note
    kDate,          // a number shown as a date (or a date with a time)
    kTime,          // a number shown as a time
    kPercentage,    // a number shown as a percentage
    kCurrency,      // a number shown as an amount of money
    kScientific,    // a number shown in scientific notation (1.5E+03)
    kNegativeZero,  // the number -0, which is written as "0"
    kBoolean,       // TRUE or FALSE
    kError,         // an error value without a formula (#DIV/0!, #N/A, ...)
    kDateText,      // a date cell (type "d"): its ISO 8601 text
};

// One cell that holds something, in the order of the worksheet.
struct WorkbookCell {
    int row = 0;     // from 1
    int column = 0;  // from 1
    // Windows-1252: a text as it is, a formula as "=" and its text, a number as the shortest
    // decimal that reads as the same number, a boolean as TRUE or FALSE, an error value as its
    // text.
    std::string text;
    bool isValue = false;  // not a text nor a formula: kind says what it was
    WorkbookValueKind kind = WorkbookValueKind::kNumber;
};

// Why a workbook could not be read: the status (kStatusWorkbookRefused for a workbook that is
// not one or breaks a cap, kStatusTooManyRows or kStatusTooManyColumns for a cell of the sheet
// beyond row 254 or column IT, kStatusCellTextTooLong for a text over kMaxCellTextLength
// characters; kStatusWorkbookRefused too for a character that Windows-1252 lacks), the whole
// reason in words naming the part and line or the worksheet and cell, and that cell (0 where
// none is meant).
struct WorkbookProblem {
    ConvStatus status = kStatusOk;
    std::string reason;
    int row = 0;
    int column = 0;
};

struct WorkbookWorksheet {
    std::string name;  // UTF-8
    std::vector<WorkbookCell> cells;
    // Read as a worksheet that may be the sheet (SheetChooser): its first cell that no sheet
    // can hold, which is then left out (status kStatusOk: none).
    WorkbookProblem problem;
    // With WorkbookReadOptions::keepUnreadableTexts: the cells (by index in cells) whose text
    // holds a character that no database text holds, and that problem.
    std::vector<std::pair<size_t, WorkbookProblem>> unreadable;
};

struct Workbook {
    // How many worksheets the workbook lists, and their names (UTF-8) in its order.
    std::vector<std::string> worksheetNames;
    // Whether each is hidden, in the same order.
    std::vector<bool> worksheetHidden;
    // The sheet: the first worksheet other than extrasSheetName, or the one the chooser took;
    // its cells are limited to the sheet's rows and columns. sheetIndex: its place among
    // worksheetNames.
    WorkbookWorksheet sheet;
    size_t sheetIndex = 0;
    // The worksheet named extrasSheetName, when there is one: what the database holds besides
    // its texts (SheetExtras), as sheet_xlsx.h lays it out.
    bool hasExtras = false;
    WorkbookWorksheet extras;
};

// Picks the sheet among the worksheets other than the extras worksheet (two or more), by what the
// extras worksheet records. The reader holds the texts of one of them at most: it reads each once
// in the workbook's order, handing over its cells one at a time (Count), and keeps the texts of
// only the one Likely names; when Choose takes another, that one is read again.
class SheetChooser {
public:
    virtual ~SheetChooser() = default;
    // Before any Count: the extras worksheet, which outlives the choice.
    virtual void Begin(const WorkbookWorksheet& extras) = 0;
    // Among the names (UTF-8) of the worksheets that may be the sheet, in their order: the
    // place of the one most likely the sheet, whose texts the reader keeps as it reads it.
    virtual size_t Likely(const std::vector<std::string>& names) const = 0;
    // A cell of the worksheet at place candidate as the sheet would hold it; the cells of one
    // worksheet come together, the worksheets in any order.
    virtual void Count(size_t candidate, const WorkbookCell& cell) = 0;
    // After the cells of all of them: the place of the sheet, or false with problem filled in.
    virtual bool Choose(const std::vector<std::string>& names, size_t& chosen,
                        WorkbookProblem& problem) = 0;
};

struct WorkbookReadOptions {
    // Picks the sheet (ReadWorkbook); not owned.
    SheetChooser* choose = nullptr;
    // A text that holds a character that no database text holds (one that Windows-1252 lacks,
    // NUL) is kept as the workbook holds it, escapes and all, and noted in its worksheet's
    // unreadable, rather than refused.
    bool keepUnreadableTexts = false;
};

// Reads the workbook in bytes. extrasSheetName: the name of the worksheet to take besides the
// sheet (UTF-8). Without options.choose, or without an extras worksheet, or with a single
// worksheet besides it, the sheet is the first worksheet other than the extras worksheet; else
// options.choose picks it. Returns true, or false with problem filled in (a problem of the
// sheet's cells too). Throws std::bad_alloc.
bool ReadWorkbook(std::string_view bytes, std::string_view extrasSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits = {},
                  const WorkbookReadOptions& options = {});
// The same of the workbook open in `in`, a file of known size, read where the archive's
// directory leads rather than held whole. Throws FileError for a read error too.
bool ReadWorkbook(InputFile& in, std::string_view extrasSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits = {},
                  const WorkbookReadOptions& options = {});

// The shortest decimal that reads back as value: digits as JavaScript spells a number ("0.1",
// "100000", "1e+21", "1.5e-7"; -0 as "0").
std::string ShortestDecimal(double value);

}  // namespace tabrel
