// What a conversion found, as data for every front end: each warning, note and failure as a
// finding of a kind, with its place, the values it involves and the fixes that lose nothing,
// and no words. The tool, the dialog program and the page each word them in their own terms
// (the tool's options, the dialog's Direction button and regional settings, the page's
// controls), and name the files as their user knows them: a place names its file by its role
// (the input, the earlier database, the output), never by a path, so that a scratch copy never
// shows.
//
// ConversionFindings turns the status and report of a finished conversion into its findings,
// in the order the tool writes them; the tool's wording is cli/conversion_messages.h.
//
// How to read a finding: `kind` says what it is (the list below names the fields each kind
// fills), `severity` how much it matters, `at` where it lies. A kind that names several things
// (fields, cells, records) lists the first few of them in `items` and how many there were in
// `count`, so that a front end names those and counts the rest. `fixes` lists what mends it,
// in the order to try; each fix is a kind with its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_moves.h"
#include "engine/status.h"

namespace tabrel {

enum class FindingKind : uint8_t {
    // ---- Failures: nothing was written (severity kError; `status` holds the status). ----
    kCannotOpen,       // the input (at.file) cannot be opened; text: the system's reason
    kCannotCreate,     // the output cannot be created; text: the reason ("" for none)
    kUnmatchedQuote,   // at.line: the quoted field that begins there never ends
    kTooManyColumns,   // at.line, at.field: a field beyond the sheet's last column
    kTooManyLines,     // at.line: the file goes on after kCsvMostLines lines
    kCellTextTooLong,  // at.line, at.field (the column): more characters than a cell holds
    kLineTooLong,      // at.line: longer than kCsvMaxLineLength; number: the line where a
                       // quoted field still open there begins (0: none)
    kFailed,           // any other status (out of memory, not a sheet database, a broken
                       // record, a workbook refused); text: the reader's reason, if any
    // A character of the text conversions of a UTF-8 CSV file, which stops the conversion
    // (status kOk); at: the line and the cell or field, or the byte where no line is known.
    kNoWindows1252Form,     // number: the code point of a character that Windows-1252 lacks
    kReplacementCharacter,  // U+FFFD, put by a program in place of what it could not read
    kInvalidUtf8,           // character: a byte in no UTF-8 character; flags kCutOff: the file
                            // ends inside one
    kUndefinedByte,         // character: a byte of a cell's text that is no Windows-1252
                            // character, so it has no UTF-8 form; at: its cell
    // ---- The input, as the tool checks it before it converts it. ----
    kOtherSeparatorFits,  // character: a list separator that cuts the cell lines more evenly
                          // than the one in use (becomes); number: into so many fields; count:
                          // the cell lines read that hold anything, first: those it cuts so,
                          // which: those the one in use cuts evenly, last: the last of them;
                          // flags: kEveryLineOneField; text: a number of its fields that shows
                          // their decimal symbol; fixes: kUseSeparators
    kLooksLikeUtf8,       // at.line: its first line with a character beyond ASCII, though it is
                          // read as Windows-1252
    kUtf8ByMark,          // note: it starts with a UTF-8 byte order mark, and is read as UTF-8
    kEmptyInput,          // note: it is empty, so the database holds no cells
    kWorkbookNamedCsv,    // note: a workbook under a CSV file's name, read as a workbook
    kOptionLeftOut,       // note; text: an option of CSV text given, which a workbook leaves out
    // ---- A CSV file read into a database. ----
    kNulCut,                // items: the first NUL byte of each line, which cuts the line there
    kLeftOutForSeparator,   // note: warnings left out as the wrong list separator explains them;
                            // items: each left-out kind and its number (count of fields/formulas)
    kSkippedTexts,          // number: texts that carry nothing into a sheet; first, last: lines
    kLinesBelowMoved,       // at.line: the lines below the cells start at line `first` instead of
                            // 255; number: rows inserted (>0) or deleted (<0); count: texts off
                            // their place; flags: kSavedValues, kMisread
    kDecimalSymbolInTexts,  // note; character: the decimal symbol, which becomes "." in texts that
                            // are no numbers; items: their cells; at.line: the first one's line
    kStrayQuote,            // items: fields with a quotation mark inside an unquoted text
    kTextAfterQuote,        // items: fields with text after their closing quotation mark
    kSpacerLineUsed,        // at.line: line 258, which the writer leaves empty, holds something
    kRowsBeyondSheet,       // a plain table longer than a sheet: number: fields on the sheet's
                            // lines first to last that it has no room for; at.line: the first's
    kNotCodedNumbers,       // number: fields below the cells that are no coded numbers, on lines
                            // first to last; text: the first, at: its place; which: kRole bits of
                            // the lines; flags: kSavedValues when it is a spreadsheet's error value
    kNumberOutOfRange,      // items: coded numbers beyond 32 bits, read as the nearest end
    kFormulaBecameValue,    // items: cells of the earlier sheet whose formula (earlier) came back
                            // as a value (text)
    // ---- With an earlier database to keep from. ----
    kCodedNumbersUnused,  // note; at.line: the first coded number, not used as the earlier
                          // database gives what they carry
    kLinesMoved,          // note; movedRows, movedColumns: rows and columns that stand elsewhere;
                          // each cell keeps the attribute of the cell it was
    kAttributeUndecided,  // items: cells whose move cannot be told, which take the default
    kRespelled,           // items: cells whose text (text) is the earlier one (earlier) in
                          // another spelling; severity kNote when they were given it back
    // ---- A database read into a CSV file or a workbook. ----
    kRecordOutOfOrder,  // items: at.record holds at's cell, which does not come after the cell
                        // of the record before it (from)
    kTextCut,           // items: at.record (at's cell) has a text one character longer than a
                        // cell holds; character: the one left out
    kRegionalCharacterInTexts,  // note; which: 0 list separator, 1 decimal symbol; character:
                                // the character in the texts (items: their cells), which comes back
                                // from the CSV file as `becomes`
    // ---- A workbook read into a database. ----
    kTextsRewritten,  // note; which: the TextRewrite; items: cells given their earlier texts
    // A workbook's cells and the workbook: at: the cell (none for the workbook); other: the
    // worksheet's name.
    kNumberShownAs,      // note; which: 0 a date, 1 a time, 2 a percentage, 3 an amount of money,
                         // 4 scientific notation; text: the number, which is written
    kNegativeZero,       // note: the number -0, written as "0"; fixes: kTypeAsText
    kTruthValue,         // note; text: the truth value written ("TRUE")
    kErrorValue,         // text: an error value without a formula, written as its text
    kDateText,           // note; text: a date cell's text, which is written
    kOtherWorksheets,    // note; number: the worksheets, all but the sheet (text) left out;
                         // flags kFirstWorksheet: the sheet is the first, else the one that
                         // holds the cells that the extras worksheet (other) lists
    kNoExtrasWorksheet,  // note: no extras worksheet (other): a workbook made elsewhere, whose
                         // attributes, sheet's numbers and records 1 and 2 take their defaults
    kSheetBitCleared,    // note; number: the sheet record's second number, whose bit
                         // kSheetClearedBit the database holds cleared
    kMoreWorkbookNotes,  // note; count: cells of the kinds above not listed
    kDatabaseNamed,      // note; text: the name the workbook holds (Windows-1252), which the
                         // database takes; other: the name that the output file would give
    // ---- A database written with an earlier database to keep from. ----
    kEarlierNameDiffers,  // note; at: the output; text: the database's name (Windows-1252),
                          // from the output file (flags kNamedAfterInput: from the input);
                          // other: the earlier database's, which the handheld knows the sheet by
};

enum class Severity : uint8_t { kError, kWarning, kNote };

// Which file a place lies in. A front end names each as its user knows it.
enum class FileRole : uint8_t { kInput, kEarlier, kOutput };

// Where a finding, or a thing it names, lies. Fields that do not apply are 0 (record: none).
struct FindingPlace {
    FileRole file = FileRole::kInput;
    uint64_t line = 0;  // the line of a CSV file, from 1, as an editor counts them
    size_t field = 0;   // the field on that line, from 1
    int row = 0;        // a cell, by row and column from 1
    int column = 0;
    std::optional<size_t> record;    // a database's record, by its index
    std::optional<uint64_t> offset;  // a byte of the file, from 0, where no line is known

