/*
 * Turns a workbook into a sheet database. The first worksheet gives the cell texts; the cell
 * attributes, the sheet record and records 1 and 2 come from options.keep if given, else from the
 * second worksheet if there is one, else from defaults. Control runs from reading the whole file
 * into memory, through parsing it into worksheets and reading the second one, to comparing the
 * cells with the earlier ones and writing the database. A fault in the second worksheet travels as
 * a DataFailure up to ConvertXlsxToPdb, which turns it into a reason in the report and a status.
 */
#include "engine/xlsx_to_db.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/sheet_db.h"
#include "engine/sheet_extras.h"
#include "engine/sheet_xlsx.h"
#include "engine/xlsx_reader.h"
#include "platform/file.h"

namespace tabrel {
namespace {

// A failure of the second worksheet: what it should hold at a cell.
struct DataFailure {
    // Goes into the report's failureReason as it stands, so it already names the worksheet and the
    // cell.
    std::string reason;
};

// Does not return, so callers may use the value they tested right after the call. The handler
// stands around ReadDataWorksheet in ConvertXlsxToPdb: call this only from code that runs below
// it.
[[noreturn]] void FailData(int row, int column, const std::string& what) {
    throw DataFailure{std::string(kDataSheetName) + "!" + WorkbookCellName(row, column) + ": " +
                      what +
                      " (this worksheet holds what the database holds besides its texts, "
                      "as the converter wrote it: leave it as it is)"};
}

// Reads the whole input into bytes, up to kMaxWorkbookFileBytes. False when it is longer: for a
// file whose size the system gives, before a byte is read.
bool ReadWhole(InputFile& in, std::string& bytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    // A known size over the limit is refused here; the loop below keeps its own check, which also
    // covers an input of unknown size.
    if (in.SizeKnown()) {
        if (in.Size() > kMaxWorkbookFileBytes) {
            return false;
        }
        bytes.reserve(static_cast<size_t>(in.Size()));
    }
    for (;;) {
        const size_t at = bytes.size();
        // Checked before each read, so bytes never grows past the limit by more than one chunk.
        if (at > kMaxWorkbookFileBytes) {
            return false;
        }
        bytes.resize(at + kChunk);
        const size_t n = in.Read(bytes.data() + at, kChunk);
        // Cuts off the part of the chunk that the read did not fill. A short read is no end of the
        // file; only a read of 0 bytes ends the loop.
        bytes.resize(at + n);
        if (n == 0) {
            return bytes.size() <= kMaxWorkbookFileBytes;
        }
    }
}

// The cells of the second worksheet by place: its first rows by column, its cell lines by the
// four columns they use.
class DataCells {
public:
    static constexpr int kHeadColumns = kFirstValueColumn + static_cast<int>(kMaxEntries);

