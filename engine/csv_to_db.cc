#include "engine/csv_to_db.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/csv_input_notes.h"
#include "engine/csv_scanner_steps.h"
#include "engine/sheet_db.h"
#include "engine/sheet_to_db.h"
#include "platform/file.h"

namespace tabrel {

namespace {

static_assert(kCsvTextSlack <= SheetDbCellRecords::kTextSlack);

// What the CSV file gives the database, gathered while it is read.
struct SheetContent {
    SheetDbCellRecords cells;
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    std::vector<uint8_t> record1Body;
    std::vector<uint8_t> record2Body;
    AttributeGrid attributes{kDefaultCellAttribute};
    // The line of the file where each cell row begins (0: not read).
    std::array<uint64_t, kSheetRows + 1> rowLine{};
};

// Takes the coded number at position of a line below the cells into content by the line's
// role.
void TakeCodedNumber(int line, size_t position, int32_t value, SheetContent& content) {
    if (line == kRecord2Line) {
        AppendRecord2Entry(content.record2Body, static_cast<uint8_t>(position), value);
    } else if (line == kSheetLine) {
        if (position <= kSheetLineFields) {
            StoreLittleEndian32(content.sheetBody.data() + SheetLineFieldOffset(position), value);
        }
    } else if (line == kRecord1Line) {
        AppendRecord1Entry(content.record1Body, static_cast<uint8_t>(position), value);
    } else if (line >= kFirstAttributeLine && line <= kLastAttributeLine) {
        content.attributes.at(line - kSpacerLine, static_cast<int>(position)) = value;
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

// Counts coded numbers found on the line at fileLine: the first line with one is kept.
inline void NoteCodedFields(size_t coded, uint64_t fileLine, ConversionReport& report) {
    if (report.codedFields == 0 && coded != 0) {
        report.firstCodedLine = fileLine;
    }
    report.codedFields += coded;
}

// Notes in report what a non-empty field of a line after 254 carries, or fails to carry, into
// the database.
void NoteFixedField(int line, unsigned role, uint64_t sheetLine, uint64_t fileLine, size_t position,
                    std::string_view field, bool coded, ConversionReport& report) {
    if (line == kSpacerLine) {
        ++report.spacerFields;
        return;  // noted for the whole line
    }
    if (role != 0 && coded) {
        NoteCodedFields(1, fileLine, report);
    }
    if (role != 0 && !coded) {
        if (report.valueFields++ == 0) {
            report.firstValue = field;
            report.firstValuePlace = CsvPlace{fileLine, position};
            report.firstValueLine = line;
        }
        report.lastValueLine = line;
        report.valueRoles |= role;
    } else if (role == 0 ||
               (line == kSheetLine && position > static_cast<size_t>(kSheetLineFields))) {
        ++report.skippedFields;
        report.lastSkippedLine = sheetLine;
        if (report.firstSkippedLine == 0) {
            report.firstSkippedLine = sheetLine;
        }
    }
}

// True for a coded number that was read as the nearest end of the 32-bit range. Only those
// two values are looked at again.
TABREL_HOT_INLINE bool IsHeldNumber(int32_t value, std::string_view text) {
    return (value == INT32_MAX || value == INT32_MIN) && CodedNumberOutOfRange(text);
}

// Takes a non-empty field of a line below the cells into content by the line's role, and
// notes in report what it carries.
inline void TakeFixedField(int line, size_t position, std::string_view text, SheetContent& content,
                           uint64_t sheetLine, uint64_t fileLine, ConversionReport& report) {
    int32_t value = 0;
    const bool coded = ReadCodedNumber(text, value);
    const unsigned role = FixedLineRoleOf(line);
    if (coded) {
        TakeCodedNumber(line, position, value, content);
        if (role != 0 && IsHeldNumber(value, text)) [[unlikely]] {
            report.heldNumbers.Note(CsvPlace{fileLine, position});
        }
    }
    NoteFixedField(line, role, sheetLine, fileLine, position, text, coded, report);
}

// The line of the file on which offset of a line read from startLine stands: a line feed in a
// line stands for a line end inside a quoted field.
uint64_t FileLineAt(std::string_view line, uint64_t startLine, size_t offset) {
    return startLine + static_cast<uint64_t>(std::count(line.begin(), line.begin() + offset, '\n'));
}

// ---- The checks of every line, the same for both ways of reading it ----
// Reader: CsvLineReader or CsvScanner, of which these take the places of a line's failure.

// A file fails with too many rows when bytes follow its last line (sheetLine past it).
template <class Reader>
ConvStatus CheckLineCount(uint64_t sheetLine, Reader& reader, ConversionReport& report) {
    if (sheetLine > kCsvMostLines && reader.BytesFollow()) {
        report.failure = CsvPlace{reader.fileLine(), 0};
        return kStatusTooManyRows;
    }
    return kStatusOk;
}

// A line over the length limit fails at its start, naming the quotation mark left open there.
template <class Reader>
ConvStatus LineTooLong(const Reader& reader, ConversionReport& report) {
    report.failure = CsvPlace{reader.startLine(), 0};
    report.openQuoteLine = reader.openAtLimit() ? reader.quoteLine() : 0;
    return kStatusLineTooLong;
}

// A quotation mark that is never closed fails at its line.
template <class Reader>
ConvStatus UnmatchedQuote(const Reader& reader, ConversionReport& report) {
    report.failure = CsvPlace{reader.quoteLine(), 0};
    return kStatusUnmatchedQuote;
}

// Lines whose fields stand for columns of the sheet, so that no non-empty field may lie beyond
// the last column.
bool HasColumnPositions(int line) {
    return line <= kSheetRows || line == kRecord2Line || line == kRecord1Line ||
           (line >= kFirstAttributeLine && line <= kLastAttributeLine);
}

// A line has too many columns with more non-empty fields than the sheet has columns, or, where
// its fields stand for columns, a field beyond the last (lastPosition: its last field's).
bool HasTooManyColumns(int line, size_t nonEmptyFields, size_t lastPosition) {
    return nonEmptyFields > static_cast<size_t>(kSheetColumns) ||
           (HasColumnPositions(line) && lastPosition > static_cast<size_t>(kSheetColumns));
}

// The two rules of a cell line's field: one beyond the last column fails the line when it
// ends, and a text over the longest a cell holds fails it at its first such field.
TABREL_HOT_INLINE bool BeyondLastColumn(size_t position) {
    return position > static_cast<size_t>(kSheetColumns);
}
TABREL_HOT_INLINE bool TooLongForCell(size_t length) {
    return length > kMaxCellTextLength;
}

// Notes the shapes that the writer never writes found on a line (field 0: none).
void NoteLineFlaws(CsvFlawPlace nul, CsvFlawPlace stray, CsvFlawPlace after,
                   ConversionReport& report) {
    if (nul.field != 0) {
        report.nulCuts.Note(CsvPlace{nul.line, nul.field});
    }
    if (stray.field != 0) {
        report.strayQuotes.Note(CsvPlace{stray.line, stray.field});
    }
    if (after.field != 0) {
        report.textAfterQuotes.Note(CsvPlace{after.line, after.field});
    }
}

// Notes the first use of the spacer line (line 255), which the database does not keep.
void NoteSpacerLine(int line, size_t nonEmptyFields, uint64_t startLine, ConversionReport& report) {
    if (line == kSpacerLine && nonEmptyFields > 0 && report.spacerLineUsed == 0) {
        report.spacerLineUsed = startLine;
    }
}

// ---- The lines near line 255 and the decimal symbol in texts (csv_input_notes.h) ----

// The first non-empty field of a line's bytes may be a coded number: what stands there, up to
// the list separator or between quotation marks, is one. (A field with a doubled quotation mark
// is taken for none: the writer writes none there, nor does a spreadsheet.)
bool MayStartWithCodedNumber(std::string_view bytes, char list) {
    size_t at = bytes.find_first_not_of(list);
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view text;
    if (bytes[at] == csv_form::kQuote) {
        const size_t close = bytes.find(csv_form::kQuote, at + 1);
        if (close == std::string_view::npos) {
            return true;  // the tokenizer tells
        }
        text = bytes.substr(at + 1, close - at - 1);
    } else {
        text = bytes.substr(at, bytes.find(list, at) - at);
    }
    FixedLineShape first;
    first.Begin();
    first.Take(text);
    return first.kind == FixedLineShape::Kind::kCoded;
}

// Takes the non-empty fields of a line cut by SplitCsvLine into shape.
void TakeShapeOfFields(FixedLineShape& shape, const std::vector<std::string>& fields) {
    for (const std::string& text : fields) {
        if (!text.empty()) {
            shape.Take(text);
        }
    }
}

// What the probe of the lines near line 255 needs besides the reading loop's state.
struct ProbeState {
    FixedBlockProbe probe;
    std::string line;
    std::vector<std::string> fields;
};

// Takes into the probe the shape of a line of its window, read last by scanner. A line below
// the cells gives it from its coded numbers, found by the line's taker (coded of them, and the
// other fields), or from its fields. A cell line, whose fields the taker did not keep, is cut
// again only when its first field may be a coded number (cells hardly ever are); else it is of
// no fixed line's shape.
TABREL_APART void TakeLineShape(ProbeState& state, int number, const CsvScanner& scanner,
                                const Separators& separators, size_t coded,
                                std::span<const CsvFieldSpan> fields, std::string& scratch) {
    FixedLineShape& shape = state.probe.Line(number);
    shape.Begin();
    if (number > kSheetRows) {
        shape.TakeCoded(coded);
        for (const CsvFieldSpan& field : fields) {
            shape.Take(scanner.Text(field, scratch));
        }
    } else if (scanner.nonEmptyFields() != 0) {
        if (MayStartWithCodedNumber(scanner.bytes(), separators.list)) {
            state.line.clear();
            scanner.AppendLogicalLine(state.line);
            state.fields.clear();
            SplitCsvLine(state.line, state.fields, separators);
            TakeShapeOfFields(shape, state.fields);
        } else {
            shape.kind = FixedLineShape::Kind::kOther;
        }
    }
    shape.End(scanner.startLine(), scanner.nonEmptyFields(), scanner.lastPosition());
}

// ReadSheetCsv for a quotation mark as list separator, which the scanner does not cut as the
// tokenizer does: each line read whole and cut by SplitCsvLine. It serves the engine's
// contract (any separators its caller gives) alone: the tool (and so the page) and the dialog
// refuse a quotation mark as separator before they convert, so that only a direct caller of
// the engine reaches it, its tests and the differential checks. (The texts whose decimal
// symbol is mapped are not noted here: the fields come mapped.)
ConvStatus ReadSheetCsvByLines(InputFile& in, const Separators& separators, SheetContent& content,
                               ConversionReport& report) {
    CsvLineReader reader(in, separators.list);
    std::string line;
    std::vector<std::string> fields;
    FixedBlockProbe probe;
    for (uint64_t sheetLine = 1;; ++sheetLine) {
        const int number = static_cast<int>(
            std::min<uint64_t>(sheetLine, static_cast<uint64_t>(kLastAttributeLine) + 1));
        if (ConvStatus status = CheckLineCount(sheetLine, reader, report); status != kStatusOk) {
            return status;
        }
        switch (reader.ReadLine(line)) {
            case CsvLineReader::Result::kLine:
                break;
            case CsvLineReader::Result::kEnd:
                report.fixedLinesShift = probe.Recognise();
                return kStatusOk;
            case CsvLineReader::Result::kTooLong:
                return LineTooLong(reader, report);
            case CsvLineReader::Result::kUnmatchedQuote:
                return UnmatchedQuote(reader, report);
        }
        fields.clear();
        CsvLineFlaws flaws;
        int count = line.empty() ? 0 : SplitCsvLine(line, fields, separators, flaws);
        if (count < 0) {
            report.failure = CsvPlace{reader.startLine(), 0};
            return kStatusUnmatchedQuote;
        }
        if (HasTooManyColumns(number, static_cast<size_t>(count), fields.size())) {
            size_t position = static_cast<size_t>(kSheetColumns) + 1;
            if (count > kSheetColumns) {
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
            content.rowLine[static_cast<size_t>(number)] = reader.startLine();
            for (size_t i = 0; i < fields.size(); ++i) {
                if (TooLongForCell(fields[i].size())) {
                    report.failure = CsvPlace{reader.startLine(), i + 1};
                    return kStatusLineTooLong;
                }
            }
        }
        // The places of the flaws, on the line of the file where each lies.
        auto flawAt = [&](size_t field, size_t offset) {
            return field == 0 ? CsvFlawPlace{}
                              : CsvFlawPlace{FileLineAt(line, reader.startLine(), offset), field};
        };
        NoteLineFlaws(CsvFlawPlace{}, flawAt(flaws.strayQuoteField, flaws.strayQuoteOffset),
                      flawAt(flaws.textAfterQuoteField, flaws.textAfterQuoteOffset), report);
        NoteSpacerLine(number, static_cast<size_t>(count), reader.startLine(), report);
        if (FixedBlockProbe::Watches(number)) {
            FixedLineShape& shape = probe.Line(number);
            shape.Begin();
            TakeShapeOfFields(shape, fields);
            shape.End(reader.startLine(), static_cast<size_t>(count), fields.size());
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string& text = fields[i];
            if (text.empty()) {
                continue;
            }
            if (number <= kSheetRows) {
                content.cells.Add(static_cast<uint8_t>(number), static_cast<uint8_t>(i + 1),
                                  text.size(), [&text](char* destination) {
                                      std::memcpy(destination, text.data(), text.size());
                                  });
            } else {
                TakeFixedField(number, i + 1, text, content, sheetLine, reader.startLine(), report);
            }
        }
    }
}

// Reads the whole CSV file into content with the scanner. Returns kStatusOk or the failure's
// status, with its place in report. NoteDecimalSymbol: the separators' decimal symbol is not
// "." (its loop looks at the cells' texts besides taking them; the other does not).
template <bool NoteDecimalSymbol>
ConvStatus ReadSheetCsvScanned(InputFile& in, const Separators& separators, SheetContent& content,
                               ConversionReport& report) {
    CsvScanner scanner(in, separators);
    std::string scratch;
    // The cells of lines 1 to 254, laid out as records as they are read; a text over the
    // longest a cell holds fails the line, at its first.
    struct TakeCells {
        CsvScanner& scanner;
        SheetDbCellRecords& cells;
        uint8_t row = 0;
        size_t longField = 0;
        uint64_t longFieldLine = 0;
        // Returns whether the field became a cell.
        TABREL_HOT_INLINE bool operator()(const CsvFieldSpan& field) {
            if (BeyondLastColumn(field.position)) {
                scanner.NoteBeyond(field);
                return false;  // beyond the last column: the line fails when it ends
            }
            if (TooLongForCell(field.length)) {
                if (longField == 0) {
                    longField = field.position;
                    longFieldLine = scanner.LineOf(field);
                }
                return false;
            }
            cells.Add(row, static_cast<uint8_t>(field.position), field.length,
                      [&](char* destination) { scanner.CopyText(field, destination); });
            return true;
        }
    } takeCells{scanner, content.cells, 0, 0, 0};
    // The coded numbers of an attribute line, kept as they are read; the other fields are kept
    // for the line's notes, which wait until the line has passed its checks.
    struct TakeAttributes {
        CsvScanner& scanner;
        AttributeGrid& attributes;
        std::string& scratch;
        int row = 0;
        size_t coded = 0;
        std::vector<CsvFieldSpan> others;
        std::vector<CsvFieldSpan> held;  // coded numbers beyond the 32-bit range
        TABREL_HOT_INLINE void operator()(const CsvFieldSpan& field) {
            if (BeyondLastColumn(field.position)) {
                scanner.NoteBeyond(field);
                return;  // beyond the last column: the line fails when it ends
            }
            std::string_view text = scanner.Text(field, scratch);
            if (int32_t value = 0; ReadCodedNumber(text, value)) {
                attributes.at(row, static_cast<int>(field.position)) = value;
                ++coded;
                if (IsHeldNumber(value, text)) [[unlikely]] {
                    held.push_back(field);
                }
            } else {
                others.push_back(field);
            }
        }
    } takeAttributes{scanner, content.attributes, scratch, 0, 0, {}, {}};
    ProbeState probe;
    // With a decimal symbol other than ".": the cells, and the texts that are no numbers but
    // hold it.
    report.decimalSymbolTexts.symbol = separators.decimal;
    struct TakeNotedCells {
        TakeCells& cells;
        CsvScanner& scanner;
        DecimalSymbolTexts& decimalTexts;
        char decimal;
        TABREL_HOT_INLINE void operator()(const CsvFieldSpan& field) {
            if (cells(field) && MapsDecimalSymbolInText(scanner.RawText(field), decimal)) {
                decimalTexts.Note(CellRef{cells.row, static_cast<int>(field.position)},
                                  scanner.startLine());
            }
        }
    } takeNotedCells{takeCells, scanner, report.decimalSymbolTexts, separators.decimal};
    for (uint64_t sheetLine = 1;; ++sheetLine) {
        // The line of the sheet, counted in logical lines; all lines after 512 play one role.
        const int number = static_cast<int>(
            std::min<uint64_t>(sheetLine, static_cast<uint64_t>(kLastAttributeLine) + 1));
        const unsigned role = number > kSheetRows ? FixedLineRoleOf(number) : 0;
        if (ConvStatus status = CheckLineCount(sheetLine, scanner, report); status != kStatusOk) {
            return status;
        }
        CsvScanner::Result result;
        if (number <= kSheetRows) {
            takeCells.row = static_cast<uint8_t>(number);
            takeCells.longField = 0;
            if constexpr (NoteDecimalSymbol) {
                result = scanner.NextLine(takeNotedCells);
            } else {
                result = scanner.NextLine(takeCells);
            }
        } else if (role == kRoleAttributes) {
            takeAttributes.row = number - kSpacerLine;
            takeAttributes.coded = 0;
            takeAttributes.others.clear();
            takeAttributes.held.clear();
            result = scanner.NextLine(takeAttributes);
        } else {
            result = scanner.NextLine();
        }
        switch (result) {
            case CsvScanner::Result::kLine:
                break;
            case CsvScanner::Result::kEnd:
                report.fixedLinesShift = probe.probe.Recognise();
                return kStatusOk;
            case CsvScanner::Result::kTooLong:
                if (scanner.splitUnmatched()) {
                    // A NUL inside a quoted field came first, before the limit.
                    return UnmatchedQuote(scanner, report);
                }
                return LineTooLong(scanner, report);
            case CsvScanner::Result::kUnmatchedQuote:
                return UnmatchedQuote(scanner, report);
        }
        const uint64_t startLine = scanner.startLine();
        if (scanner.splitUnmatched()) {
            return UnmatchedQuote(scanner, report);
        }
        const size_t count = scanner.nonEmptyFields();
        if (HasTooManyColumns(number, count, scanner.lastPosition())) {
            // The first non-empty field beyond the limit, or the column after the last; the
            // line on which that field, the first beyond the last column, begins.
            const bool extra = count > static_cast<size_t>(kSheetColumns);
            report.failure = extra
                                 ? CsvPlace{scanner.firstExtraLine(), scanner.firstExtraPosition()}
                                 : CsvPlace{scanner.beyondLastColumnLine(),
                                            static_cast<size_t>(kSheetColumns) + 1};
            return kStatusTooManyColumns;
        }
        if (number <= kSheetRows) {
            content.rowLine[static_cast<size_t>(number)] = startLine;
        }
        if (number <= kSheetRows && takeCells.longField != 0) {
            report.failure = CsvPlace{takeCells.longFieldLine, takeCells.longField};
            return kStatusLineTooLong;
        }
        NoteLineFlaws(scanner.nulCut(), scanner.strayQuote(), scanner.textAfterQuote(), report);
        NoteSpacerLine(number, count, startLine, report);
        if (role == kRoleAttributes) {
            // Most fields below the cells: the attribute lines' coded numbers, noted here as
            // NoteFixedField notes them.
            NoteCodedFields(takeAttributes.coded, startLine, report);
            for (const CsvFieldSpan& field : takeAttributes.held) {
                report.heldNumbers.Note(CsvPlace{startLine, field.position});
            }
            for (const CsvFieldSpan& field : takeAttributes.others) {
                NoteFixedField(number, role, sheetLine, startLine, field.position,
                               scanner.Text(field, scratch), false, report);
            }
        } else if (number > kSheetRows) {
            for (const CsvFieldSpan& field : scanner.fields()) {
                TakeFixedField(number, field.position, scanner.Text(field, scratch), content,
                               sheetLine, startLine, report);
            }
        }
        if (FixedBlockProbe::Watches(number)) {
            const bool attributes = role == kRoleAttributes;
            TakeLineShape(probe, number, scanner, separators, attributes ? takeAttributes.coded : 0,
                          attributes ? takeAttributes.others : scanner.fields(), scratch);
        }
    }
}

// Reads the whole CSV file into content. Returns kStatusOk or the failure's status, with its
// place in report.
ConvStatus ReadSheetCsv(InputFile& in, const Separators& separators, SheetContent& content,
                        ConversionReport& report) {
    if (separators.list == '"') {
        return ReadSheetCsvByLines(in, separators, content, report);
    }
    if (separators.decimal != csv_form::kInternalDecimalSymbol) {
        return ReadSheetCsvScanned<true>(in, separators, content, report);
    }
    return ReadSheetCsvScanned<false>(in, separators, content, report);
}

}  // namespace

namespace {

ConvStatus ConvertCsvInto(const char* csvPath, const char* pdbPath, const Separators& separators,
                          ConversionReport& report, const CsvToPdbOptions& options) {
    const SheetExtras* keep = options.sheet.keep;
    try {
        SheetContent content;
        FileIdentity inputIdentity;
        {
            InputFile in;
            if (!in.Open(csvPath)) {
                report.failureReason = in.openFailure();
                return kStatusInputCannotOpen;
            }
            inputIdentity = in.Identity();
            // Room for the records of a full sheet at once (their texts fit the file and the
            // sheet): growing it would copy what was read so far, and untouched room costs no
            // memory.
            content.cells.Reserve(
                static_cast<size_t>(kSheetRows) * kSheetColumns,
                static_cast<size_t>(std::min<uint64_t>(
                    in.Size(), uint64_t{kSheetRows} * kSheetColumns * kMaxCellTextLength)));
            if (ConvStatus status = ReadSheetCsv(in, separators, content, report);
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
            if (std::optional<AttributeGrid> moved =
                    CompareCellsWithEarlier(content.cells, content.rowLine, *keep,
                                            options.sheet.restoreSpellings, false, report)) {
                content.attributes = std::move(*moved);
            }
        }

        const std::string name = options.sheet.databaseName
                                     ? options.sheet.databaseName->substr(0, kMaxNameLength)
                                     : DatabaseNameFor(pdbPath);
        return WriteConvertedSheet(pdbPath, inputIdentity, name, content.sheetBody,
                                   content.record1Body, content.record2Body, content.attributes,
                                   content.cells, options.sheet.commit, report);
    } catch (const std::bad_alloc&) {
        return kStatusToPdbOutOfMemory;
    }
}

}  // namespace

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report, const CsvToPdbOptions& options) {
    ConversionReport ownReport;
    return ConvertCsvInto(csvPath, pdbPath, separators, report ? *report : ownReport, options);
}

}  // namespace tabrel