    bool operator==(const FindingPlace&) const = default;
};

// One of the first few things that a finding names.
struct FindingItem {
    FindingPlace at;
    FindingPlace from;      // kRecordOutOfOrder: the cell of the record before
    std::string text;       // the text the cell holds now
    std::string earlier;    // the earlier database's text (a formula, another spelling)
    char character = '\0';  // kTextCut: the character left out
    FindingKind kind{};     // kLeftOutForSeparator: the kind left out ...
    uint64_t number = 0;    // ... and how many fields or formulas of it

    bool operator==(const FindingItem&) const = default;
};

// What mends a finding without losing anything, as a kind and its arguments.
enum class FixKind : uint8_t {
    kKeepFromEarlier,      // convert with the database the CSV file was made from
    kKeepSpellings,        // convert again, giving the cells their earlier spellings back
    kSaveWithFormulas,     // save the CSV file with formulas instead of values, convert again
    kTypeFormulasBack,     // type the formulas back into their cells as texts, convert again
    kDeleteRows,           // delete `count` rows (the inserted or empty ones) above `line`
    kInsertRows,           // insert `count` empty rows above `line` again
    kRemoveNul,            // remove the NUL bytes to keep the rest of their lines
    kAddClosingQuote,      // add the missing closing quotation mark of the field on `line`
    kConvertToWorkbook,    // convert into a workbook instead, which keeps the texts as they are
    kSetAttributesAgain,   // set the cells' attributes again on the handheld
    kTypeAsText,           // type what the cell shows as a text
    kUseSeparators,        // convert with the list separator `list` (and the decimal symbol
                           // `decimal`, NUL: the one in use)
    kReadAsUtf8,           // convert reading the file as UTF-8
    kReadAsWindows1252,    // convert without reading the file as UTF-8 (the bytes as they are)
    kRemoveByteOrderMark,  // remove the UTF-8 byte order mark the file starts with
    kReplaceCharacter,     // replace the character or remove it, then convert again
    kSaveFromOriginal,     // save the file again from the original with the right character set
    kChangeCell,           // change the cell's text
    kNameAfterEarlier,     // name the output after the earlier database's name (.pdb)
};

struct Fix {
    FixKind kind{};
    uint64_t count = 0;
    uint64_t line = 0;
    char list = '\0';
    char decimal = '\0';

