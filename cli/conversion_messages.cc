#include "cli/conversion_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/separator_choice.h"
#include "engine/cell_names.h"
#include "engine/sheet_csv.h"
#include "engine/windows1252.h"

namespace tabrel {
namespace {

constexpr size_t kQuotedTextLimit = 40;

// A text for a message, in quotation marks, cut when it is long.
std::string Quoted(std::string_view text) {
    std::string shown(text.substr(0, kQuotedTextLimit));
    for (char& c : shown) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return "\"" + shown + (text.size() > kQuotedTextLimit ? "...\"" : "\"");
}

std::string AtLine(const std::string& name, uint64_t line) {
    return name + ":" + std::to_string(line);
}

// A field by its position on its line, as a text editor shows it.
std::string FieldName(const CsvPlace& place) {
    return "field " + std::to_string(place.field);
}

// Lists the roles in words, the first capitalised: "Record 2 (line 255) and the cell ...".
std::string RoleList(unsigned roles) {
    std::vector<std::string> parts;
    if (roles & kRoleRecord2) {
        parts.emplace_back("record 2 (line 255)");
    }
    if (roles & kRoleSheet) {
        parts.emplace_back("the sheet's numbers (line 256)");
    }
    if (roles & kRoleRecord1) {
        parts.emplace_back("record 1 (line 257)");
    }
    if (roles & kRoleAttributes) {
        parts.emplace_back("the cell attributes (lines 259 to 512)");
    }
    std::string list;
    for (size_t i = 0; i < parts.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    if (!list.empty() && list[0] >= 'a' && list[0] <= 'z') {
        list[0] = static_cast<char>(list[0] - 'a' + 'A');
    }
    return list;
}

// True for the texts that desktop spreadsheets put in place of a formula they cannot compute.
bool LooksLikeSpreadsheetError(std::string_view text) {
    return text.starts_with('#') || text.starts_with("Err:");
}

// A plain table longer than a sheet: its lines after 254 hold texts and no coded number.
bool IsLongTable(const ConversionReport& report) {
    return report.valueFields != 0 && report.codedFields == 0 &&
           !LooksLikeSpreadsheetError(report.firstValue);
}

// The fields of a plain table's rows after 254 that a sheet has no room for: those on the
// fixed lines, and those of line 258, whose warning a long table does not get.
struct LongTableLines {
    size_t fields = 0;
    uint64_t first = 0;  // lines of the sheet
    uint64_t last = 0;
    uint64_t fileLine = 0;  // where the first of them stands
};

LongTableLines SkippedTableLines(const ConversionReport& report) {
    LongTableLines lines{report.valueFields + report.spacerFields,
                         static_cast<uint64_t>(report.firstValueLine),
                         static_cast<uint64_t>(report.lastValueLine), report.firstValuePlace.line};
    if (report.spacerFields != 0) {
        const auto spacer = static_cast<uint64_t>(kSpacerLine);
        if (spacer < lines.first) {
            lines.first = spacer;
            lines.fileLine = report.spacerLineUsed;
        }
        lines.last = std::max(lines.last, spacer);
    }
    return lines;
}

void WritePlaces(std::ostream& err, const std::string& inName, const CsvPlaces& places,
                 const std::string& what) {
    for (const CsvPlace& place : places.first) {
        err << AtLine(inName, place.line) << ": warning: " << FieldName(place) << ": " << what
            << "\n";
    }
    if (places.count > places.first.size()) {
        err << inName << ": warning: " << places.count - places.first.size()
            << " more such fields\n";
    }
}

std::string Lines(uint64_t first, uint64_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + " to " + std::to_string(last);
}

// The warning about the texts that carry nothing into a sheet, whatever the separators.
void WriteSkippedFields(std::ostream& err, const std::string& inName,
                        const ConversionReport& report) {
    if (report.skippedFields != 0) {
        err << inName << ": warning: " << report.skippedFields
            << (report.skippedFields == 1 ? " text" : " texts") << " skipped ("
            << Lines(report.firstSkippedLine, report.lastSkippedLine)
            << "): they carry nothing into a sheet (a sheet has 254 rows, and line 256 eleven "
               "numbers)\n";
    }
}

// The note that stands for the warnings that a wrong list separator explains; nothing when
// the report has none of them.
void WriteLeftOutNote(std::ostream& err, const std::string& inName, const ConversionReport& report,
                      bool keepingFrom) {
    std::vector<std::string> parts;
    if (size_t quotes = report.strayQuotes.count + report.textAfterQuotes.count; quotes != 0) {
        parts.push_back(
            std::to_string(quotes) +
            (quotes == 1 ? " field with a quotation mark" : " fields with quotation marks") +
            " out of place");
    }
    if (report.spacerLineUsed != 0 && !IsLongTable(report)) {
        parts.emplace_back("line 258");
    }
    if (report.valueFields != 0 && !keepingFrom) {
        parts.push_back(std::to_string(report.valueFields) +
                        (report.valueFields == 1 ? " field" : " fields") +
                        " below the cells that are no coded numbers (=N/0)");
    }
    if (report.formulaValueCount != 0) {
        parts.push_back(std::to_string(report.formulaValueCount) +
                        (report.formulaValueCount == 1 ? " formula" : " formulas") +
                        " that came back as values");
    }
    if (parts.empty()) {
        return;
    }
    std::string list;
    for (size_t i = 0; i < parts.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    err << inName << ": note: the warnings about " << list
        << " are left out: the list separator is their likely cause (see above)\n";
}

// Writes the warnings about the earlier sheet's formulas that came back as values: one for
// each of the first few in the words of cellWarning, the count of the others, and the fix.
template <class CellWarning>
void WriteFormulaValues(std::ostream& err, const std::string& inName,
                        const ConversionReport& report, CellWarning cellWarning,
                        std::string_view fix) {
    for (const FormulaValue& cell : report.formulaValues) {
        err << inName << ": warning: " << cellWarning(cell) << "\n";
    }
    if (report.formulaValueCount > report.formulaValues.size()) {
        err << inName << ": warning: " << report.formulaValueCount - report.formulaValues.size()
            << " more formulas came back as values\n";
    }
    if (report.formulaValueCount != 0) {
        err << inName << ": warning: to keep the formulas, " << fix << "\n";
    }
}

// ---- The lines below the cells off their place, and the decimal symbol in texts ----

// Writes the warning about the lines below the cells off their place, if there is one to give.
// keepingFrom: what they carry comes from the earlier database, so only what they did to the
// cells matters.
void WriteFixedLinesShift(std::ostream& err, const std::string& inName,
                          const ConversionReport& report, bool keepingFrom) {
    const FixedLinesShift& shift = report.fixedLinesShift;
    const bool inserted = shift.rows > 0;
    if (shift.rows == 0 || (keepingFrom && inserted && shift.fieldsOffPlace == 0)) {
        return;
    }
    const std::string first = std::to_string(shift.firstLine);
    const std::string rows = Plural(static_cast<uint64_t>(std::abs(shift.rows)), "row", "rows");
    const std::string texts = Plural(shift.fieldsOffPlace, "text", "texts");
    err << AtLine(inName, shift.fileLine) << ": warning: the lines below the cells start at line "
        << first << " instead of " << kRecord2Line << ": " << rows
        << (std::abs(shift.rows) == 1 ? " was " : " were ") << (inserted ? "inserted" : "deleted")
        << " among rows 1 to " << kSheetRows;
    std::vector<std::string> effects;
    if (inserted && shift.fieldsOffPlace != 0) {
        effects.push_back(
            "the " + texts + " on " +
            Lines(static_cast<uint64_t>(kRecord2Line), static_cast<uint64_t>(shift.firstLine - 1)) +
            " fell below row " + std::to_string(kSheetRows) + " and are no cells");
    }
    if (!inserted && shift.fieldsOffPlace != 0) {
        effects.push_back(
            Lines(static_cast<uint64_t>(shift.firstLine), static_cast<uint64_t>(kSheetRows)) +
            " became cells (" + texts + ")");
    }
    if (!keepingFrom) {
        effects.emplace_back(
            "the sheet's numbers, records 1 and 2 and the cell attributes were read from the "
            "wrong lines");
    }
    for (size_t i = 0; i < effects.size(); ++i) {
        err << (i == 0 ? ", so " : " and ") << effects[i];
    }
    if (shift.savedValues) {
        err << "; a desktop spreadsheet also saved values instead of formulas there";
    }
    if (inserted) {
        err << ". Delete " << rows << " above line " << first
            << (shift.rows == 1 ? " (the inserted one or an empty one)"
                                : " (the inserted ones or empty ones)");
        if (!keepingFrom) {
            err << ", or convert with --keep-from OLD.pdb (the database the CSV file was made "
                   "from)";
        }
    } else {
        err << ". Insert "
            << (shift.rows == -1 ? std::string("an empty row")
                                 : std::to_string(-shift.rows) + " empty rows")
            << " above line " << first << " again";
    }
    err << "\n";
}

// The cells of a note: "B3, C4 and D5", the first few and how many more ("... and 7 more").
std::string CellList(const FirstFew<CellRef, 5>& cells) {
    std::string list;
    for (size_t i = 0; i < cells.first.size(); ++i) {
        const bool last = i + 1 == cells.first.size() && cells.count == cells.first.size();
        list += (i == 0 ? "" : last ? " and " : ", ");
        list += CellName(cells.first[i].row, cells.first[i].column);
    }
    if (cells.count > cells.first.size()) {
        list += " and " + std::to_string(cells.count - cells.first.size()) + " more";
    }
    return list;
}

// Writes the note about the texts that are no numbers but hold the decimal symbol.
void WriteDecimalSymbolTexts(std::ostream& err, const std::string& inName,
                             const DecimalSymbolTexts& texts, MessageForm form) {
    if (texts.count == 0) {
        return;
    }
    err << AtLine(inName, texts.firstLine) << ": note: the decimal symbol "
        << ShowSeparator(texts.symbol, form)
        << " becomes \".\" in every text, so the handheld will show \".\" in "
        << Plural(texts.count, "text that is no number", "texts that are no numbers") << ": "
        << CellList(texts) << "\n";
}

// Writes the notes about the texts that hold a regional character that does not come back
// from the CSV file.
void WriteRegionalCharacterTexts(std::ostream& err, const std::string& inName,
                                 const ConversionReport& report, MessageForm form) {
    for (size_t i = 0; i < report.regionalCharacterTexts.size(); ++i) {
        const RegionalCharacterTexts& texts = report.regionalCharacterTexts[i];
        if (texts.count == 0) {
            continue;
        }
        const std::string what = i == 0 ? "the list separator" : "the decimal symbol";
        const std::string character = ShowSeparator(texts.character, form);
        const std::string becomes = ShowSeparator(texts.becomes, form);
        const bool one = texts.count == 1;
        err << inName << ": note: " << Plural(texts.count, "text holds ", "texts hold ") << what
            << " " << character << " (" << CellList(texts)
            << "), which comes back from the CSV file as " << becomes << ": "
            << (form == MessageForm::kTool ? "to-pdb reads"
                                           : "a transfer of the CSV file to a sheet database reads")
            << " every " << character << " of a text as " << becomes << ", the database's form of "
            << what;
        if (form == MessageForm::kTool) {
            err << "; a workbook keeps " << (one ? "this text as it is" : "these texts as they are")
                << " (to-xlsx)";
        }
        err << "\n";
    }
}

}  // namespace

std::string Plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ConversionFailure(ConvStatus status, const ConversionReport& report,
                              const std::string& inName, const std::string& outName) {
    const std::string message = StatusMessage(status);
    const std::string reason =
        report.failureReason.empty() ? "" : " (" + report.failureReason + ")";
    const CsvPlace& at = report.failure;
    switch (status) {
        case kStatusCsvCannotOpen:
        case kStatusPdbCannotOpen:
            return inName + ": " + message + reason;
        case kStatusPdbCannotCreate:
        case kStatusCsvCannotCreate:
            return outName + ": " + message + reason;
        case kStatusUnmatchedQuote:
            return AtLine(inName, at.line) + ": " + message +
                   " (the quoted field that begins on this line does not end with a quotation "
                   "mark followed by the list separator or a line end)";
        case kStatusTooManyColumns:
            return AtLine(inName, at.line) + ": " + message + " (field " +
                   std::to_string(at.field) + "; a sheet has " + std::to_string(kSheetColumns) +
                   " columns)";
        case kStatusTooManyRows:
            return AtLine(inName, at.line) + ": " + message + " (the file goes on after " +
                   std::to_string(kCsvMostLines) + " lines, and a sheet's CSV file has " +
                   std::to_string(kLastAttributeLine) + ": no more is read)";
        case kStatusLineTooLong:
            if (at.field != 0) {
                return AtLine(inName, at.line) + ": " + message + " (column " +
                       ColumnName(static_cast<int>(at.field)) + " holds more than " +
                       std::to_string(kMaxCellTextLength) + " characters, the most a cell holds)";
            }
            return AtLine(inName, at.line) + ": " + message + " (more than " +
                   std::to_string(kCsvMaxLineLength) + " characters" +
                   (report.openQuoteLine == 0
                        ? std::string()
                        : "; the quoted field that begins on line " +
                              std::to_string(report.openQuoteLine) +
                              " is still open there: if its closing quotation mark is missing, "
                              "add it") +
                   ")";
        default:
            return inName + ": " + message;
    }
}

void WriteCsvWarnings(std::ostream& err, const std::string& inName, const ConversionReport& report,
                      const CsvWarningContext& context) {
    const bool keepingFrom = context.keepingFrom;
    WritePlaces(err, inName, report.nulCuts,
                "a NUL byte cuts the line there: the rest of the line is left out (a CSV file "
                "holds no NUL bytes: remove it to keep the rest)");
    if (context.wrongSeparator) {
        WriteLeftOutNote(err, inName, report, keepingFrom);
        WriteSkippedFields(err, inName, report);
        return;
    }
    WriteFixedLinesShift(err, inName, report, keepingFrom);
    WriteDecimalSymbolTexts(err, inName, report.decimalSymbolTexts, context.form);
    // The lines below the cells off their place explain line 258, and the texts where their
    // coded numbers belong unless a spreadsheet saved values.
    const bool shifted = report.fixedLinesShift.rows != 0;
    WritePlaces(err, inName, report.strayQuotes,
                "a quotation mark inside an unquoted text: a quotation mark is probably missing "
                "or extra here or above, and the rows after it may have moved");
    WritePlaces(err, inName, report.textAfterQuotes,
                "text after the closing quotation mark (its first character was taken as the "
                "separator and dropped): a quotation mark is probably missing or extra");
    const bool longTable = IsLongTable(report);
    if (report.spacerLineUsed != 0 && !longTable && !shifted) {
        err << AtLine(inName, report.spacerLineUsed)
            << ": warning: line 258 is not empty (the converter leaves it empty): the lines "
               "below row 254 may have moved, a quotation mark may be missing above them\n";
    }
    if (report.valueFields != 0 && !keepingFrom &&
        (!shifted || report.fixedLinesShift.savedValues)) {
        const std::string fields = std::to_string(report.valueFields) +
                                   (report.valueFields == 1 ? " field" : " fields") + " on " +
                                   Lines(static_cast<uint64_t>(report.firstValueLine),
                                         static_cast<uint64_t>(report.lastValueLine));
        if (longTable) {
            // The rows after 254 of a plain table, line 258 among them.
            LongTableLines skipped = SkippedTableLines(report);
            err << AtLine(inName, skipped.fileLine) << ": warning: " << skipped.fields
                << (skipped.fields == 1 ? " field" : " fields") << " on "
                << Lines(skipped.first, skipped.last) << " skipped: a sheet has " << kSheetRows
                << " rows, and the lines below them carry the sheet's numbers and attributes "
                   "as coded numbers (=N/0)\n";
        } else {
            err << AtLine(inName, report.firstValuePlace.line) << ": warning: " << fields
                << (report.valueFields == 1 ? " is" : " are")
                << " no coded number (=N/0), the first " << Quoted(report.firstValue) << " in "
                << FieldName(report.firstValuePlace) << ": "
                << (LooksLikeSpreadsheetError(report.firstValue)
                        ? "a desktop spreadsheet saved values instead of formulas"
                        : "a desktop spreadsheet may have saved values instead of formulas")
                << ". " << RoleList(report.valueRoles)
                << " took their defaults there. Save the CSV file with formulas (see \"Editing "
                   "a sheet in a desktop spreadsheet\" in the README), or convert with "
                   "--keep-from OLD.pdb (the database the CSV file was made from)\n";
        }
    }
    if (!keepingFrom) {
        WritePlaces(err, inName, report.heldNumbers,
                    "the coded number lies beyond the range of 32-bit numbers (-2147483648 to "
                    "2147483647) and was read as the nearest end of it");
    }
    WriteSkippedFields(err, inName, report);
    WriteFormulaValues(
        err, inName, report,
        [](const FormulaValue& cell) {
            return "row " + std::to_string(cell.row) + ", column " + ColumnName(cell.column) +
                   ": the spreadsheet saved the value " + Quoted(cell.value) + " of the formula " +
                   Quoted(cell.formula);
        },
        "save the CSV file with formulas instead of values and convert again");
}

}  // namespace tabrel

namespace tabrel {
namespace {

// Where a message about a place of the input is: a CSV file's line, or the workbook alone,
// whose messages name their rows and cells.
std::string Where(const std::string& inName, uint64_t line, InputForm form) {
    return form == InputForm::kCsv ? AtLine(inName, line) : inName;
}

// "rows 3 to 8 were rows 2 to 7", "row 9 copies row 2", "column D was column C".
std::string MovedLinesText(const MovedLines& run, bool rows) {
    auto name = [rows](int line) { return rows ? std::to_string(line) : ColumnName(line); };
    const int count = run.last - run.first + 1;
    const char* kind =
        rows ? (count == 1 ? "row " : "rows ") : (count == 1 ? "column " : "columns ");
    auto span = [&](int first) {
        return kind + name(first) + (count == 1 ? "" : " to " + name(first + count - 1));
    };
    const char* verb =
        run.copy ? (count == 1 ? " copies " : " copy ") : (count == 1 ? " was " : " were ");
    return span(run.first) + verb + span(run.from);
}

// Writes the note of the rows and columns that moved, and the warning of the cells whose move
// cannot be told apart.
void WriteMoves(std::ostream& err, const std::string& inName, const std::string& keepName,
                const ConversionReport& report, InputForm form) {
    const CellMoves& moves = report.moves;
    constexpr size_t kRunsNamed = 6;
    if (!moves.rows.empty() || !moves.columns.empty()) {
        const char* what = moves.columns.empty() ? "rows"
                           : moves.rows.empty()  ? "columns"
                                                 : "rows and columns";
        err << Where(inName, moves.line, form) << ": note: " << what << " stand elsewhere than in "
            << keepName << ", and each cell keeps the attribute of the cell it was there: ";
        size_t named = 0;
        size_t left = 0;
        for (const auto* runs : {&moves.rows, &moves.columns}) {
            const bool rows = runs == &moves.rows;
            for (const MovedLines& run : *runs) {
                if (named == kRunsNamed) {
                    ++left;
                    continue;
                }
                err << (named == 0 ? "" : ", ") << MovedLinesText(run, rows);
                ++named;
            }
        }
        if (left != 0) {
            err << " and " << Plural(left, "more move", "more moves");
        }
        const bool indexColumn = std::any_of(
            moves.columns.begin(), moves.columns.end(),
            [](const MovedLines& run) { return run.from == 1 && run.first == 2 && !run.copy; });
        if (indexColumn && form == InputForm::kCsv) {
            err << " (a column inserted before column A moved them, such as the index column "
                   "that pandas' to_csv() writes unless given index=False)";
        }
        err << "\n";
    }
    const auto& undecided = moves.undecided;
    if (undecided.count != 0) {
        err << Where(inName, moves.undecidedLine, form)
            << ": warning: " << (undecided.count == 1 ? "cell " : "cells ");
        for (size_t i = 0; i < undecided.first.size(); ++i) {
            const bool last = i + 1 == undecided.first.size() && undecided.count == i + 1;
            err << (i == 0 ? ""
                    : last ? " and "
                           : ", ")
                << CellName(undecided.first[i].row, undecided.first[i].column);
        }
        if (undecided.count > undecided.first.size()) {
            err << " and " << undecided.count - undecided.first.size() << " more";
        }
        err << (undecided.count == 1 ? " takes" : " take")
            << " the default attribute: their rows or columns moved, and several of " << keepName
            << " hold their texts with other attributes, so which cells they were cannot be "
               "told; set their attributes again on the handheld\n";
    }
}

}  // namespace

void WriteKeepFromMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report,
                           InputForm form) {
    if (report.codedFields != 0) {
        err << AtLine(inName, report.firstCodedLine)
            << ": note: the coded numbers of the CSV file (=N/0, from this line on) were not "
               "used: the attributes, the sheet's numbers and records 1 and 2 come from "
            << keepName << " (--keep-from)\n";
    }
    WriteMoves(err, inName, keepName, report, form);
    const bool restored = report.respelledRestored;
    const char* kind = restored ? ": note: " : ": warning: ";
    for (const Respelled& cell : report.respelled.first) {
        err << Where(inName, cell.line, form) << kind << "cell " << CellName(cell.row, cell.column)
            << ": " << Quoted(cell.now) << " is " << Quoted(cell.before) << " of " << keepName
            << " in another spelling"
            << (restored ? ": the cell keeps " + Quoted(cell.before)
                : form == InputForm::kCsv
                    ? " (a spreadsheet read the text as a value and saved it its own way)"
                    : " (the cell holds a number now, which the workbook spells its own way)")
            << "\n";
    }
    if (report.respelled.count > report.respelled.first.size()) {
        err << inName << kind << report.respelled.count - report.respelled.first.size()
            << " more cells spell their values otherwise than " << keepName << "\n";
    }
    if (report.respelled.count != 0 && !restored) {
        err << inName << ": warning: to give these cells their texts from " << keepName
            << " back, convert again with --keep-spelling\n";
    }
}

void WriteDatabaseWarnings(std::ostream& err, const std::string& inName,
                           const ConversionReport& report, std::string_view output,
                           MessageForm form) {
    const CellOrder& order = report.cellOrder;
    for (const CellOrder::Record& record : order.first) {
        err << inName << ": warning: record " << record.record << " holds cell "
            << CellName(record.row, record.column)
            << (record.row == record.previousRow && record.column == record.previousColumn
                    ? " again, after the record before it"
                    : ", which comes before cell " +
                          CellName(record.previousRow, record.previousColumn) +
                          " of the record before it")
            << "\n";
    }
    if (order.count > order.first.size()) {
        err << inName << ": warning: " << order.count - order.first.size()
            << " more cell records out of order\n";
    }
    for (const ConversionReport::CutText& cut : report.cutTexts) {
        err << inName << ": warning: record " << cut.record << " (cell "
            << CellName(cut.row, cut.column) << ") holds a text of " << kMaxCellTextLength + 1
            << " characters without its NUL, one more than a cell holds: " << output
            << " has its first " << kMaxCellTextLength << " (the last, "
            << ShowSeparator(cut.lost, form) << ", is left out)\n";
    }
    if (report.cutTextCount > report.cutTexts.size()) {
        err << inName << ": warning: " << report.cutTextCount - report.cutTexts.size()
            << " more such records\n";
    }
    if (order.count != 0 && output == kCsvOutput) {
        err << inName
            << ": warning: a sheet's cells are stored row by row and column by column; the CSV "
               "file holds them in the records' order all the same, where a cell out of order "
               "runs into the cells before it, so the CSV file does not convert back to the "
               "same sheet\n";
    } else if (order.count != 0) {
        err << inName << ": warning: a sheet's cells are stored row by row and column by column; "
            << output
            << " holds each cell once, in that order, with the text of its last record: the "
               "texts of a cell's earlier records are not in it, and it converts back to a "
               "database with its cell records in order\n";
    }
    WriteRegionalCharacterTexts(err, inName, report, form);
}

}  // namespace tabrel

namespace tabrel {
namespace {

// What a spreadsheet does to texts on its own, by TextRewrite.
constexpr std::array<std::string_view, kTextRewriteKinds> kRewriteWords = {
    "as LibreOffice does with line ends (a carriage return beside a line feed, or alone, read "
    "as a line feed)",
    "as Gnumeric does with control characters, and LibreOffice in an .ods file (DEL dropped)",
    "as openpyxl and pandas do with an _xHHHH_ in a text (read as the character it names)",
    "in the same way as their copies on the hidden worksheet, so not by hand",
};

// "cells A1, B2 and 3 more" of the first few and their count.
std::string CellList(const FirstFew<CellRef, 8>& cells) {
    std::string list = cells.count == 1 ? "cell " : "cells ";
    for (size_t i = 0; i < cells.first.size(); ++i) {
        list += (i == 0 ? "" : ", ") + CellName(cells.first[i].row, cells.first[i].column);
    }
    if (cells.count > cells.first.size()) {
        list += " and " + std::to_string(cells.count - cells.first.size()) + " more";
    }
    return list;
}

}  // namespace

std::string VisibleText(std::string_view utf8) {
    std::string shown;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t codePoint = 0;
        const auto byte = static_cast<unsigned char>(utf8[at]);
        const size_t length = DecodeUtf8(utf8, at, codePoint) ? Utf8SequenceLength(byte) : 0;
        if (length == 0 || codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X",
                          static_cast<unsigned>(length == 0 ? byte : codePoint));
            shown += escape;
            at += length == 0 ? 1 : length;
        } else {
            shown.append(utf8, at, length);
            at += length;
        }
    }
    return shown;
}

