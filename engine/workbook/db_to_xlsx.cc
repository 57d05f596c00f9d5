/*
 * Turns a sheet database into an .xlsx workbook: both files are opened together, the database is
 * read whole into a NamedSheet, its extent and cell count go into the report, and the workbook is
 * written and committed last. A return before the commit carries a status and leaves the
 * replacement uncommitted.
 */
#include "engine/workbook/db_to_xlsx.h"

#include <algorithm>
#include <new>

#include "engine/conversion_files.h"
#include "engine/sheet_extras.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/zip_writer.h"
#include "platform/file.h"

namespace tabrel {
namespace {

ConvStatus ConvertToXlsxInto(const char* pdbPath, const char* xlsxPath, ConversionReport& report,
                             const XlsxOptions& options) {
    try {
        InputFile in;
        ReplacementFile out;
        if (ConvStatus status =
                OpenConversionFiles(pdbPath, in, xlsxPath, out, kStatusPdbCannotOpen,
                                    kStatusWorkbookCannotCreate, report);
            status != kStatusOk) {
            return status;
        }
        NamedSheet content;
        if (ConvStatus status = ReadNamedSheet(in, content, report); status != kStatusOk) {
            return status;
        }
        in.Close();
        // The extent is the highest row and the highest column that hold a cell, each found on its
        // own: cells at (2,3) and (5,1) give 5 rows and 3 columns.
        for (const SheetExtras::Cell& cell : content.sheet.cells) {
            report.rows = std::max(report.rows, cell.row);
            report.columns = std::max(report.columns, cell.column);
        }
        report.cells += content.sheet.cells.size();

        // The workbook goes straight into the replacement, which keeps every protection of
        // the target (links, devices, FIFOs, a failure leaving it as it was).
        try {
            WriteSheetXlsx(content, out);
        } catch (const ZipTooLarge& tooLarge) {
            report.failureReason = tooLarge.what();
            return kStatusWorkbookCannotCreate;
        }
        out.Commit(options.commit);
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

}  // namespace

ConvStatus ConvertPdbToXlsx(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                            const XlsxOptions& options) {
    // Without a caller's report this one takes its place, so the conversion fills a report without
    // testing for null.
    ConversionReport ownReport;
    return ConvertToXlsxInto(pdbPath, xlsxPath, report ? *report : ownReport, options);
}

}  // namespace tabrel
