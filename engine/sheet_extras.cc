#include "engine/sheet_extras.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/file.h"

namespace tabrel {
namespace {

// Reads the head of the database of reader into extras (its cells left as they are): the name,
// the version, the sheet record's numbers and records 1 and 2.
ConvStatus ReadHead(SheetDbReader& reader, SheetExtras& extras, std::string* name,
                    uint16_t* version) {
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
    return kStatusOk;
}

// The cells a database can hold: one a record, at most one a place (the record count is the
// header's, checked against nothing yet).
size_t MostCells(const SheetDbReader& reader) {
    return std::min(reader.recordCount() - std::min(reader.recordCount(), kFixedRecords),
                    static_cast<size_t>(kSheetRows) * kSheetColumns);
}

// Reads the cell records of reader, handing each cell to add(const SheetDbCell&); with a
// report, a text that fills the text buffer is cut to what a cell holds and noted there, and
// so are the cell records out of the sheet's order.
template <class Add>
ConvStatus ReadCutCells(SheetDbReader& reader, ConversionReport* cutNotes, Add add) {
    CellOrder order;
    const ConvStatus status = reader.ReadCells([&](const SheetDbCell& read) {
        order.See(reader.nextRecord() - 1, read.row, read.column);
        if (!cutNotes || read.text.size() <= kMaxCellTextLength) {
            add(read);
            return;
        }
        if (cutNotes->cutTextCount++ < ConversionReport::kCutTextsKept) {
            cutNotes->cutTexts.push_back(ConversionReport::CutText{
                reader.nextRecord() - 1, read.row, read.column, read.text[kMaxCellTextLength]});
        }
        SheetDbCell cut = read;
        cut.text = read.text.substr(0, kMaxCellTextLength);
        add(cut);
    });
    if (cutNotes) {
        cutNotes->cellOrder = order;
    }
    return status;
}

// Orders cells by place, of several for one place the last one kept; the cells of a database
// in the sheet's order, one record each (as the writer writes them), are so already.
template <class Cell>
void OrderByPlace(std::vector<Cell>& cells) {
    auto before = [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    const bool inOrder =
        std::adjacent_find(cells.begin(), cells.end(), [&before](const Cell& a, const Cell& b) {
            return !before(a, b);
        }) == cells.end();
    if (inOrder) {
        return;
    }
    // By cell, the last record of a cell last among its equals, then one per cell.
    std::stable_sort(cells.begin(), cells.end(), before);
    std::vector<Cell> unique;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (std::next(it) == cells.end() || before(*it, *std::next(it))) {
            unique.push_back(std::move(*it));
        }
    }
    cells = std::move(unique);
}

// Reads the database of in into extras, as ReadHead and ReadCutCells do.
ConvStatus ReadExtras(InputFile& in, SheetExtras& extras, std::string* name,
                      ConversionReport* cutNotes, uint16_t* version = nullptr) {
    SheetDbReader reader(in);
    if (ConvStatus status = ReadHead(reader, extras, name, version); status != kStatusOk) {
        return status;
    }
    extras.cells.reserve(MostCells(reader));
    const ConvStatus status = ReadCutCells(reader, cutNotes, [&extras](const SheetDbCell& cell) {
        if (cell.hasAttribute) {
            extras.attributes.at(cell.row, cell.column) = cell.attribute;
        }
        extras.cells.push_back({cell.row, cell.column, std::string(cell.text)});
    });
    if (status != kStatusOk) {
        return status;
    }
    OrderByPlace(extras.cells);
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

ConvStatus ReadComparedSheet(InputFile& in, ComparedSheet& content) {
    try {
        SheetDbReader reader(in);
        NamedSheet& sheet = content.sheet;
        if (ConvStatus status = ReadHead(reader, sheet.sheet, &sheet.name, &sheet.version);
            status != kStatusOk) {
            return status;
        }
        content.texts.clear();
        content.cells.clear();
        content.cells.reserve(MostCells(reader));
        // The texts one after the other in blocks that never move, the first one as large as
        // the file where its size is known (its texts cannot be more).
        constexpr uint64_t kMostTextBytes =
            uint64_t{kSheetRows} * kSheetColumns * kCellTextBufferSize;
        size_t left = 0;
        char* free = nullptr;
        auto room = [&](size_t bytes) {
            constexpr size_t kBlockBytes = 256 * 1024;
            const size_t size =
                std::max({bytes, kBlockBytes,
                          content.texts.empty() && in.SizeKnown()
                              ? static_cast<size_t>(std::min<uint64_t>(in.Size(), kMostTextBytes))
                              : size_t{0}});
            content.texts.push_back(std::unique_ptr<char[]>(new char[size]));  // left unset
            free = content.texts.back().get();
            left = size;
        };
        const ConvStatus status = reader.ReadCells([&](const SheetDbCell& cell) {
            const std::string_view text = cell.text.substr(0, kMaxCellTextLength);
            if (left < text.size()) {
                room(text.size());
            }
            if (!text.empty()) {
                std::memcpy(free, text.data(), text.size());
            }
            content.cells.push_back(
                MatchCell{cell.row, cell.column, std::string_view(free, text.size()),
                          cell.hasAttribute ? cell.attribute : kDefaultCellAttribute});
            free += text.size();
            left -= text.size();
        });
        if (status != kStatusOk) {
            return status;
        }
        OrderByPlace(content.cells);
        return kStatusOk;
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
