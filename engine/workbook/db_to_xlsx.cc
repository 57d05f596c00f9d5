#include "engine/workbook/db_to_xlsx.h"

#include <algorithm>
#include <new>

#include "engine/conversion_files.h"
#include "engine/sheet_extras.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/zip_writer.h"
#include "platform/file.h"

namespace tabrel {

ConvStatus ConvertPdbToXlsx(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                            const XlsxOptions& options) {
    ConversionReport ownReport;
    ConversionReport& notes = report ? *report : ownReport;
    try {
        InputFile in;
        ReplacementFile out;
        if (ConvStatus status = OpenConversionFiles(
                pdbPath, in, xlsxPath, out, kStatusPdbCannotOpen, kStatusCsvCannotCreate, notes);
            status != kStatusOk) {
            return status;
        }
        NamedSheet content;
        if (ConvStatus status = ReadNamedSheet(in, content, notes); status != kStatusOk) {
            return status;
        }
        in.Close();
        for (const SheetExtras::Cell& cell : content.sheet.cells) {
            notes.rows = std::max(notes.rows, cell.row);
            notes.columns = std::max(notes.columns, cell.column);
        }
        notes.cells += content.sheet.cells.size();

        // The workbook goes straight into the replacement, which keeps every protection of
        // the target (links, devices, FIFOs, a failure leaving it as it was).
        try {
            WriteSheetXlsx(content, out);
        } catch (const ZipTooLarge& tooLarge) {
            notes.failureReason = tooLarge.what();
            return kStatusCsvCannotCreate;
        }
        out.Commit(options.commit);
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusPdbOutOfMemory;
    }
}

}  // namespace tabrel
