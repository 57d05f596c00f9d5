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

// The fixed-line role of a line below the cells, 0 for the spacer and the lines after 512.
unsigned FixedLineRoleOf(int line) {
    switch (line) {
        case kRecord2Line:
            return kRoleRecord2;
        case kSheetLine:
            return kRoleSheet;
        case kRecord1Line:
            return kRoleRecord1;
        default:
            return line >= kFirstAttributeLine && line <= kLastAttributeLine ? kRoleAttributes : 0;
    }
}

// The line of the file on which offset of a line read from startLine stands: a line feed in a
// line stands for a line end inside a quoted field.
uint64_t FileLineAt(std::string_view line, uint64_t startLine, size_t offset) {
    return startLine + static_cast<uint64_t>(std::count(line.begin(), line.begin() + offset, '\n'));
}

// Notes in report what the fields of a line after 254 carry, or fail to carry, into the
// database.
void NoteFixedLine(int line, uint64_t sheetLine, uint64_t fileLine,
                   const std::vector<std::string>& fields, ConversionReport& report) {
    if (line == kSpacerLine) {
        return;  // noted for the whole line
    }
    const unsigned role = FixedLineRoleOf(line);
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (field.empty()) {
            continue;
        }
        if (role != 0 && IsCodedNumber(field)) {
            ++report.codedFields;
        }
        if (role != 0 && !IsCodedNumber(field)) {
            if (report.valueFields++ == 0) {
                report.firstValue = field;
                report.firstValuePlace = CsvPlace{fileLine, i + 1};
                report.firstValueLine = line;
            }
            report.lastValueLine = line;
            report.valueRoles |= role;
        } else if (role == 0 ||
                   (line == kSheetLine && i >= static_cast<size_t>(kSheetLineFields))) {
            ++report.skippedFields;
            report.lastSkippedLine = sheetLine;
            if (report.firstSkippedLine == 0) {
                report.firstSkippedLine = sheetLine;
            }
        }
    }
}

// Reads the whole CSV file into content. Returns kStatusOk or the failure's status, with its
// place in report.
ConvStatus ReadSheetCsv(InputFile& in, const Separators& separators, SheetContent& content,
                        ConversionReport& report) {
    CsvLineReader reader(in, separators.list);
    std::string line;
    std::vector<std::string> fields;
    for (uint64_t sheetLine = 1;; ++sheetLine) {
        // The line of the sheet, counted in logical lines; all lines after 512 play one role.
        const int number = static_cast<int>(
            std::min<uint64_t>(sheetLine, static_cast<uint64_t>(kLastAttributeLine) + 1));
        CsvLineReader::Result result = reader.ReadLine(line);
        switch (result) {
            case CsvLineReader::Result::kLine:
                break;
            case CsvLineReader::Result::kEnd:
                return kStatusOk;
            case CsvLineReader::Result::kTooLong:
                report.failure = CsvPlace{reader.startLine(), 0};
                return kStatusLineTooLong;
            case CsvLineReader::Result::kUnmatchedQuote:
                report.failure = CsvPlace{reader.quoteLine(), 0};
                return kStatusUnmatchedQuote;
        }
        fields.clear();
        CsvLineFlaws flaws;
        int count = line.empty() ? 0 : SplitCsvLine(line, fields, separators, flaws);
        if (count < 0) {
            report.failure = CsvPlace{reader.startLine(), 0};
            return kStatusUnmatchedQuote;
        }
        // After SplitCsvLine the last field is non-empty, so the field count is the position of
        // the last non-empty field.
        if (count > kSheetColumns ||
            (HasColumnPositions(number) && fields.size() > static_cast<size_t>(kSheetColumns))) {
            size_t position = static_cast<size_t>(kSheetColumns) + 1;
            if (count > kSheetColumns) {
                // The position of the first non-empty field beyond the limit.
                int seen = 0;
                for (position = 0; position < fields.size(); ++position) {
                    if (!fields[position].empty() && ++seen > kSheetColumns) {
                        break;
                    }
                }
                ++position;
            }
            report.failure = CsvPlace{reader.startLine(), position};
            return kStatusTooManyColumns;
        }
        if (number <= kSheetRows) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].size() > kMaxCellTextLength) {
                    report.failure = CsvPlace{reader.startLine(), i + 1};
                    return kStatusLineTooLong;
                }
            }
        }
        if (flaws.strayQuoteField != 0) {
            report.strayQuotes.Note(
                CsvPlace{FileLineAt(line, reader.startLine(), flaws.strayQuoteOffset),
                         flaws.strayQuoteField});
        }
        if (flaws.textAfterQuoteField != 0) {
            report.textAfterQuotes.Note(
                CsvPlace{FileLineAt(line, reader.startLine(), flaws.textAfterQuoteOffset),
                         flaws.textAfterQuoteField});
        }
        if (number == kSpacerLine && count > 0 && report.spacerLineUsed == 0) {
            report.spacerLineUsed = reader.startLine();
        }
        TakeLine(number, fields, content);
        if (number > kSheetRows) {
            NoteFixedLine(number, sheetLine, reader.startLine(), fields, report);
        }
    }
}

