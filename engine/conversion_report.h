// What a conversion did, for callers that tell the user about it. The conversions that take a
// report fill it in as they go: where a failure lies, and what the input holds that is probably
// not what its author meant. It describes the whole input only when the conversion returns
// kStatusOk. A report changes nothing in the conversion itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cell_order.h"
#include "engine/first_few.h"
#include "engine/sheet_moves.h"

namespace tabrel {

// A place in a CSV file: the line of the file (counted over every line end, also those inside
// quoted fields) and the field position on it, from 1; 0 where no field is meant.
struct CsvPlace {
    uint64_t line = 0;
    size_t field = 0;
};

// Places of one kind: how many there were, and the first few of them.
using CsvPlaces = FirstFew<CsvPlace, 20>;

// A cell that held a formula in the database that the CSV file was made from, and that comes
// back from the CSV file as another text that is no formula.
struct FormulaValue {
    int row = 0;
    int column = 0;
    std::string value;
    std::string formula;
};

// A cell whose text in the CSV file spells the same number, date, percentage or amount as its
// text in the database that the CSV file was made from, in another spelling ("7" for "007").
// line: the line of the file where the cell's row begins.
struct Respelled {
    int row = 0;
    int column = 0;
    uint64_t line = 0;
    std::string before;
    std::string now;
};

// The lines below the cells off their place: a row inserted among rows 1 to 254, or deleted,
// moved them all (csv_input_notes.h tells how they are recognised).
struct FixedLinesShift {
    // Rows inserted (above 0) or deleted (below 0); 0: in place, or not recognised.
    int rows = 0;
    // The line of the sheet where they start (255 + rows), and the line of the file.
    int firstLine = 0;
    uint64_t fileLine = 0;
    // Among their coded numbers, values that a spreadsheet saved ("#DIV/0!").
    bool savedValues = false;
    // Non-empty fields on the lines between line 255 and their start: texts of rows pushed below
    // row 254 (rows inserted), or of their own lines, taken as cells (rows deleted).
    size_t fieldsOffPlace = 0;
};

// A cell, by its row and column from 1.
struct CellRef {
    int row = 0;
    int column = 0;
};

// With a decimal symbol other than ".", the form maps it to "." in every text, numbers or not:
// "Müller, Hans" becomes "Müller. Hans" with "," as decimal symbol. The cells whose text is no
// number but holds the decimal symbol (MapsDecimalSymbolInText): how many, the first kKept of
// them, and the line of the file of the first.
struct DecimalSymbolTexts : FirstFew<CellRef, 5> {
    char symbol = '.';
    uint64_t firstLine = 0;

    void Note(CellRef cell, uint64_t line) {
        if (count == 0) {
            firstLine = line;
        }
        FirstFew::Note(cell);
    }
};

// Database to CSV, with a list separator other than "," or a decimal symbol other than "." and
// ",": the cells whose text holds that character itself, which the CSV file holds as it is and
// reading turns into "," or "." (ThroughCsvFile in sheet_csv.h), so that the text does not
// come back as it was. How many, and the first kKept of them; character NUL while the
// separator comes back as it is.
struct RegionalCharacterTexts : FirstFew<CellRef, 5> {
    char character = '\0';
    char becomes = '\0';
};

// Workbook to database: a cell of the workbook that is of note, or the workbook as a whole
// (row 0), and what was written.
enum class WorkbookNoteKind : uint8_t {
    kShownAsDate,        // a number shown as a date; text: the number, which is written
    kShownAsTime,        // ... as a time
    kShownAsPercentage,  // ... as a percentage
    kShownAsAmount,      // ... as an amount of money
    kShownScientific,    // ... in scientific notation
    kNegativeZero,       // the number -0, which a sheet holds as "0"
    kTruthValue,         // text: the truth value written ("TRUE")
    kErrorValue,         // an error value (text) without a formula, written as its text
    kDateText,           // a date cell: text, its text, is written
    kOtherWorksheets,    // number: the worksheets, of which all but the sheet (worksheet) are
                         // left out; first: the sheet is the first, else the one that holds
                         // the cells that the extras worksheet (other) lists
    kNoExtras,           // the workbook has no extras worksheet (other), made elsewhere: the
                         // attributes, the sheet's numbers and records 1 and 2 take defaults
    kSheetBitCleared,    // number: the sheet record's second number as held, with its bit
                         // kSheetClearedBit set, which the database holds cleared
};

struct WorkbookNote {
    WorkbookNoteKind kind = WorkbookNoteKind::kShownAsDate;
    int row = 0;
    int column = 0;
    std::string worksheet;  // the worksheet of the cell, or the sheet's
    std::string text;
    std::string other;
    int64_t number = 0;
    bool first = false;
};

// A change that a spreadsheet makes to a text on its own when it saves a workbook
// (text_rewrites.h): a carriage return beside a line feed, or alone, read as a line feed
// (LibreOffice); control characters dropped (Gnumeric: DEL); an _xHHHH_ in the text read as the
// character it names (openpyxl, pandas); another change, made to the second worksheet's copy of
// the text too.
enum class TextRewrite { kLineEnds, kControlsDropped, kEscapesUndone, kOther };
inline constexpr size_t kTextRewriteKinds = 4;

// Rows and columns of the input that stand elsewhere than in the earlier sheet
// (sheet_moves.h), for the note that says so, and the cells that took the default attribute
// because the move cannot be told apart (their rows and columns in the input).
struct CellMoves {
    std::vector<MovedLines> rows;
    std::vector<MovedLines> columns;
    uint64_t line = 0;
    FirstFew<CellRef, 10> undecided;
    uint64_t undecidedLine = 0;

