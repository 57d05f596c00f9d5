/*
 * Turns what a conversion counted and noted in its ConversionReport into a list of Finding records
 * with a kind, a severity, places and, for some, fixes to offer. The report is only read. The
 * public functions start an empty list and pass it down through the Add functions, so the order of
 * the calls is the order of the findings. A failed conversion gives one error finding alone; a
 * successful one gives the notes and warnings of its direction. Several report lists keep only
 * their first entries beside a full count, so a finding's count may exceed its number of items.
 */
#include "engine/findings.h"

#include <algorithm>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel {
namespace {

// A new finding at the end of out, to be filled in where it stands.
Finding& Add(std::vector<Finding>& out, FindingKind kind, Severity severity = Severity::kWarning) {
    // The reference points into the vector, and the next Add may move its elements. A caller
    // therefore has to be done with one finding before it adds another.
    Finding& finding = out.emplace_back();
    finding.kind = kind;
    finding.severity = severity;
    return finding;
}

// Field 0, the default, stands for the line as a whole.
FindingPlace AtLine(uint64_t line, size_t field = 0) {
    FindingPlace place;
    place.line = line;
    place.field = field;
    return place;
}

FindingPlace AtCell(int row, int column, uint64_t line = 0) {
    FindingPlace place;
    place.line = line;
    place.row = row;
    place.column = column;
    return place;
}

// Goes through AtCell without a line, as a database record has a number and a cell but no line.
FindingPlace AtRecord(size_t record, int row, int column) {
    FindingPlace place = AtCell(row, column);
    place.record = record;
    return place;
}

// For a changed cell, text is what it holds now and earlier is what it held before;
// AddFormulaValues and AddKeepFrom both rely on that order.
FindingItem Item(const FindingPlace& at, std::string text = {}, std::string earlier = {}) {
    FindingItem item;
    item.at = at;
    item.text = std::move(text);
    item.earlier = std::move(earlier);
    return item;
}

// A finding of fields of the CSV file, when there are any.
void AddPlaces(std::vector<Finding>& out, FindingKind kind, const CsvPlaces& places,
               std::vector<Fix> fixes = {}) {
    // This test also guards the call of front() below, which needs at least one kept place. A
    // count above zero must therefore come with a non-empty first list.
    if (places.count == 0) {
        return;
    }
    Finding& finding = Add(out, kind);
    for (const CsvPlace& place : places.first) {
        finding.items.push_back(Item(AtLine(place.line, place.field)));
    }
    // The finding as a whole points at the first place, while count covers also those that were
    // not kept as items.
    finding.at = finding.items.front().at;
    finding.count = places.count;
    finding.fixes = std::move(fixes);
}

// A finding of cells, when there are any.
template <size_t Kept>
Finding& AddCells(std::vector<Finding>& out, FindingKind kind, Severity severity,
                  const FirstFew<CellRef, Kept>& cells) {
    // The count is not tested here: an empty list would still add a finding, so each caller tests
    // it first. The finding's own place is left for the caller to set.
    Finding& finding = Add(out, kind, severity);
    for (const CellRef& cell : cells.first) {
        finding.items.push_back(Item(AtCell(cell.row, cell.column)));
    }
    finding.count = cells.count;
    return finding;
}

// A plain table longer than a sheet: its lines after 254 hold texts and no coded number.
bool IsLongTable(const ConversionReport& report) {
    // One coded number is enough to rule out a plain table, and so is a first value such as
    // "#REF!", which points to a spreadsheet that saved results in place of formulas.
    return report.valueFields != 0 && report.codedFields == 0 &&
           !LooksLikeSpreadsheetError(report.firstValue);
}

// Gives one finding for all skipped texts, with their number and the range of lines they span, not
// a place for each.
void AddSkippedTexts(std::vector<Finding>& out, const ConversionReport& report) {
    if (report.skippedFields == 0) {
        return;
    }
    Finding& finding = Add(out, FindingKind::kSkippedTexts);
    finding.number = static_cast<int64_t>(report.skippedFields);
    finding.first = report.firstSkippedLine;
    finding.last = report.lastSkippedLine;
}

// The note that stands for the warnings that a wrong list separator explains.
void AddLeftOut(std::vector<Finding>& out, const ConversionReport& report, bool keepingFrom) {
    // The finding is added before it is known whether anything goes into it. Nothing else is added
    // to out meanwhile, so the pop_back at the end takes away this finding and no other.
    Finding& finding = Add(out, FindingKind::kLeftOutForSeparator, Severity::kNote);
    auto add = [&finding](FindingKind kind, uint64_t number) {
        FindingItem item;
        item.kind = kind;
        item.number = number;
        finding.items.push_back(std::move(item));
    };
    // Both quote warnings are joined in one item: 3 stray quotes and 2 texts after quotes give a
    // single kStrayQuote item with number 5.
    if (size_t quotes = report.strayQuotes.count + report.textAfterQuotes.count; quotes != 0) {
        add(FindingKind::kStrayQuote, quotes);
    }
    // These conditions follow those of AddCsv, so that the note speaks of warnings that would
    // otherwise have been given. A change to one set has to be considered for the other.
    if (report.spacerLineUsed != 0 && !IsLongTable(report)) {
        add(FindingKind::kSpacerLineUsed, 1);
    }
    if (report.valueFields != 0 && !keepingFrom) {
        add(FindingKind::kNotCodedNumbers, report.valueFields);
    }
    if (report.formulaValueCount != 0) {
        add(FindingKind::kFormulaBecameValue, report.formulaValueCount);
    }
    // Here count is the number of kinds left out, not of fields: 5 quotes and a used spacer line
    // make 2.
    finding.count = finding.items.size();
    if (finding.count == 0) {
        out.pop_back();
    }
}

// The lines below the cells off their place. keepingFrom: what they carry comes from the
// earlier database, so only what they did to the cells matters.
void AddLinesBelowMoved(std::vector<Finding>& out, const FixedLinesShift& shift, bool keepingFrom) {
    // A positive shift means rows were inserted above the lines, a negative one that rows were
    // deleted. A deletion is told even with keepingFrom and no field off its place; an insertion
    // is not.
    const bool inserted = shift.rows > 0;
    if (shift.rows == 0 || (keepingFrom && inserted && shift.fieldsOffPlace == 0)) {
        return;
    }
    Finding& finding = Add(out, FindingKind::kLinesBelowMoved);
    finding.at = AtLine(shift.fileLine);
    finding.number = shift.rows;
    finding.first = static_cast<uint64_t>(shift.firstLine);
    finding.count = shift.fieldsOffPlace;
    // kMisread is set only without keepingFrom, since otherwise the content of these lines is
    // taken from the earlier database and not from the file.
    finding.flags = (shift.savedValues ? kSavedValues : 0u) | (keepingFrom ? 0u : kMisread);
    // The fix carries an unsigned number of rows and its kind gives the direction. A shift of 2
    // offers to delete 2 rows at firstLine, a shift of -3 to insert 3 there; finding.number keeps
    // the sign.
    const auto rows = static_cast<uint64_t>(shift.rows > 0 ? shift.rows : -shift.rows);
    finding.fixes.push_back(
        Fix{inserted ? FixKind::kDeleteRows : FixKind::kInsertRows, rows, finding.first});
    // Keeping from the earlier database is offered only where it is not already in use, and only
    // for inserted rows.
    if (inserted && !keepingFrom) {
        finding.fixes.push_back(Fix{FixKind::kKeepFromEarlier});
    }
}

// The fields below the cells that are no coded numbers: the rows of a plain table longer than
// a sheet, or what a spreadsheet saved in place of formulas.
void AddValueFields(std::vector<Finding>& out, const ConversionReport& report) {
    if (IsLongTable(report)) {
        // The rows after 254 of a plain table, line 258 among them.
        Finding& finding = Add(out, FindingKind::kRowsBeyondSheet);
        // Fields on the spacer line are counted apart from the value fields, so they are added
        // here: 40 value fields and 3 spacer fields give 43.
        finding.number = static_cast<int64_t>(report.valueFields + report.spacerFields);
        finding.first = static_cast<uint64_t>(report.firstValueLine);
        finding.last = static_cast<uint64_t>(report.lastValueLine);
        finding.at = AtLine(report.firstValuePlace.line);
        if (report.spacerFields != 0) {
            const auto spacer = static_cast<uint64_t>(kSpacerLine);
            if (spacer < finding.first) {
                // The place moves together with first, or the finding would point to a later line
                // than the one its range begins with.
                finding.first = spacer;
                finding.at = AtLine(report.spacerLineUsed);
            }
            finding.last = std::max(finding.last, spacer);
        }
        return;
    }
    // Reached when the file also holds coded numbers or when the first value looks like a
    // spreadsheet error. The flag below tells these apart: kSavedValues is set only for the error
    // text.
    Finding& finding = Add(out, FindingKind::kNotCodedNumbers);
    finding.number = static_cast<int64_t>(report.valueFields);
    finding.first = static_cast<uint64_t>(report.firstValueLine);
    finding.last = static_cast<uint64_t>(report.lastValueLine);
    finding.text = report.firstValue;
    finding.at = AtLine(report.firstValuePlace.line, report.firstValuePlace.field);
    finding.which = report.valueRoles;
    finding.flags = LooksLikeSpreadsheetError(report.firstValue) ? kSavedValues : 0u;
    finding.fixes = {Fix{FixKind::kSaveWithFormulas}, Fix{FixKind::kKeepFromEarlier}};
}

// Lists cells whose formula gave way to a value. The fix depends on the source: in a workbook the
// formulas have to be typed back, while a CSV file can be saved again with formulas.
void AddFormulaValues(std::vector<Finding>& out, const ConversionReport& report, bool workbook) {
    if (report.formulaValueCount == 0) {
        return;
    }
    Finding& finding = Add(out, FindingKind::kFormulaBecameValue);
    for (const FormulaValue& cell : report.formulaValues) {
        finding.items.push_back(Item(AtCell(cell.row, cell.column), cell.value, cell.formula));
    }
    finding.count = report.formulaValueCount;
    finding.fixes = {Fix{workbook ? FixKind::kTypeFormulasBack : FixKind::kSaveWithFormulas}};
}

// Some findings explain others, so the explaining ones are tested first and silence those that
// would only repeat the same cause.
void AddCsv(std::vector<Finding>& out, const ConversionReport& report, bool keepingFrom,
            bool wrongSeparator) {
    AddPlaces(out, FindingKind::kNulCut, report.nulCuts, {Fix{FixKind::kRemoveNul}});
    // NUL cuts and skipped texts are told in full whatever the separator. The other warnings of
    // this function are dropped or summed up in the one note of AddLeftOut.
    if (wrongSeparator) {
        AddLeftOut(out, report, keepingFrom);
        AddSkippedTexts(out, report);
        return;
    }
    AddLinesBelowMoved(out, report.fixedLinesShift, keepingFrom);
    if (const DecimalSymbolTexts& texts = report.decimalSymbolTexts; texts.count != 0) {
        // The items name the cells, while the finding itself points to the first line of the file
        // with such a text.
        Finding& finding =
            AddCells(out, FindingKind::kDecimalSymbolInTexts, Severity::kNote, texts);
        finding.character = texts.symbol;
        finding.at = AtLine(texts.firstLine);
    }
    // The lines below the cells off their place explain line 258, and the texts where their
    // coded numbers belong unless a spreadsheet saved values.
    const bool shifted = report.fixedLinesShift.rows != 0;
    AddPlaces(out, FindingKind::kStrayQuote, report.strayQuotes);
    AddPlaces(out, FindingKind::kTextAfterQuote, report.textAfterQuotes);
    if (report.spacerLineUsed != 0 && !IsLongTable(report) && !shifted) {
        Finding& finding = Add(out, FindingKind::kSpacerLineUsed);
        finding.at = AtLine(report.spacerLineUsed);
    }
    // With the lines off their place, value fields are told only if a spreadsheet saved values,
    // because the shift alone would account for them otherwise. With keepingFrom they are not told
    // at all, as they are not used.
    if (report.valueFields != 0 && !keepingFrom &&
        (!shifted || report.fixedLinesShift.savedValues)) {
        AddValueFields(out, report);
    }
    if (!keepingFrom) {
        AddPlaces(out, FindingKind::kNumberOutOfRange, report.heldNumbers);
    }
    AddSkippedTexts(out, report);
    AddFormulaValues(out, report, false);
}

// Reports how the new cells compare with the earlier database. AddWorkbook calls this without
// asking whether there was one, so each block depends on the report being empty in that case.
void AddKeepFrom(std::vector<Finding>& out, const ConversionReport& report, bool workbook) {
    // A workbook's places are its cells alone.
    auto line = [workbook](uint64_t fileLine) { return workbook ? 0 : fileLine; };
    if (report.codedFields != 0) {
        Finding& finding = Add(out, FindingKind::kCodedNumbersUnused, Severity::kNote);
        finding.at = AtLine(report.firstCodedLine);
    }
    const CellMoves& moves = report.moves;
    // Moves of rows and of columns share one finding, and either of the two lists may be empty.
    if (!moves.rows.empty() || !moves.columns.empty()) {
        Finding& finding = Add(out, FindingKind::kLinesMoved, Severity::kNote);
        finding.at = AtLine(line(moves.line));
        finding.movedRows = moves.rows;
        finding.movedColumns = moves.columns;
    }
    if (moves.undecided.count != 0) {
        Finding& finding =
            AddCells(out, FindingKind::kAttributeUndecided, Severity::kWarning, moves.undecided);
        finding.at = AtLine(line(moves.undecidedLine));
        finding.fixes = {Fix{FixKind::kSetAttributesAgain}};
    }
    if (report.respelled.count != 0) {
        // The same cells are a note when their earlier spelling was given back, and a warning with
        // a fix to offer when it was not.
        const bool restored = report.respelledRestored;
        Finding& finding =
            Add(out, FindingKind::kRespelled, restored ? Severity::kNote : Severity::kWarning);
        for (const Respelled& cell : report.respelled.first) {
            finding.items.push_back(
                Item(AtCell(cell.row, cell.column, line(cell.line)), cell.now, cell.before));
        }
        finding.count = report.respelled.count;
        if (!restored) {
            finding.fixes = {Fix{FixKind::kKeepSpellings}};
        }
    }
}

// These findings name places by record number and cell, and the function serves both conversions
// that read a database.
void AddDatabase(std::vector<Finding>& out, const ConversionReport& report) {
    if (const CellOrder& order = report.cellOrder; order.count != 0) {
        Finding& finding = Add(out, FindingKind::kRecordOutOfOrder);
        for (const CellOrder::Record& record : order.first) {
            FindingItem item = Item(AtRecord(record.record, record.row, record.column));
            // The item holds both ends of the step back: if a record for row 3, column 1 follows
            // one for row 5, column 2, at is the first cell and from the second.
            item.from = AtCell(record.previousRow, record.previousColumn);
            finding.items.push_back(std::move(item));
        }
        finding.count = order.count;
    }
    if (report.cutTextCount != 0) {
        Finding& finding = Add(out, FindingKind::kTextCut);
        for (const ConversionReport::CutText& cut : report.cutTexts) {
            FindingItem item = Item(AtRecord(cut.record, cut.row, cut.column));
            item.character = cut.lost;
            finding.items.push_back(std::move(item));
        }
        finding.count = report.cutTextCount;
    }
    // Each character gets a finding of its own, and its index goes into which. The order of
    // regionalCharacterTexts is thus part of what a finding means and must agree with whoever
    // reads which.
    for (size_t i = 0; i < report.regionalCharacterTexts.size(); ++i) {
        const RegionalCharacterTexts& texts = report.regionalCharacterTexts[i];
        if (texts.count == 0) {
            continue;
        }
        Finding& finding =
            AddCells(out, FindingKind::kRegionalCharacterInTexts, Severity::kNote, texts);
        finding.which = static_cast<unsigned>(i);
        finding.character = texts.character;
        finding.becomes = texts.becomes;
        finding.fixes = {Fix{FixKind::kConvertToWorkbook}};
    }
}

// A workbook's note, of its cells or of the workbook as a whole.
void AddWorkbookNote(std::vector<Finding>& out, const WorkbookNote& note) {
    // Starts as kNumberShownAs, which the first five cases keep and the others replace. The switch
    // has no default, so a new note kind without a case would go out as kNumberShownAs too.
    Finding& finding = Add(out, FindingKind::kNumberShownAs, Severity::kNote);
    finding.at = AtCell(note.row, note.column);
    finding.text = note.text;
    finding.other = note.worksheet;
    finding.number = note.number;
    switch (note.kind) {
        case WorkbookNoteKind::kShownAsDate:
        case WorkbookNoteKind::kShownAsTime:
        case WorkbookNoteKind::kShownAsPercentage:
        case WorkbookNoteKind::kShownAsAmount:
        case WorkbookNoteKind::kShownScientific:
            // The offset counts from kShownAsDate, which gives 0. That enumerator has to come
            // before the other four, since one ahead of it would wrap round to a huge unsigned
            // number.
            finding.which = static_cast<unsigned>(note.kind) -
                            static_cast<unsigned>(WorkbookNoteKind::kShownAsDate);
            finding.fixes = {Fix{FixKind::kTypeAsText}};
            break;
        case WorkbookNoteKind::kNegativeZero:
            finding.kind = FindingKind::kNegativeZero;
            finding.fixes = {Fix{FixKind::kTypeAsText}};
            break;
        case WorkbookNoteKind::kTruthValue:
            finding.kind = FindingKind::kTruthValue;
            break;
        case WorkbookNoteKind::kErrorValue:
            finding.kind = FindingKind::kErrorValue;
            // The one workbook note raised to a warning; the other kinds keep the severity they
            // were added with.
            finding.severity = Severity::kWarning;
            finding.fixes = {Fix{FixKind::kChangeCell}};
            break;
        case WorkbookNoteKind::kDateText:
            finding.kind = FindingKind::kDateText;
            break;
        case WorkbookNoteKind::kOtherWorksheets:
            finding.kind = FindingKind::kOtherWorksheets;
            // For this kind the names move over: text takes the note's worksheet and other takes
            // the note's other name, in place of the values set before the switch.
            finding.text = note.worksheet;
            finding.other = note.other;
            finding.flags = note.first ? kFirstWorksheet : 0u;
            break;
        case WorkbookNoteKind::kNoExtras:
            finding.kind = FindingKind::kNoExtrasWorksheet;
            finding.other = note.other;
            break;
        case WorkbookNoteKind::kSheetBitCleared:
            finding.kind = FindingKind::kSheetBitCleared;
            break;
    }
}

void AddWorkbook(std::vector<Finding>& out, const ConversionReport& report) {
    // Gives at most one finding for each kind of rewriting, with the kind's index in which.
    for (size_t kind = 0; kind < kTextRewriteKinds; ++kind) {
        if (report.rewrittenTexts[kind].count != 0) {
            Finding& finding = AddCells(out, FindingKind::kTextsRewritten, Severity::kNote,
                                        report.rewrittenTexts[kind]);
            finding.which = static_cast<unsigned>(kind);
        }
    }
    const FirstFew<WorkbookNote, 20>& notes = report.workbookNotes;
    for (const WorkbookNote& note : notes.first) {
        AddWorkbookNote(out, note);
    }
    // At most 20 notes are kept, but all are counted. With 27 notes, 20 findings are followed by
    // one whose count is 7.
    if (notes.count > notes.first.size()) {
        Finding& finding = Add(out, FindingKind::kMoreWorkbookNotes, Severity::kNote);
        finding.count = notes.count - notes.first.size();
    }
    AddFormulaValues(out, report, true);
    AddKeepFrom(out, report, true);
}

}  // namespace

