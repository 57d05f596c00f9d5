#include "engine/sheet_extras.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file.h"

namespace tabrel {
namespace {

// Reads the database of in into extras; with a report, a text that fills the text buffer is
// cut to what a cell holds and noted there, and so are the cell records out of the sheet's
// order (of several records for one cell, extras keeps the last).
ConvStatus ReadExtras(InputFile& in, SheetExtras& extras, std::string* name,
                      ConversionReport* cutNotes, uint16_t* version = nullptr) {
    SheetDbReader reader(in);
    if (ConvStatus status = reader.ReadHead(); status != kStatusOk) {
        return status;
    }
    extras = SheetExtras{};
    if (version) {
        *version = reader.version();
    }
    if (name) {
        const char* field = reinterpret_cast<const char*>(reader.header().data());
        *name = std::string(field, strnlen(field, kMaxNameLength));
    }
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
    CellOrder order;
    // One cell a record, at most a cell a place (the record count is the header's, checked
    // against nothing yet).
    extras.cells.reserve(
        std::min(reader.recordCount() - std::min(reader.recordCount(), kFixedRecords),
                 static_cast<size_t>(kSheetRows) * kSheetColumns));
    while (reader.HasMoreCells()) {
        SheetDbCell cell;
        if (ConvStatus status = reader.ReadCell(cell); status != kStatusOk) {
            return status;
        }
        order.See(reader.nextRecord() - 1, cell.row, cell.column);
        if (cell.hasAttribute) {
            extras.attributes.at(cell.row, cell.column) = cell.attribute;
        }
        std::string_view text = cell.text;
        if (cutNotes && text.size() > kMaxCellTextLength) {
            if (cutNotes->cutTextCount++ < ConversionReport::kCutTextsKept) {
                cutNotes->cutTexts.push_back(ConversionReport::CutText{
                    reader.nextRecord() - 1, cell.row, cell.column, text[kMaxCellTextLength]});
            }
            text = text.substr(0, kMaxCellTextLength);
        }
        extras.cells.push_back({cell.row, cell.column, std::string(text)});
    }
    if (cutNotes) {
        cutNotes->cellOrder = order;
    }
    // By cell, the last record of a cell last among its equals, then one per cell; the cells of
    // a database in the sheet's order, one record each (as the writer writes them), are so
    // already.
    auto before = [](const SheetExtras::Cell& a, const SheetExtras::Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    const bool inOrder =
        std::adjacent_find(extras.cells.begin(), extras.cells.end(),
                           [&before](const SheetExtras::Cell& a, const SheetExtras::Cell& b) {
                               return !before(a, b);
                           }) == extras.cells.end();
    if (!inOrder) {
        std::stable_sort(extras.cells.begin(), extras.cells.end(), before);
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
    }
    for (const SheetExtras::Cell& cell : extras.cells) {
        if (cell.text.starts_with('=')) {
            extras.formulas.push_back(cell);
        }
    }
    return kStatusOk;
}

}  // namespace

ConvStatus ReadSheetExtras(const char* pdbPath, SheetExtras& extras, ConversionReport* report) {
    try {
        InputFile in;
        if (!in.Open(pdbPath)) {
            if (report) {
                report->failureReason = in.openFailure();
            }
            return kStatusPdbCannotOpen;
        }
        return ReadExtras(in, extras, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

ConvStatus ReadNamedSheet(InputFile& in, NamedSheet& content, ConversionReport& report) {
    try {
        return ReadExtras(in, content.sheet, &content.name, &report, &content.version);
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

}  // namespace tabrel
