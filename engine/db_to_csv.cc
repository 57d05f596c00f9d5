#include "engine/db_to_csv.h"

#include <algorithm>
#include <new>

#include "engine/sheet_db.h"
#include "platform/file.h"

namespace tabrel {

ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report, CsvContent content) {
    ConversionReport ownReport;
    ConversionReport& notes = report ? *report : ownReport;
    try {
        InputFile in;
        if (!in.Open(pdbPath)) {
            notes.failureReason = in.openFailure();
            return kStatusPdbCannotOpen;
        }
        if (IdentifyPath(csvPath).SameFileAs(in.Identity())) {
            notes.failureReason = kOutputIsInput;
            return kStatusCsvCannotCreate;
        }
        ReplacementFile out;
        if (!out.Create(csvPath)) {
            notes.failureReason = out.createFailure();
            return kStatusCsvCannotCreate;
        }
        // The writer keeps the cell attributes for the attribute lines.
        SheetCsvWriter writer(out, separators);
        SheetDbReader reader(in);
        if (ConvStatus status = reader.ReadHead(); status != kStatusOk) {
            return status;
        }

        // Cells are written as they are read; the rest of the file follows the last one.
        int lastRow = 0;
        size_t cells = 0;
        int rows = 0;
        int columns = 0;
        ConvStatus status = reader.ReadCells([&](const SheetDbCell& cell) {
            if (cell.hasAttribute) {
                writer.WriteCell(cell.row, cell.column, cell.text, cell.attribute);
            } else {
                writer.WriteCell(cell.row, cell.column, cell.text);
            }
            lastRow = cell.row;
            notes.cellOrder.See(reader.nextRecord() - 1, cell.row, cell.column);
            ++cells;
            rows = std::max(rows, cell.row);
            columns = std::max(columns, cell.column);
        });
        // The report counts the cells written before a failure too.
        notes.cells += cells;
        notes.rows = std::max(notes.rows, rows);
        notes.columns = std::max(notes.columns, columns);
        if (status != kStatusOk) {
            return status;
        }
        if (content == CsvContent::kCellsOnly) {
            writer.EndLastCellLine();
            in.Close();
            out.Commit();
            return kStatusOk;
        }
        writer.FinishCellLines();
        writer.WriteRecord2Line(reader.record2());
        const uint8_t* sheet = reader.sheetBody().data();
        writer.WriteSheetLine(LoadLittleEndian32(sheet + kSheetFirstOffset),
                              LoadLittleEndian32(sheet + kSheetSecondOffset),
                              LoadLittleEndian32(sheet + kSheetThirdOffset));
        writer.WriteRecord1Line(reader.record1());
        writer.WriteAttributeLines(lastRow);
        in.Close();
        out.Commit();
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusPdbOutOfMemory;
    }
}

}  // namespace tabrel
