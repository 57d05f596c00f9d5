#include "engine/sheet_extras.h"

#include <algorithm>
#include <new>

#include "platform/file.h"

namespace tabrel {

ConvStatus ReadSheetExtras(const char* pdbPath, SheetExtras& extras, ConversionReport* report) {
    try {
        InputFile in;
        if (!in.Open(pdbPath)) {
            if (report) {
                report->failureReason = in.openFailure();
            }
            return kStatusPdbCannotOpen;
        }
        SheetDbReader reader(in);
        if (ConvStatus status = reader.ReadHead(); status != kStatusOk) {
            return status;
        }
        extras = SheetExtras{};
        // The three numbers and the eight values after them; the rest is the writer's.
        const std::array<uint8_t, kSheetBodySize>& body = reader.sheetBody();
        std::copy(body.begin() + kSheetSecondOffset, body.begin() + kSheetCellCountOffset,
                  extras.sheetBody.begin() + kSheetSecondOffset);
        std::copy(body.begin() + kSheetExtraValuesOffset, body.end(),
                  extras.sheetBody.begin() + kSheetExtraValuesOffset);
        for (const SheetEntry& entry : reader.record1()) {
            AppendRecord1Entry(extras.record1Body, entry.index, entry.value);
        }
        for (const SheetEntry& entry : reader.record2()) {
            AppendRecord2Entry(extras.record2Body, entry.index, entry.value);
        }
        while (reader.HasMoreCells()) {
            SheetDbCell cell;
            if (ConvStatus status = reader.ReadCell(cell); status != kStatusOk) {
                return status;
            }
            if (cell.hasAttribute) {
                extras.attributes.at(cell.row, cell.column) = cell.attribute;
            }
            extras.cells.push_back({cell.row, cell.column, std::string(cell.text)});
        }
        // By cell, the last record of a cell last among its equals, then one per cell.
        std::stable_sort(extras.cells.begin(), extras.cells.end(),
                         [](const SheetExtras::Cell& a, const SheetExtras::Cell& b) {
                             return a.row != b.row ? a.row < b.row : a.column < b.column;
                         });
        auto sameCell = [](const SheetExtras::Cell& a, const SheetExtras::Cell& b) {
            return a.row == b.row && a.column == b.column;
        };
        std::vector<SheetExtras::Cell> unique;
        for (auto it = extras.cells.begin(); it != extras.cells.end(); ++it) {
            if (std::next(it) == extras.cells.end() || !sameCell(*it, *std::next(it))) {
                unique.push_back(std::move(*it));
            }
        }
        extras.cells = std::move(unique);
        for (const SheetExtras::Cell& cell : extras.cells) {
            if (cell.text.starts_with('=')) {
                extras.formulas.push_back(cell);
            }
        }
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusPdbOutOfMemory;
    }
}

}  // namespace tabrel