// Looks only at the start of the text and minds upper and lower case: "#DIV/0!" and "Err:502"
// match, but so does an ordinary text such as "#1". An empty text does not.
bool LooksLikeSpreadsheetError(std::string_view text) {
    return text.starts_with('#') || text.starts_with("Err:");
}

// Begins with the general kFailed and the report's reason, then narrows the kind and the place by
// status. A status without a case of its own keeps the general kind and still carries its number
// and reason.
Finding FailureFinding(ConvStatus status, const ConversionReport& report) {
    Finding finding;
    finding.kind = FindingKind::kFailed;
    finding.severity = Severity::kError;
    finding.status = status;
    finding.text = report.failureReason;
    const CsvPlace& at = report.failure;
    switch (status) {
        case kStatusInputCannotOpen:
        case kStatusPdbCannotOpen:
            finding.kind = FindingKind::kCannotOpen;
            break;
        case kStatusPdbCannotCreate:
        case kStatusOutputCannotCreate:
            finding.kind = FindingKind::kCannotCreate;
            // Marks the place as lying in the output, as the failure concerns the target and not
            // the file being read.
            finding.at.file = FileRole::kOutput;
            break;
        case kStatusUnmatchedQuote:
            finding.kind = FindingKind::kUnmatchedQuote;
            finding.at = AtLine(at.line);
            break;
        case kStatusTooManyColumns:
            finding.kind = FindingKind::kTooManyColumns;
            finding.at = AtLine(at.line, at.field);
            break;
        case kStatusTooManyRows:
            finding.kind = FindingKind::kTooManyLines;
            finding.at = AtLine(at.line);
            break;
        case kStatusLineTooLong:
            finding.at = AtLine(at.line, at.field);
            // One status covers two failures. A field other than 0 means that the text of that
            // cell is too long; field 0 means the line as a whole is.
            if (at.field != 0) {
                finding.kind = FindingKind::kCellTextTooLong;
                break;
            }
            finding.kind = FindingKind::kLineTooLong;
            finding.number = static_cast<int64_t>(report.openQuoteLine);
            if (report.openQuoteLine != 0) {
                finding.fixes.push_back(Fix{FixKind::kAddClosingQuote, 0, report.openQuoteLine});
            }
            break;
        default:
            break;
    }
    // Row 0 means that no cell was noted. This comes after the switch so that a noted cell
    // replaces the place set by the status.
    if (report.failureCell.row != 0) {
        // A workbook's failure lies at a cell of its worksheet, not on a line.
        finding.at = AtCell(report.failureCell.row, report.failureCell.column);
    }
    return finding;
}

