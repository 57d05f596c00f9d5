// The last step of every conversion into a sheet database, whatever form the cells came in:
// the comparison of the new cells with an earlier database's (its rows and columns that moved,
// the formulas that came back as values, the texts in another spelling, a spreadsheet's own
// changes), and the writing of the converted sheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_db.h"
#include "engine/sheet_extras.h"
#include "engine/status.h"
#include "platform/batch_commit.h"
#include "platform/file.h"

namespace tabrel {

// What the last step takes besides the files, the same for every form: each form's options
// hold one.
struct SheetToPdbOptions {
    // The cells come from the input and everything else from here; the cells are compared
    // with keep's (CompareCellsWithEarlier).
    const SheetExtras* keep = nullptr;
    // The database name in place of the one from pdbPath (DatabaseNameFor), cut to 31 bytes.
    std::optional<std::string> databaseName;
    // With keep: the cells whose texts spell the same value as keep's texts in another
    // spelling (ConversionReport::respelled) get keep's texts.
    bool restoreSpellings = false;
    // How the database is committed: at once, or handed over to a batch.
    CommitPolicy commit = {};
};

// A flag for each cell of a sheet, by CellFlagIndex(row, column).
inline constexpr size_t kCellFlagCount = size_t{kSheetRows + 1} * (kSheetColumns + 1);
inline size_t CellFlagIndex(int row, int column) {
    return static_cast<size_t>(row) * (kSheetColumns + 1) + static_cast<size_t>(column);
}

// Compares a sheet's new cells with keep's, those of the earlier database: matches the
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
                               const CommitPolicy& commit, ConversionReport& report);

}  // namespace tabrel