    // Keeps pointers into data.cells: data must outlive this object and its cell vector must not
    // grow or be reordered meanwhile. Cells right of the columns in use are passed over, and of
    // two cells at one place the later one counts.
    explicit DataCells(WorkbookWorksheet& data) {
        for (WorkbookCell& cell : data.cells) {
            if (cell.row < kFirstCellRow) {
                if (cell.column <= kHeadColumns) {
                    m_head[static_cast<size_t>(cell.row)][static_cast<size_t>(cell.column)] = &cell;
                }
            } else if (cell.column <= kCellTextColumn) {
                const auto line = static_cast<size_t>(cell.row - kFirstCellRow);
                // Grows to the highest line seen, whatever order the cells come in. If the only
                // cell stands at kFirstCellRow + 4, there are 5 lines and the first 4 hold null
                // pointers, which ReadDataNumber then reports as missing numbers.
                if (line >= m_lines.size()) {
                    m_lines.resize(line + 1);
                }
                m_lines[line][static_cast<size_t>(cell.column)] = &cell;
            }
        }
    }
    // Null when the worksheet has no cell there. The row must be below kFirstCellRow and the
    // column at most kHeadColumns; neither is checked.
    const WorkbookCell* Head(int row, int column) const {
        return m_head[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    size_t lines() const { return m_lines.size(); }
    // Gives a cell that can be changed, since ReadDataWorksheet moves the text out of it. The line
    // must be below lines().
    WorkbookCell* Line(size_t line, int column) const {
        return m_lines[line][static_cast<size_t>(column)];
    }

private:
    // Row and column numbers index the arrays directly, hence the one extra column. The braces set
    // every pointer to null, which is how an absent cell is told.
    std::array<std::array<const WorkbookCell*, kHeadColumns + 1>, kFirstCellRow> m_head{};
    std::vector<std::array<WorkbookCell*, kCellTextColumn + 1>> m_lines;
};

// A number as SpellNumber spells it (a typed number reads the same), within low to high.
int32_t ReadDataNumber(const WorkbookCell* cell, int row, int column, int64_t low, int64_t high) {
    // An absent cell is a failure, never a 0; this also catches an entry column that has no value
    // below it.
    if (cell == nullptr) {
        FailData(row, column, "a number is missing here");
    }
    const std::string& text = cell->text;
    const bool negative = !text.empty() && text.front() == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    // One spelling per number: no plus sign, no leading zero, no "-0". "-128" gives the digits
    // "128" and the value -128, while "007" and "-0" are refused. The test for an empty text comes
    // first because front() needs a character, and 10 digits at most keep std::stoll from
    // overflowing.
    const bool spelled = !digits.empty() && digits.size() <= 10 &&
                         digits.find_first_not_of("0123456789") == std::string::npos &&
                         (digits == "0" || digits.front() != '0') && !(negative && digits == "0");
    const int64_t value = spelled ? (negative ? -1 : 1) * std::stoll(digits) : 0;
    if (!spelled || value < low || value > high) {
        // Quotes 40 bytes of the text at most, so that a long one does not swamp the message.
        FailData(row, column,
                 "\"" + text.substr(0, 40) + "\" is not a number from " + std::to_string(low) +
                     " to " + std::to_string(high));
    }
    // Keeps the value only if the caller's bounds lie within int32_t.
    return static_cast<int32_t>(value);
}

// Reads an entry list: the columns on row, the values on the next row, from column B on.
template <class Append>
void ReadEntries(const DataCells& cells, int row, int64_t lowValue, int64_t highValue,
                 Append append) {
    for (int column = kFirstValueColumn; column < DataCells::kHeadColumns + 1; ++column) {
        // The first column without an index ends the list. With indexes in B and C and nothing in
        // D, two entries are read; a value under the empty D is a failure, since its index must
        // have been lost.
        if (cells.Head(row, column) == nullptr) {
            if (cells.Head(row + 1, column) != nullptr) {
                FailData(row, column, "the column of the value below is missing");
            }
            break;
        }
        // The bounds 0 to 255 are what lets append take the index as a uint8_t without loss.
        const int32_t index = ReadDataNumber(cells.Head(row, column), row, column, 0, 255);
        const int32_t value =
            ReadDataNumber(cells.Head(row + 1, column), row + 1, column, lowValue, highValue);
        append(static_cast<uint8_t>(index), value);
    }
}

// The database the second worksheet describes: its name, sheet record, records 1 and 2, and
// its cells with their attributes and texts, which are taken from data (not copied).
void ReadDataWorksheet(WorkbookWorksheet& data, NamedSheet& content) {
    const DataCells cells(data);
    // Tested before anything else is read, because the meaning of all the other rows rests on the
    // format.
    const WorkbookCell* format = cells.Head(kDataTitleRow, kFirstValueColumn);
    if (format == nullptr || format->text != kDataFormat) {
        FailData(kDataTitleRow, kFirstValueColumn,
                 "\"" + std::string(kDataFormat) +
                     "\" is missing here: the worksheet was not written by this converter, or by "
                     "another version of it");
    }
    const WorkbookCell* name = cells.Head(kNameRow, kFirstValueColumn);
    // A missing name cell is no failure: it stands for an empty name.
    content.name = name ? name->text : std::string();
    if (content.name.size() > kMaxNameLength) {
        FailData(kNameRow, kFirstValueColumn,
                 "a database name holds " + std::to_string(kMaxNameLength) + " characters at most");
    }
    SheetExtras& sheet = content.sheet;
    // Fields count from 1 and the first one stands in kFirstValueColumn, hence the - 1: field 3 is
    // two columns right of field 1. Each field must be there, as a missing cell fails in
    // ReadDataNumber.
    for (size_t field = 1; field <= kSheetRecordFields; ++field) {
        const int column = kFirstValueColumn + static_cast<int>(field) - 1;
        StoreLittleEndian32(sheet.sheetBody.data() + SheetLineFieldOffset(field),
                            ReadDataNumber(cells.Head(kSheetRecordRow, column), kSheetRecordRow,
                                           column, INT32_MIN, INT32_MAX));
    }
    // Record 1 takes values from -128 to 127 only, while record 2 below takes the whole int32_t
    // range.
    ReadEntries(cells, kRecord1Row, INT8_MIN, INT8_MAX, [&](uint8_t index, int32_t value) {
        AppendRecord1Entry(sheet.record1Body, index, value);
    });
    ReadEntries(cells, kRecord2Row, INT32_MIN, INT32_MAX, [&](uint8_t index, int32_t value) {
        AppendRecord2Entry(sheet.record2Body, index, value);
    });
    // The place before row 1, so that a first cell from row 1 on passes the order check.
    int lastRow = 0;
    int lastColumn = 0;
    for (size_t line = 0; line < cells.lines(); ++line) {
        // The row in this worksheet, for the messages. It is not cell.row, which is the place in
        // the sheet that the line describes.
        const int row = kFirstCellRow + static_cast<int>(line);
        SheetExtras::Cell cell;
        cell.row = ReadDataNumber(cells.Line(line, kCellRowColumn), row, kCellRowColumn,
                                  kMinCellPosition, kMaxCellPosition);
        cell.column = ReadDataNumber(cells.Line(line, kCellColumnColumn), row, kCellColumnColumn,
                                     kMinCellPosition, kMaxCellPosition);
        const int32_t attribute = ReadDataNumber(cells.Line(line, kCellAttributeColumn), row,
                                                 kCellAttributeColumn, INT32_MIN, INT32_MAX);
        // Places must rise strictly, by row and then by column. After row 2, column 3, the places
        // (2, 4) and (3, 1) pass, while (2, 3) again, (2, 1) and (1, 9) fail.
        if (cell.row < lastRow || (cell.row == lastRow && cell.column <= lastColumn)) {
            FailData(row, kCellRowColumn,
                     "the cell " + WorkbookCellName(cell.row, cell.column) +
                         " comes after the cell " + WorkbookCellName(lastRow, lastColumn) +
                         " (out of the sheet's order, or twice)");
        }
        lastRow = cell.row;
        lastColumn = cell.column;
        WorkbookCell* text = cells.Line(line, kCellTextColumn);
        // A line without a text is still a cell, with an empty text. The move leaves the text in
        // data spent, so a worksheet can be read this way only once.
        cell.text = text ? std::move(text->text) : std::string();
        sheet.attributes.at(cell.row, cell.column) = attribute;
        // A formula is held twice, in formulas and in cells. This copy must be made before the
        // move below empties the cell.
        if (cell.text.starts_with('=')) {
            sheet.formulas.push_back(cell);
        }
        sheet.cells.push_back(std::move(cell));
    }
}

// Row and column 0 are used for a note about the workbook as a whole.
void Note(ConversionReport& report, bool warning, int row, int column, std::string text) {
    report.workbookNotes.Note(WorkbookNote{warning, row, column, std::move(text)});
}

// The notes of the cells of the sheet that held no text nor formula.
void NoteValues(const WorkbookWorksheet& sheet, ConversionReport& report) {
    for (const WorkbookCell& cell : sheet.cells) {
        // Texts, formulas and plain numbers are written as they stand and need no note.
        if (!cell.isValue || cell.kind == WorkbookValueKind::kNumber) {
            continue;
        }
        const std::string at = sheet.name + "!" + WorkbookCellName(cell.row, cell.column) + ": ";
        const std::string written = "\"" + cell.text + "\"";
        switch (cell.kind) {
            // The cell's text is the bare number and not what the spreadsheet showed: a percentage
            // cell with the text 0.5 gets a note that "0.5" is written.
            case WorkbookValueKind::kDate:
            case WorkbookValueKind::kTime:
            case WorkbookValueKind::kPercentage: {
                const char* shown = cell.kind == WorkbookValueKind::kDate   ? "a date"
                                    : cell.kind == WorkbookValueKind::kTime ? "a time"
                                                                            : "a percentage";
                Note(report, false, cell.row, cell.column,
                     at + "a number shown as " + shown + ", which the cell holds as the number " +
                         written + ": " + written +
                         " is written (to keep what it shows, type it as a text)");
                break;
            }
            case WorkbookValueKind::kBoolean:
                Note(report, false, cell.row, cell.column,
                     at + "a truth value: " + written + " is written");
                break;
            case WorkbookValueKind::kError:
                // The only kind noted as a warning, since the text written is that of a failed
                // result.
                Note(report, true, cell.row, cell.column,
                     at + "the error value " + written +
                         ", without a formula: its text is written (a spreadsheet saved a "
                         "result that failed; type what the cell should hold)");
                break;
            case WorkbookValueKind::kDateText:
                Note(report, false, cell.row, cell.column,
                     at + "a date cell: its text " + written + " is written");
                break;
            // Not reached, as plain numbers were skipped at the head of the loop.
            case WorkbookValueKind::kNumber:
                break;
        }
    }
}

// The cell records of the sheet: the worksheet's cells.
SheetDbCellRecords SheetCells(const WorkbookWorksheet& sheet) {
    SheetDbCellRecords cells;
    size_t bytes = 0;
    // Adds up the text lengths first, so that Reserve gets the full count of cells and bytes
    // before the first Add.
    for (const WorkbookCell& cell : sheet.cells) {
        bytes += cell.text.size();
    }
    cells.Reserve(sheet.cells.size(), bytes);
    for (const WorkbookCell& cell : sheet.cells) {
        // The casts keep only the low 8 bits, so rows and columns must already be within 255: a
        // row 256 would turn into 0. The lambda must fill just the number of bytes given before
        // it.
        cells.Add(static_cast<uint8_t>(cell.row), static_cast<uint8_t>(cell.column),
                  cell.text.size(), [&cell](char* destination) {
                      std::copy(cell.text.begin(), cell.text.end(), destination);
                  });
    }
    return cells;
}

}  // namespace

ConvStatus ConvertXlsxToPdb(const char* xlsxPath, const char* pdbPath, ConversionReport* report,
                            const XlsxToPdbOptions& options) {
    ConversionReport ownReport;
    // With no report from the caller the notes go into a local one, so the code below need not
    // test for null.
    ConversionReport& notes = report ? *report : ownReport;
    try {
        std::string bytes;
        FileIdentity inputIdentity;
        {
            InputFile in;
            if (!in.Open(xlsxPath)) {
                notes.failureReason = in.openFailure();
                return kStatusCsvCannotOpen;
            }
            // Taken while the file is open and kept beyond the block, because WriteConvertedSheet
            // needs it beside the output path.
            inputIdentity = in.Identity();
            if (!ReadWhole(in, bytes)) {
                // Shifting by 20 turns bytes into MB: 67108864 would be shown as 64.
                notes.failureReason = "larger than " + std::to_string(kMaxWorkbookFileBytes >> 20) +
                                      " MB, more than a workbook of any sheet";
                return kStatusCsvCannotOpen;
            }
        }
        auto workbook = std::make_unique<Workbook>();
        WorkbookProblem problem;
        if (!ReadWorkbook(bytes, kDataSheetName, *workbook, problem)) {
            notes.failureReason = problem.reason;
            notes.failure =
                CsvPlace{static_cast<uint64_t>(problem.row), static_cast<size_t>(problem.column)};
            return problem.status;
        }
        // The file's bytes are done with; from here on only the parsed workbook is read.
        bytes = std::string();
        const WorkbookWorksheet& sheet = workbook->sheet;

        // One worksheet is expected, or two when the second is ours. Three names with a data
        // worksheet give the note (3 > 2), and so do two names without one (2 > 1).
        if (workbook->worksheetNames.size() > 1 &&
            workbook->worksheetNames.size() > (workbook->hasData ? 2u : 1u)) {
            Note(notes, false, 0, 0,
                 "the workbook holds " + std::to_string(workbook->worksheetNames.size()) +
                     " worksheets: the first, " + sheet.name +
                     ", is the sheet; the others are left out");
        }
        auto described = std::make_unique<NamedSheet>();
        // A sheet to keep goes before the second worksheet, which is then not read at all, so a
        // fault in it cannot fail the conversion.
        const bool fromData = options.keep == nullptr && workbook->hasData;
        if (fromData) {
            try {
                ReadDataWorksheet(workbook->data, *described);
            } catch (const DataFailure& failure) {
                notes.failureReason = failure.reason;
                return kStatusCsvCannotOpen;
            }
        } else if (options.keep == nullptr) {
            Note(notes, false, 0, 0,
                 "the workbook has no worksheet " + std::string(kDataSheetName) +
                     " (it was made elsewhere): the cell attributes, the sheet's numbers and "
                     "records 1 and 2 take their defaults");
        }
        // A reference into options.keep or described, so both must live until the database is
        // written. Without keep and without a data worksheet, described still holds the values it
        // was made with, which are the defaults.
        const SheetExtras& earlier = options.keep ? *options.keep : described->sheet;
        NoteValues(sheet, notes);

        SheetDbCellRecords cells = SheetCells(sheet);
        // Stays empty when there is no earlier sheet to compare with; the attributes of earlier
        // are then written as they are.
        std::optional<AttributeGrid> moved;
        if (options.keep || fromData) {
            // Maps each row of the sheet to its line in the input. In a workbook the two are the
            // same, so rowLine[7] is 7; slot 0 is not used.
            std::array<uint64_t, kSheetRows + 1> rowLine{};
            for (int row = 1; row <= kSheetRows; ++row) {
                rowLine[static_cast<size_t>(row)] = static_cast<uint64_t>(row);
            }
            moved = CompareCellsWithEarlier(cells, rowLine, earlier, options.restoreSpellings,
                                            fromData, notes);
        }
        // The first source that applies wins: the name asked for, the one in the data worksheet,
        // the fallback, then one made from the output path. The data worksheet's name needs no
        // cut, as ReadDataWorksheet refuses a longer one.
        const std::string name =
            options.databaseName   ? options.databaseName->substr(0, kMaxNameLength)
            : fromData             ? described->name
            : options.fallbackName ? options.fallbackName->substr(0, kMaxNameLength)
                                   : DatabaseNameFor(pdbPath);
        notes.databaseName = name;
        return WriteConvertedSheet(
            pdbPath, inputIdentity, name, earlier.sheetBody, earlier.record1Body,
            earlier.record2Body, moved ? *moved : earlier.attributes, cells, options.commit, notes);
    } catch (const std::bad_alloc&) {
        return kStatusCsvOutOfMemory;
    }
}

}  // namespace tabrel