    bool operator==(const Fix&) const = default;
};

// Finding::flags.
inline constexpr unsigned kSavedValues = 1;  // a desktop spreadsheet saved values there
inline constexpr unsigned kMisread = 2;      // the sheet's numbers, records 1 and 2 and the cell
                                             // attributes were read from the wrong lines
inline constexpr unsigned kCutOff = 8;       // the file ends inside what is found
inline constexpr unsigned kNamedAfterInput = 16;   // the database is named after the input
inline constexpr unsigned kFirstWorksheet = 32;    // the sheet is the workbook's first worksheet
inline constexpr unsigned kEveryLineOneField = 4;  // each line is one field under the separator
                                                   // in use, and the other cuts them all evenly

struct Finding {
    FindingKind kind{};
    Severity severity = Severity::kWarning;
    ConvStatus status = kStatusOk;  // failures
    FindingPlace at;
    std::vector<FindingItem> items;  // the first few things it names
    uint64_t count = 0;              // how many there were in all
    int64_t number = 0;
    uint64_t first = 0;  // a range of lines of the sheet
    uint64_t last = 0;
    std::string text;
    std::string other;
    char character = '\0';
    char becomes = '\0';
    unsigned which = 0;
    unsigned flags = 0;
    std::vector<MovedLines> movedRows;
    std::vector<MovedLines> movedColumns;
    std::vector<Fix> fixes;
};

// Which conversion a list of findings comes from, and what else bears on them.
enum class ConversionKind : uint8_t {
    kCsvToDatabase,
    kWorkbookToDatabase,
    kDatabaseToCsv,
    kDatabaseToWorkbook,
};

struct FindingContext {
    ConversionKind conversion = ConversionKind::kCsvToDatabase;
    // An earlier database gave the cells' attributes and what the lines below the cells carry.
    bool keepingFrom = false;
    // The CSV input was found to be cut by another list separator: the quotation marks out of
    // place, line 258, the fields below the cells that are no coded numbers and the formulas
    // that came back as values are what such a file shows, so they make one note that says so.
    bool wrongSeparator = false;
};

// The findings of a conversion that returned status with report, in the tool's order: the
// failure alone, or the warnings and notes of what it converted.
std::vector<Finding> ConversionFindings(ConvStatus status, const ConversionReport& report,
                                        const FindingContext& context);

// The parts of ConversionFindings, for callers that word one part at a time: the failure;
// a CSV file's warnings (without those of an earlier database); those of an earlier database
// (of a CSV file or a workbook); of a database read into a CSV file or a workbook; of a
// workbook read into a database (its earlier database's included).
Finding FailureFinding(ConvStatus status, const ConversionReport& report);
std::vector<Finding> CsvFindings(const ConversionReport& report, bool keepingFrom,
                                 bool wrongSeparator);
std::vector<Finding> KeepFromFindings(const ConversionReport& report, bool workbook);
std::vector<Finding> DatabaseFindings(const ConversionReport& report);
std::vector<Finding> WorkbookFindings(const ConversionReport& report);

// True for the kinds of a workbook's notes, kNumberShownAs to kSheetBitCleared.
constexpr bool IsWorkbookNote(FindingKind kind) {
    return kind >= FindingKind::kNumberShownAs && kind <= FindingKind::kSheetBitCleared;
}

// True for the texts that desktop spreadsheets put in place of a formula they cannot compute
// ("#DIV/0!", "Err:502").
bool LooksLikeSpreadsheetError(std::string_view text);

}  // namespace tabrel
