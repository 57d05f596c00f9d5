/*
 * Gathers a description of one sheet database in a single pass. InspectSheetDb opens the input,
 * lets SheetDbReader read the head, copies the header fields, then takes the cell records one by
 * one into counts, extents and an order check. One status runs through it all: the first that is
 * not kStatusOk ends the reading of cells, and what was gathered until then stays in info.
 */
#include "engine/sheet_db_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file.h"

namespace tabrel {
namespace {

// Keeps NULs in the text; offset plus size must stay within kHeaderSize.
std::string HeaderText(const std::array<uint8_t, kHeaderSize>& header, size_t offset, size_t size) {
    const auto* start = reinterpret_cast<const char*>(header.data() + offset);
    return std::string(start, size);
}

// Where the counting of a pipe's length stops: record offsets reach no further.
constexpr uint64_t kMaxCountedSize = uint64_t{1} << 32;

}  // namespace

ConvStatus InspectSheetDb(const char* path, SheetDbInfo& info) {
    try {
        InputFile in;
        if (!in.Open(path)) {
            return kStatusPdbCannotOpen;
        }
        info = SheetDbInfo{};
        info.fileSize = in.Size();
        SheetDbReader reader(in);
        ConvStatus status = reader.ReadHead();

        // Copied before status is looked at, so that a database whose head breaks a rule can still
        // be shown by its header.
        const std::array<uint8_t, kHeaderSize>& header = reader.header();
        std::string name = HeaderText(header, 0, kNameFieldSize);
        // Without a NUL, find gives npos and substr keeps the whole field.
        info.name = name.substr(0, name.find('\0'));
        info.type = HeaderText(header, kHeaderTypeOffset, 4);
        info.creator = HeaderText(header, kHeaderCreatorOffset, 4);
        info.recordCount = reader.recordCount();
        if (reader.hasVersion()) {
            info.version = reader.version();
        }
        if (status == kStatusBadRecord1 || status == kStatusBadRecord2) {
            info.problemRecord = status == kStatusBadRecord1 ? 1 : 2;
        }
        if (status == kStatusOk) {
            info.headRead = true;
            const uint8_t* sheet = reader.sheetBody().data();
            info.sheetNumbers = {LoadLittleEndian32<int32_t>(sheet + kSheetFirstOffset),
                                 LoadLittleEndian32<int32_t>(sheet + kSheetSecondOffset),
                                 LoadLittleEndian32<int32_t>(sheet + kSheetThirdOffset)};
            for (size_t i = 0; i < kSheetExtraValues; ++i) {
                info.extraValues[i] =
                    LoadLittleEndian32<int32_t>(sheet + kSheetExtraValuesOffset + 4 * i);
            }
            info.record1.assign(reader.record1().begin(), reader.record1().end());
            info.record2.assign(reader.record2().begin(), reader.record2().end());
        }
        while (status == kStatusOk && reader.HasMoreCells()) {
            // Taken before ReadCell, so that a failure is told with the index of the record being
            // read; that cell enters none of the counts below.
            size_t record = reader.nextRecord();
            SheetDbCell cell;
            status = reader.ReadCell(cell);
            if (status != kStatusOk) {
                info.problemRecord = record;
                break;
            }
            ++info.cells;
            info.cellOrder.See(record, cell.row, cell.column);
            info.rows = std::max(info.rows, cell.row);
            info.columns = std::max(info.columns, cell.column);
            if (cell.hasAttribute) {
                ++info.attributes[cell.attribute];
            }
        }
        if (!in.SizeKnown()) {
            // A pipe: its length is what it holds to its end, counted but not kept. Beyond
            // what a record list can reach, the count stops.
            in.MeasureToEnd(0, kMaxCountedSize);
        }
        // Asked again, since the value stored at the start was taken before a pipe was measured.
        info.fileSize = in.Size();
        info.problem = status;
        return status;
    } catch (const std::bad_alloc&) {
        // info.problem is set only at the end of the pass, so here the returned status alone tells
        // the failure.
        return kStatusFromPdbOutOfMemory;
    }
}

}  // namespace tabrel