// Notes the cells whose earlier text was a formula and whose text in the CSV file is another
// text that is no formula: a spreadsheet saved the formula's value.
void NoteFormulaValues(const SheetContent& content,
                       const std::vector<SheetExtras::Formula>& formulas,
                       ConversionReport& report) {
    // Both are in row and column order.
    auto formula = formulas.begin();
    for (const CellText& cell : content.cells) {
        auto before = [&cell](const SheetExtras::Formula& f) {
            return f.row != cell.row ? f.row < cell.row : f.column < cell.column;
        };
        while (formula != formulas.end() && before(*formula)) {
            ++formula;
        }
        if (formula == formulas.end()) {
            return;
        }
        if (formula->row != cell.row || formula->column != cell.column) {
            continue;
        }
        std::string_view text = std::string_view(content.texts).substr(cell.offset, cell.length);
        if (text != formula->text && !text.starts_with('=')) {
            if (report.formulaValueCount++ < CsvPlaces::kKept) {
                report.formulaValues.push_back(
                    FormulaValue{cell.row, cell.column, std::string(text), formula->text});
            }
        }
    }
}

}  // namespace

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report, const CsvToPdbOptions& options) {
    const SheetExtras* keep = options.keep;
    ConversionReport ownReport;
    ConversionReport& notes = report ? *report : ownReport;
    try {
        SheetContent content;
        FileIdentity inputIdentity;
        {
            InputFile in;
            if (!in.Open(csvPath)) {
                notes.failureReason = in.openFailure();
                return kStatusCsvCannotOpen;
            }
            inputIdentity = in.Identity();
            // Room for every cell and every text at once (the texts fit the file and the
            // sheet): growing them would copy what was read so far, and untouched room costs
            // no memory.
            content.cells.reserve(static_cast<size_t>(kSheetRows) * kSheetColumns);
            content.texts.reserve(static_cast<size_t>(std::min<uint64_t>(
                in.Size(), uint64_t{kSheetRows} * kSheetColumns * kMaxCellTextLength)));
            if (ConvStatus status = ReadSheetCsv(in, separators, content, notes);
                status != kStatusOk) {
                return status;
            }
        }
        if (keep) {
            // The cells are the CSV file's; everything else comes from the earlier database.
            content.sheetBody = keep->sheetBody;
            content.record1Body = keep->record1Body;
            content.record2Body = keep->record2Body;
            content.attributes = keep->attributes;
            NoteFormulaValues(content, keep->formulas, notes);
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
            notes.failureReason = kOutputIsInput;
            return kStatusPdbCannotCreate;
        }
        ReplacementFile out;
        if (!out.Create(pdbPath)) {
            notes.failureReason = out.createFailure();
            return kStatusPdbCannotCreate;
        }
        const std::string name = options.databaseName
                                     ? options.databaseName->substr(0, kMaxNameLength)
                                     : DatabaseNameFor(pdbPath);
        WriteSheetDbHead(out, name, content.sheetBody, content.record1Body, content.record2Body,
                         bodySizes);
        std::string_view texts = content.texts;
        for (const CellText& cell : content.cells) {
            WriteSheetDbCell(out, cell.row, cell.column,
                             content.attributes.at(cell.row, cell.column),
                             texts.substr(cell.offset, cell.length));
        }
        out.Commit();
        notes.cells = content.cells.size();
        for (const CellText& cell : content.cells) {
            notes.rows = std::max(notes.rows, static_cast<int>(cell.row));
            notes.columns = std::max(notes.columns, static_cast<int>(cell.column));
        }
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusCsvOutOfMemory;
    }
}

}  // namespace tabrel
