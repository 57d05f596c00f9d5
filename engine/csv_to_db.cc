#include "engine/csv_to_db.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/sheet_db.h"
#include "platform/file.h"

namespace tabrel {
namespace {

// Where each field of the sheet line goes in the sheet record, by field position from 1.
size_t SheetLineFieldOffset(size_t position) {
    switch (position) {
        case 1:
            return kSheetFirstOffset;
        case 2:
            return kSheetSecondOffset;
        case 3:
            return kSheetThirdOffset;
        default:
            return kSheetExtraValuesOffset + 4 * (position - 4);
    }
}

// A non-empty cell of lines 1 to 254; its text lies in the sheet's text store.
struct CellText {
    uint8_t row;
    uint8_t column;
    uint32_t offset;
    uint32_t length;
};

// What the CSV file gives the database, gathered while it is read.
struct SheetContent {
    std::vector<CellText> cells;
    std::string texts;
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    std::vector<uint8_t> record1Body;
    std::vector<uint8_t> record2Body;
    AttributeGrid attributes{kDefaultCellAttribute};
};

// Lines whose fields stand for columns of the sheet, so that no non-empty field may lie beyond
// the last column.
bool HasColumnPositions(int line) {
    return line <= kSheetRows || line == kRecord2Line || line == kRecord1Line ||
           (line >= kFirstAttributeLine && line <= kLastAttributeLine);
}

// Takes the fields of one line into content by the line's role.
void TakeLine(int line, const std::vector<std::string>& fields, SheetContent& content) {
    if (line <= kSheetRows) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].empty()) {
                continue;
            }
            content.cells.push_back(CellText{static_cast<uint8_t>(line),
                                             static_cast<uint8_t>(i + 1),
                                             static_cast<uint32_t>(content.texts.size()),
                                             static_cast<uint32_t>(fields[i].size())});
            content.texts += fields[i];
        }
        return;
    }
    auto codedNumbers = [&fields](auto take) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (IsCodedNumber(fields[i])) {
                take(i + 1, CodedNumberValue(fields[i]));
            }
        }
    };
    if (line == kRecord2Line) {
        codedNumbers([&](size_t position, int32_t value) {
            AppendRecord2Entry(content.record2Body, static_cast<uint8_t>(position), value);
        });
    } else if (line == kSheetLine) {
        codedNumbers([&](size_t position, int32_t value) {
            if (position <= kSheetLineFields) {
                StoreLittleEndian32(content.sheetBody.data() + SheetLineFieldOffset(position),
                                    value);
            }
        });
    } else if (line == kRecord1Line) {
        codedNumbers([&](size_t position, int32_t value) {
            AppendRecord1Entry(content.record1Body, static_cast<uint8_t>(position), value);
        });
    } else if (line >= kFirstAttributeLine && line <= kLastAttributeLine) {
        int row = line - kSpacerLine;
        codedNumbers([&](size_t position, int32_t value) {
            content.attributes.at(row, static_cast<int>(position)) = value;
        });
    }
    // Line 258 and the lines after 512 carry nothing.
}

// Returns how many non-empty fields of a line after 254 carry nothing into the database: texts
// that are not coded numbers, every field of a line without a role, and the fields of the sheet
// line after its eleventh.
size_t SkippedFields(int line, const std::vector<std::string>& fields) {
    if (line <= kSheetRows) {
        return 0;
    }
    bool hasRole = line != kSpacerLine && line <= kLastAttributeLine;
    size_t skipped = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        bool taken = hasRole && IsCodedNumber(fields[i]) &&
                     (line != kSheetLine || i < static_cast<size_t>(kSheetLineFields));
        if (!fields[i].empty() && !taken) {
            ++skipped;
        }
    }
    return skipped;
}

// Reads the whole CSV file into content. Returns kStatusOk or the failure's status.
ConvStatus ReadSheetCsv(InputFile& in, const Separators& separators, SheetContent& content,
                        ConversionReport* report) {
    CsvLineReader reader(in, separators.list);
    std::string line;
    std::vector<std::string> fields;
    for (int number = 1;; ++number) {
        CsvLineReader::Result result = reader.ReadLine(line);
        if (result == CsvLineReader::Result::kEnd) {
            return kStatusOk;
        }
        if (result == CsvLineReader::Result::kTooLong) {
            return kStatusLineTooLong;
        }
        fields.clear();
        int count = line.empty() ? 0 : SplitCsvLine(line, fields, separators);
        if (count < 0) {
            return kStatusUnmatchedQuote;
        }
        // After SplitCsvLine the last field is non-empty, so the field count is the position of
        // the last non-empty field.
        if (count > kSheetColumns ||
            (HasColumnPositions(number) && fields.size() > static_cast<size_t>(kSheetColumns))) {
            return kStatusTooManyColumns;
        }
        TakeLine(number, fields, content);
        if (size_t skipped = report ? SkippedFields(number, fields) : 0; skipped > 0) {
            report->skippedFields += skipped;
            report->lastSkippedLine = number;
            if (report->firstSkippedLine == 0) {
                report->firstSkippedLine = number;
            }
        }
    }
}

}  // namespace

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report) {
    try {
        SheetContent content;
        FileIdentity inputIdentity;
        {
            InputFile in;
            if (!in.Open(csvPath)) {
                return kStatusCsvCannotOpen;
            }
            inputIdentity = in.Identity();
            if (ConvStatus status = ReadSheetCsv(in, separators, content, report);
                status != kStatusOk) {
                return status;
            }
        }

        content.sheetBody[kSheetClearedByte] &= static_cast<uint8_t>(~kSheetClearedBit);
        StoreBigEndian16(content.sheetBody.data() + kSheetCellCountOffset,
                         static_cast<uint16_t>(content.cells.size()));
        std::vector<uint32_t> bodySizes;
        bodySizes.reserve(kFixedRecords + content.cells.size());
        bodySizes.push_back(static_cast<uint32_t>(kSheetBodySize));
        bodySizes.push_back(static_cast<uint32_t>(content.record1Body.size()));
        bodySizes.push_back(static_cast<uint32_t>(content.record2Body.size()));
        for (const CellText& cell : content.cells) {
            bodySizes.push_back(CellBodySize(cell.length));
        }

        if (IdentifyPath(pdbPath).SameFileAs(inputIdentity)) {
            return kStatusPdbCannotCreate;
        }
        ReplacementFile out;
        if (!out.Create(pdbPath)) {
            return kStatusPdbCannotCreate;
        }
        WriteSheetDbHead(out, DatabaseNameFor(pdbPath), content.sheetBody, content.record1Body,
                         content.record2Body, bodySizes);
        std::string_view texts = content.texts;
        for (const CellText& cell : content.cells) {
            WriteSheetDbCell(out, cell.row, cell.column,
                             content.attributes.at(cell.row, cell.column),
                             texts.substr(cell.offset, cell.length));
        }
        out.Commit();
        if (report) {
            report->cells = content.cells.size();
            for (const CellText& cell : content.cells) {
                report->rows = std::max(report->rows, static_cast<int>(cell.row));
                report->columns = std::max(report->columns, static_cast<int>(cell.column));
            }
        }
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusCsvOutOfMemory;
    }
}

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath) {
    LoadLocaleSeparators();
    return ConvertCsvToPdb(csvPath, pdbPath, CurrentSeparators());
}

}  // namespace tabrel