// Leaves out the comparison with the earlier database even when keepingFrom is set;
// KeepFromFindings gives that part.
std::vector<Finding> CsvFindings(const ConversionReport& report, bool keepingFrom,
                                 bool wrongSeparator) {
    std::vector<Finding> out;
    AddCsv(out, report, keepingFrom, wrongSeparator);
    return out;
}

std::vector<Finding> KeepFromFindings(const ConversionReport& report, bool workbook) {
    std::vector<Finding> out;
    AddKeepFrom(out, report, workbook);
    return out;
}

std::vector<Finding> DatabaseFindings(const ConversionReport& report) {
    std::vector<Finding> out;
    AddDatabase(out, report);
    return out;
}

// Already includes the comparison with the earlier database, so adding the result of
// KeepFromFindings for the same report would tell it twice.
std::vector<Finding> WorkbookFindings(const ConversionReport& report) {
    std::vector<Finding> out;
    AddWorkbook(out, report);
    return out;
}

std::vector<Finding> ConversionFindings(ConvStatus status, const ConversionReport& report,
                                        const FindingContext& context) {
    std::vector<Finding> out;
    // After a failure, whatever the report gathered before it is not told, as there is no finished
    // result for it to describe.
    if (status != kStatusOk) {
        out.push_back(FailureFinding(status, report));
        return out;
    }
    // keepingFrom and wrongSeparator are read for CSV input alone; the other conversions depend
    // only on the report.
    switch (context.conversion) {
        case ConversionKind::kCsvToDatabase:
            AddCsv(out, report, context.keepingFrom, context.wrongSeparator);
            // With the wrong separator the cells stand elsewhere than in the earlier sheet for
            // that reason alone, which the note of the left-out warnings says; texts given back
            // are always told.
            if (context.keepingFrom && (!context.wrongSeparator || report.respelledRestored)) {
                AddKeepFrom(out, report, false);
            }
            break;
        case ConversionKind::kWorkbookToDatabase:
            AddWorkbook(out, report);
            break;
        case ConversionKind::kDatabaseToCsv:
        case ConversionKind::kDatabaseToWorkbook:
            AddDatabase(out, report);
            break;
    }
    return out;
}

}  // namespace tabrel