std::string VisibleWindows1252(std::string_view text) {
    std::string utf8;
    for (char c : text) {
        uint32_t codePoint = 0;
        const auto byte = static_cast<unsigned char>(c);
        // The five undefined bytes as the control characters of their numbers, which show as
        // escapes.
        AppendUtf8(Windows1252ToCodePoint(byte, codePoint) ? codePoint : byte, utf8);
    }
    return VisibleText(utf8);
}

void WriteWorkbookMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report) {
    for (size_t kind = 0; kind < kTextRewriteKinds; ++kind) {
        const FirstFew<CellRef, 8>& cells = report.rewrittenTexts[kind];
        if (cells.count != 0) {
            err << inName << ": note: " << CellList(cells)
                << ": the spreadsheet that saved the workbook changed "
                << (cells.count == 1 ? "the text" : "the texts") << " on its own, "
                << kRewriteWords[kind] << ": "
                << (cells.count == 1 ? "it keeps its" : "they keep their") << " text"
                << (cells.count == 1 ? "" : "s") << " of " << keepName << "\n";
        }
    }
    const FirstFew<WorkbookNote, 20>& notes = report.workbookNotes;
    for (const WorkbookNote& note : notes.first) {
        err << inName << (note.warning ? ": warning: " : ": note: ") << VisibleText(note.text)
            << "\n";
    }
    if (notes.count > notes.first.size()) {
        err << inName << ": note: " << notes.count - notes.first.size()
            << " more cells of the kinds above (numbers shown as dates, times, percentages or "
               "amounts, or in scientific notation, -0, truth values, error values)\n";
    }
    WriteFormulaValues(
        err, inName, report,
        [&keepName](const FormulaValue& cell) {
            return "cell " + CellName(cell.row, cell.column) + ": " + Quoted(cell.value) +
                   " stands where " + keepName + " held the formula " + Quoted(cell.formula);
        },
        "type them back into their cells as texts and convert again");
    WriteKeepFromMessages(err, inName, keepName, report, InputForm::kWorkbook);
}

}  // namespace tabrel
