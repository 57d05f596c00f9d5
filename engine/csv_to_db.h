// Converts a sheet CSV file into a sheet database.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_extras.h"
#include "engine/status.h"
#include "platform/batch_commit.h"
#include "platform/file.h"

namespace tabrel {

// What a conversion to a database takes besides the files and the separators.
struct CsvToPdbOptions {
    // The cells come from the CSV file and everything else from here; the lines below the
    // cells are still read and checked, but carry nothing.
    const SheetExtras* keep = nullptr;
    // The database name in place of the one from pdbPath (DatabaseNameFor), cut to 31 bytes.
    std::optional<std::string> databaseName;
    // With keep: the cells whose texts spell the same value as keep's texts in another
    // spelling (ConversionReport::respelled) get keep's texts.
    bool restoreSpellings = false;
    // How the database is committed: at once, or handed over to a batch.
    CommitPolicy commit = {};
};

// Converts the CSV file at csvPath into the sheet database pdbPath, with the given separators.
// The whole file is read and checked before anything is written. Returns kStatusOk or the
// status of the failure; on any failure pdbPath is left exactly as it was. pdbPath naming the
// CSV file itself gives kStatusPdbCannotCreate. Throws FileError for a read or write error
// after a file was opened. A report, when given, receives the cells written, where a failure
// lies and what the file holds that is probably not meant (ConversionReport).
ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report = nullptr, const CsvToPdbOptions& options = {});

// Compares a sheet's new cells with keep's as ConvertCsvToPdb does with keep: matches the
// rows and columns that moved (MatchSheetCells; report.moves says what moved), and notes the
// formulas that came back as values and the texts in another spelling, each cell against the
// earlier cell it came from (given that cell's text back with restoreSpellings). rowLine: the
// line of the input where each row begins, by row. Returns the attributes of the new cells by
// their places when a cell came from elsewhere than its own place (each the attribute of the
// cell it came from, the default for a new one or one whose move cannot be told apart);
// nullopt when keep.attributes serve as they are. emptyTexts: keep's empty texts, which the
// input cannot show, are added where their rows and columns went, at places the input leaves
// empty.
//
// workbookValues, for a workbook's cells (kCellFlagCount flags, by CellFlagIndex): the cells
// that a spreadsheet made values (numbers, dates, amounts), the only ones compared for
// spellings, as any other text that changed is an edit. With it, keep's copies of the texts
// (SheetExtras::Cell::copy) are what the cells are matched with, and each cell whose text a
// spreadsheet changed on its own (RecognizeRewrite, against the earlier cell it came from) gets
// its earlier text back, noted in report.rewrittenTexts.
std::optional<AttributeGrid> CompareCellsWithEarlier(
    SheetDbCellRecords& cells, const std::array<uint64_t, kSheetRows + 1>& rowLine,
    const SheetExtras& keep, bool restoreSpellings, bool emptyTexts, ConversionReport& report,
    const std::vector<bool>* workbookValues = nullptr);

// A flag for each cell of a sheet, by CellFlagIndex(row, column).
inline constexpr size_t kCellFlagCount = size_t{kSheetRows + 1} * (kSheetColumns + 1);
inline size_t CellFlagIndex(int row, int column) {
    return static_cast<size_t>(row) * (kSheetColumns + 1) + static_cast<size_t>(column);
}

// Where each field of the sheet line (the sheet record's numbers) goes in the sheet record, by
// field position from 1 to kSheetLineFields.
size_t SheetLineFieldOffset(size_t position);

// Writes a converted sheet to pdbPath, the last step of a conversion into a database: the
// sheet record with the cell count (and the bit the writer clears), records 1 and 2, and the
// cells with attributes.at(row, column). Refuses a pdbPath naming the input
// (kStatusPdbCannotCreate); fills in report's counts. The output is committed as commit says.
// Throws FileError.
ConvStatus WriteConvertedSheet(const char* pdbPath, const FileIdentity& inputIdentity,
                               const std::string& name,
                               std::array<uint8_t, kSheetBodySize> sheetBody,
                               std::span<const uint8_t> record1Body,
                               std::span<const uint8_t> record2Body,
                               const AttributeGrid& attributes, SheetDbCellRecords& cells,
                               const CommitPolicy& commit, ConversionReport& notes);

}  // namespace tabrel