    bool found() const { return !rows.empty() || !columns.empty() || undecided.count != 0; }
};

// The fixed lines below the cells, as bits of ConversionReport::valueRoles.
inline constexpr unsigned kRoleRecord2 = 1;
inline constexpr unsigned kRoleSheet = 2;
inline constexpr unsigned kRoleRecord1 = 4;
inline constexpr unsigned kRoleAttributes = 8;

// ConversionReport::failureReason for an output that names the input file itself.
inline constexpr const char* kOutputIsInput = "the output is the input file";

struct ConversionReport {
    // The cells converted, and the highest row and column that hold one (0 without cells).
    size_t cells = 0;
    int rows = 0;
    int columns = 0;

    // Database to CSV: cell records out of the sheet's order, which the CSV file holds in the
    // records' order all the same.
    CellOrder cellOrder;
    // Database to CSV: cell records whose text fills the whole text buffer without its NUL, one
    // character more than a cell holds, so that the CSV file has their first kMaxCellTextLength
    // characters (the first few of them, and how many there were).
    struct CutText {
        size_t record = 0;
        int row = 0;
        int column = 0;
        char lost = '\0';  // the character left out
    };
    static constexpr size_t kCutTextsKept = 3;
    size_t cutTextCount = 0;
    std::vector<CutText> cutTexts;
    // Database to CSV: the texts that hold the list separator (first) or the decimal symbol
    // itself, where it does not come back from the CSV file.
    std::array<RegionalCharacterTexts, 2> regionalCharacterTexts;

    // After a failure of the CSV input (unmatched quotation mark, too many columns, line too
    // long, a text too long for a cell): where it lies. For an unmatched quotation mark the
    // line on which the open field begins; for a text too long for a cell or too many columns
    // the line on which the field begins.
    CsvPlace failure;
    // After a failure at a cell of a workbook: that cell, by its row and column in its
    // worksheet (0 where the failure lies at no cell).
    CellRef failureCell;
    // After a line too long: the line on which a quoted field still open at the limit begins
    // (0: none was open).
    uint64_t openQuoteLine = 0;
    // After a file that cannot be opened or created: the system's reason, or what else keeps
    // it from being used ("the output is the input file").
    std::string failureReason;

    // CSV to database. A quotation mark inside an unquoted field, and text after the closing
    // quotation mark of a field: the writer writes neither, so a quotation mark is probably
    // missing or extra there.
    CsvPlaces strayQuotes;
    CsvPlaces textAfterQuotes;
    // NUL bytes outside quoted fields: each hides the rest of its line, which the conversion
    // leaves out. The first of each line, and the field it stands in.
    CsvPlaces nulCuts;
    // Line 258, which the writer leaves empty, holds something: the lines below the cells may
    // have moved. The line of the file where it stands.
    uint64_t spacerLineUsed = 0;
    // The lines below the cells off their place, and texts whose decimal symbol was mapped
    // though they are no numbers.
    FixedLinesShift fixedLinesShift;
    DecimalSymbolTexts decimalSymbolTexts;
    // Non-empty fields of the fixed lines 255 to 257 and the attribute lines 259 to 512 that are
    // no coded numbers, so that what they stand for takes its default: the first of them (its
    // text, and its place), the first and last line of the sheet that held one, and the roles
    // of those lines (kRole bits).
    size_t valueFields = 0;
    std::string firstValue;
    CsvPlace firstValuePlace;
    int firstValueLine = 0;
    int lastValueLine = 0;
    unsigned valueRoles = 0;
    // The coded numbers on those lines, and the line of the file where the first stands.
    size_t codedFields = 0;
    uint64_t firstCodedLine = 0;
    // Coded numbers there whose number lies beyond the range of a signed 32-bit number: each
    // was read as the nearest end of the range.
    CsvPlaces heldNumbers;
    // The non-empty fields of line 258.
    size_t spacerFields = 0;
    // Non-empty fields that carry nothing into the database for another reason: fields on
    // the lines after 512 and fields after the eleventh of line 256. The first and last line of
    // the sheet that held one.
    size_t skippedFields = 0;
    uint64_t firstSkippedLine = 0;
    uint64_t lastSkippedLine = 0;
    // With an earlier database to keep from: its formulas that came back as values (the first
    // CsvPlaces::kKept of them, and how many there were).
    std::vector<FormulaValue> formulaValues;
    size_t formulaValueCount = 0;
    // With an earlier database to keep from: its cells whose texts came back in another
    // spelling of the same value (the first CsvPlaces::kKept of them, and how many), and
    // whether they were given their earlier texts back.
    FirstFew<Respelled, CsvPlaces::kKept> respelled;
    bool respelledRestored = false;
    // With an earlier database to keep from: its rows and columns that stand elsewhere in the
    // input (each cell took the attribute of the cell it was there, and was compared with
    // that cell's text), the line of the input where the first moved row begins (row 1's for
    // columns alone), and the cells whose move cannot be told apart, which took the default
    // attribute.
    CellMoves moves;

    // Workbook to database: the notes and warnings of its cells, in the order of the sheet;
    // the workbook's own (another worksheet, no second worksheet) first.
    FirstFew<WorkbookNote, 20> workbookNotes;
    // Workbook to database: the cells whose texts came back changed as a spreadsheet changes
    // texts on its own, which were given their earlier texts back; by kind of change
    // (TextRewrite), in the sheet's order.
    std::array<FirstFew<CellRef, 8>, kTextRewriteKinds> rewrittenTexts;
    // Workbook to database: the name the database was given (the one its second worksheet
    // holds, the one asked for, or the one of its file).
    std::string databaseName;
};

}  // namespace tabrel
