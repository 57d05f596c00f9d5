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

// A flag for each cell of a sheet, by CellFlagIndex(row, column).
inline constexpr size_t kCellFlagCount = size_t{kSheetRows + 1} * (kSheetColumns + 1);
inline size_t CellFlagIndex(int row, int column) {
    return static_cast<size_t>(row) * (kSheetColumns + 1) + static_cast<size_t>(column);
}

// Compares a sheet's new cells with keep's as ConvertCsvToPdb does with keep: the rows and
// columns that moved (report.shift and shiftLine), and where nothing moved, the formulas that
// came back as values and the texts in another spelling (given keep's texts back with
// restoreSpellings). rowLine: the line of the input where each row begins, by row. valueCells
// (kCellFlagCount flags), when given: the cells that a program made values (numbers, dates,
// amounts), the only ones compared for spellings, as any other text that changed is an edit.
void CompareCellsWithEarlier(SheetDbCellRecords& cells,
                             const std::array<uint64_t, kSheetRows + 1>& rowLine,
                             const SheetExtras& keep, bool restoreSpellings,
                             ConversionReport& report,
                             const std::vector<bool>* valueCells = nullptr);

// Gives each cell whose entry in replacements (one for each record, in their order) is not
// nullptr that text.
void ReplaceCellTexts(SheetDbCellRecords& cells,
                      const std::vector<const std::string*>& replacements);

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
