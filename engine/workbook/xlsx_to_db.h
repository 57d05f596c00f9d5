// Converts a workbook (.xlsx) into a sheet database, through the sheet content.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_to_db.h"
#include "engine/status.h"

namespace tabrel {

// What a conversion of a workbook to a database takes besides the files.
struct XlsxToPdbOptions {
    // The last step's: keep (an earlier database, in place of the workbook's second
    // worksheet), databaseName, restoreSpellings and commit.
    SheetToPdbOptions sheet;
    // The database name where neither sheet.databaseName nor the second worksheet gives one, in
    // place of the one of pdbPath (DatabaseNameFor), cut to 31 bytes.
    std::optional<std::string> fallbackName;
};

// Converts the workbook at xlsxPath into the sheet database pdbPath. The first worksheet gives
// the cells; the second worksheet (kExtrasSheetName) everything else, and its copies of the texts
// are the earlier sheet that the cells are compared with, as --keep-from compares a CSV file's
// (ConversionReport::shift, formulaValues, respelled): an edited text keeps its cell's
// attribute, rows and columns that moved are reported. Without that worksheet the database
// holds the defaults, with a note; options.sheet.keep, when given, is used in its place. The
// database name: options.sheet.databaseName, else the one the second worksheet holds, else
// options.fallbackName, else the one of pdbPath (DatabaseNameFor); report->databaseName
// receives it.
//
// Returns kStatusOk or the status of the failure, with report->failureReason naming the part
// and line or the worksheet and cell (WorkbookProblem tells the statuses; a damaged second
// worksheet is kStatusWorkbookRefused), and report->failureCell for a cell. pdbPath
// naming the workbook itself gives kStatusPdbCannotCreate. On any failure pdbPath is left
// exactly as it was. Throws FileError for a read or write error after a file was opened.
ConvStatus ConvertXlsxToPdb(const char* xlsxPath, const char* pdbPath,
                            ConversionReport* report = nullptr,
                            const XlsxToPdbOptions& options = {});

// What a workbook holds, as to-pdb would read it.
struct WorkbookSummary {
    std::vector<std::string> worksheets;  // their names (UTF-8), in the workbook's order
    // The sheet and the second worksheet among them (worksheets.size(): none or not told).
    size_t sheet = 0;
    size_t extras = 0;
    // From the second worksheet, when it could be read (extrasRead): the name of the database
    // the workbook was written from (Windows-1252) and the cells it lists.
    bool extrasRead = false;
    std::string databaseName;
    size_t writtenCells = 0;
    // The sheet's cells, and the highest row and column that hold one.
    size_t cells = 0;
    int rows = 0;
    int columns = 0;
};

// Reads the workbook at path as ConvertXlsxToPdb reads it (the same sheet, the same second
// worksheet), converting nothing. Returns kStatusOk, or the status of ConvertXlsxToPdb's
// failure with report->failureReason; summary then holds what was told before it. Throws
// FileError.
ConvStatus SummarizeWorkbook(const char* path, WorkbookSummary& summary, ConversionReport& report);

}  // namespace tabrel
