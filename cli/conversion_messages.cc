/*
 * Puts the findings of a conversion into the lines a user reads. WriteFindings makes a
 * FindingWords for one list of findings, which goes through them in order and picks the wording by
 * kind, with phrases built by the helpers in words. Checks of the input, workbook notes and
 * failures are worded by InputCheckText, WorkbookNoteText and FailureMessage, which return text
 * instead of writing it. The functions near the end turn a report into findings and pass them on
 * with the file names and the direction of the conversion. One thing is remembered between
 * findings: that the explanation of cell records out of order is still to be written.
 */
#include "cli/conversion_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/separator_choice.h"
#include "engine/cell_names.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_db.h"
#include "engine/windows1252.h"
#include "platform/path_text.h"

namespace tabrel {
namespace words {

// In bytes of the text, without the quotation marks and the dots: a quoted text takes 45 bytes at
// most. A text of exactly 40 is shown whole, one of 41 loses its last byte and gets "...".
constexpr size_t kQuotedTextLimit = 40;

// A text for a message, in quotation marks, cut when it is long.
std::string Quoted(std::string_view text) {
    std::string shown(text.substr(0, kQuotedTextLimit));
    // A line end inside a cell's text would break the message in two, so each of its characters
    // becomes a space; a carriage return with a line feed gives two.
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
std::string FieldName(const FindingPlace& place) {
    return "field " + std::to_string(place.field);
}

std::string Lines(uint64_t first, uint64_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + " to " + std::to_string(last);
}

// "a, b and c".
std::string Listed(const std::vector<std::string>& parts) {
    std::string list;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first part is tested before the last, so a single part gets neither a comma nor
        // "and".
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return list;
}

// Lists the roles in words, the first capitalised: "Record 2 (line 255) and the cell ...".
std::string RoleList(unsigned roles) {
    // The roles are bits of one number, tested in the order of their lines in the CSV file, so the
    // list reads from top to bottom. With none of the four set the result is empty.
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
    std::string list = Listed(parts);
    // NotCodedNumbersText begins a sentence with this list. The test for an empty list comes first
    // because there is no letter to change then.
    if (!list.empty() && list[0] >= 'a' && list[0] <= 'z') {
        list[0] = static_cast<char>(list[0] - 'a' + 'A');
    }
    return list;
}

std::string CellNameOf(const FindingPlace& place) {
    return CellName(place.row, place.column);
}

// The cells of a finding: "B3, C4 and D5", the first few and how many more ("... and 7 more").
std::string CellList(const Finding& finding) {
    std::string list;
    const std::vector<FindingItem>& cells = finding.items;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The word "and" goes before the last cell only when the items are all there are. With 3
        // items and a count of 10 the cells are joined by commas, and " and 7 more" closes the
        // list instead.
        const bool last = i + 1 == cells.size() && finding.count == cells.size();
        list += (i == 0 ? "" : last ? " and " : ", ");
        list += CellNameOf(cells[i].at);
    }
    if (finding.count > cells.size()) {
        list += " and " + std::to_string(finding.count - cells.size()) + " more";
    }
    return list;
}

// "cells A1, B2 and 3 more".
std::string CellsNamed(const Finding& finding) {
    // The word follows finding.count and not the items at hand: one named cell out of five reads
    // "cells A1 and 4 more".
    std::string list = finding.count == 1 ? "cell " : "cells ";
    for (size_t i = 0; i < finding.items.size(); ++i) {
        list += (i == 0 ? "" : ", ") + CellNameOf(finding.items[i].at);
    }
    if (finding.count > finding.items.size()) {
        list += " and " + std::to_string(finding.count - finding.items.size()) + " more";
    }
    return list;
}

// A finding carries the remedies that apply to it. The messages ask here before they advise one,
// or to choose between two wordings, and do not work out for themselves what would help.
bool HasFix(const Finding& finding, FixKind kind) {
    return std::any_of(finding.fixes.begin(), finding.fixes.end(),
                       [kind](const Fix& fix) { return fix.kind == kind; });
}

// "rows 3 to 8 were rows 2 to 7", "row 9 copies row 2", "column D was column C".
std::string MovedLinesText(const MovedLines& run, bool rows) {
    auto name = [rows](int line) { return rows ? std::to_string(line) : ColumnName(line); };
    // Both ends of the run count, so rows 3 to 8 are six. A run stores only the first line of its
    // old place; the same count gives the end of it: from 2 gives "rows 2 to 7".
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

std::string LinesBelowMovedText(const Finding& finding) {
    // The sign of finding.number is the direction: above zero rows were inserted, otherwise they
    // were deleted. The size without the sign is how many rows it was.
    const bool inserted = finding.number > 0;
    const auto moved = static_cast<uint64_t>(finding.number > 0 ? finding.number : -finding.number);
    std::string text = "the lines below the cells start at line " + std::to_string(finding.first) +
                       " instead of " + std::to_string(kRecord2Line) + ": " +
                       Plural(moved, "row", "rows") + (moved == 1 ? " was " : " were ") +
                       (inserted ? "inserted" : "deleted") + " among rows 1 to " +
                       std::to_string(kSheetRows);
    std::vector<std::string> effects;
    const std::string texts = Plural(finding.count, "text", "texts");
    if (inserted && finding.count != 0) {
        effects.push_back("the " + texts + " on " +
                          Lines(static_cast<uint64_t>(kRecord2Line), finding.first - 1) +
                          " fell below row " + std::to_string(kSheetRows) + " and are no cells");
    }
    if (!inserted && finding.count != 0) {
        effects.push_back(Lines(finding.first, static_cast<uint64_t>(kSheetRows)) +
                          " became cells (" + texts + ")");
    }
    // Does not depend on the count of texts: the numbers can be misread even where no text was
    // lost or gained.
    if ((finding.flags & kMisread) != 0) {
        effects.emplace_back(
            "the sheet's numbers, records 1 and 2 and the cell attributes were read from the "
            "wrong lines");
    }
    // Two effects at most meet here, since the inserted and the deleted case exclude each other,
    // so ", so " and " and " are enough to join them. Without effects the sentence ends after the
    // rows.
    for (size_t i = 0; i < effects.size(); ++i) {
        text += (i == 0 ? ", so " : " and ") + effects[i];
    }
    if ((finding.flags & kSavedValues) != 0) {
        text += "; a desktop spreadsheet also saved values instead of formulas there";
    }
    // Ends without a full stop, because WriteLinesBelowMoved goes on with the remedies and their
    // own punctuation.
    return text;
}

std::string NotCodedNumbersText(const Finding& finding) {
    // The number of fields, while first and last are the lines they stand on; the place and the
    // text are those of the first such field. The flag kSavedValues turns the guess "may have
    // saved" into a statement.
    const auto n = static_cast<uint64_t>(finding.number);
    return Plural(n, "field", "fields") + " on " + Lines(finding.first, finding.last) +
           (n == 1 ? " is" : " are") + " no coded number (=N/0), the first " +
           Quoted(finding.text) + " in " + FieldName(finding.at) + ": " +
           ((finding.flags & kSavedValues) != 0
                ? "a desktop spreadsheet saved values instead of formulas"
                : "a desktop spreadsheet may have saved values instead of formulas") +
           ". " + RoleList(finding.which) + " took their defaults there";
}

// Names rows first, then columns, with one limit for both: after five runs of rows and with three
// of columns, one column run is named and " and 2 more moves" follows.
std::string MovedRunsText(const Finding& finding) {
    constexpr size_t kRunsNamed = 6;
    std::string text;
    size_t named = 0;
    size_t left = 0;
    for (const auto* runs : {&finding.movedRows, &finding.movedColumns}) {
        // Both lists have the same type, so the address tells which of them this is, and with it
        // whether the lines are numbered or lettered.
        const bool rows = runs == &finding.movedRows;
        for (const MovedLines& run : *runs) {
            // The loop goes on past the limit instead of ending, since the runs not named still
            // have to be counted.
            if (named == kRunsNamed) {
                ++left;
                continue;
            }
            text += (named == 0 ? "" : ", ") + MovedLinesText(run, rows);
            ++named;
        }
    }
    if (left != 0) {
        text += " and " + Plural(left, "more move", "more moves");
    }
    return text;
}

// The ending depends on restored first: a cell that got its earlier text back needs no word on how
// the other spelling came about. Only without that does workbookIn choose between the two
// explanations.
std::string RespelledText(const FindingItem& cell, const std::string& earlier, bool restored,
                          bool workbookIn) {
    return "cell " + CellNameOf(cell.at) + ": " + Quoted(cell.text) + " is " +
           Quoted(cell.earlier) + " of " + earlier + " in another spelling" +
           (restored     ? ": the cell keeps " + Quoted(cell.earlier)
            : workbookIn ? " (the cell holds a number now, which the workbook spells its own way)"
                         : " (a spreadsheet read the text as a value and saved it its own way)");
}

// The place at is the cell of this record, from that of the record before it. If both are the same
// cell, the record repeats it; otherwise it is worded as a step back: a record for B3 after one
// for C3 "comes before cell C3 of the record before it".
std::string RecordOutOfOrderText(const FindingItem& record) {
    return "record " + std::to_string(record.at.record.value_or(0)) + " holds cell " +
           CellNameOf(record.at) +
           (record.at.row == record.from.row && record.at.column == record.from.column
                ? " again, after the record before it"
                : ", which comes before cell " + CellNameOf(record.from) +
                      " of the record before it");
}

// The length is not measured here: the sentence takes it that the text was exactly one character
// longer than a cell holds, and that cut.character is the one left out. A finding with a longer
// text would be worded wrongly.
std::string TextCutText(const FindingItem& cut, std::string_view output, MessageForm form) {
    return "record " + std::to_string(cut.at.record.value_or(0)) + " (cell " + CellNameOf(cut.at) +
           ") holds a text of " + std::to_string(kMaxCellTextLength + 1) +
           " characters without its NUL, one more than a cell holds: " + std::string(output) +
           " has its first " + std::to_string(kMaxCellTextLength) + " (the last, " +
           ShowSeparator(cut.character, form) + ", is left out)";
}

}  // namespace words

namespace {

using namespace words;

// What a spreadsheet does to texts on its own, by TextRewrite.
constexpr std::array<std::string_view, kTextRewriteKinds> kRewriteWords = {
    "as LibreOffice does with line ends (a carriage return beside a line feed, or alone, read "
    "as a line feed)",
    "as Gnumeric does with control characters, and LibreOffice in an .ods file (DEL dropped)",
    "as openpyxl and pandas do with an _xHHHH_ in a text (read as the character it names)",
    "in the same way as their copies on the hidden worksheet, so not by hand",
};

// The tool's words for the findings of one conversion.
class FindingWords {
public:
    // Keeps references to the stream and to the three names, so both must outlive this object. The
    // name of the output used in messages follows from the direction: "the workbook" for a
    // database turned into a workbook, kCsvOutput for every other conversion.
    FindingWords(std::ostream& err, const FindingNames& names, ConversionKind conversion,
                 MessageForm form)
        : m_err(err),
          m_in(names.input),
          m_keep(names.earlier),
          m_out(names.output),
          m_workbookIn(conversion == ConversionKind::kWorkbookToDatabase),
          m_output(conversion == ConversionKind::kDatabaseToWorkbook ? "the workbook" : kCsvOutput),
          m_form(form) {}

    // With the findings records out of order, cut texts, regional character, the explanation of
    // the order comes between the second and the third: the cut texts do not call for it, the next
    // finding of another kind does.
    void Write(const std::vector<Finding>& findings) {
        for (const Finding& finding : findings) {
            // The warning that tells what cell records out of order do follows the cut texts.
            if (finding.kind != FindingKind::kTextCut) {
                WriteOrderEffect();
            }
            Write(finding);
        }
        // For a list that ends with the records out of order or with cut texts: no later finding
        // would bring the explanation out.
        WriteOrderEffect();
    }

private:
    // Where a message about a place of the input is: a CSV file's line, or the input alone
    // (a workbook's messages name their rows and cells).
    std::string Where(const FindingPlace& place) const {
        // Lines count from 1, so 0 is free to mean that the place has no line.
        return place.line == 0 ? m_in : AtLine(m_in, place.line);
    }

    void Write(const Finding& finding);
    void WritePlaces(const Finding& finding, std::string_view what);
    void WriteLeftOut(const Finding& finding);
    void WriteLinesBelowMoved(const Finding& finding);
    void WriteNotCodedNumbers(const Finding& finding);
    void WriteFormulaValues(const Finding& finding);
    void WriteLinesMoved(const Finding& finding);
    void WriteRespelled(const Finding& finding);
    void WriteRecordsOutOfOrder(const Finding& finding);
    void WriteOrderEffect();
    void WriteRegionalCharacter(const Finding& finding);
    void WriteEarlierName(const Finding& finding);

    std::ostream& m_err;
    const std::string& m_in;
    // This name and the output's are empty where the caller has none to give, as in
    // WriteCsvWarnings. Messages that print m_keep, such as that of WriteLinesMoved, need a caller
    // that fills it in.
    const std::string& m_keep;
    const std::string& m_out;
    const bool m_workbookIn;
    const std::string_view m_output;
    const MessageForm m_form;
    // Set by WriteRecordsOutOfOrder and cleared by WriteOrderEffect; the only state that passes
    // from one finding to the next.
    bool m_orderEffectDue = false;
};

// Writes the same words for each place of the finding, each with its own line and field, so that
// every listed place can be found from its message alone.
void FindingWords::WritePlaces(const Finding& finding, std::string_view what) {
    for (const FindingItem& item : finding.items) {
        m_err << AtLine(m_in, item.at.line) << ": warning: " << FieldName(item.at) << ": " << what
              << "\n";
    }
    // The count covers all that were found, the items only those kept for listing: 50 found and 10
    // kept give "40 more such fields". Most of the other messages close their lists by the same
    // rule.
    if (finding.count > finding.items.size()) {
        m_err << m_in << ": warning: " << finding.count - finding.items.size()
              << " more such fields\n";
    }
}

// An item stands for a whole kind of warning here and not for a place: its kind says which
// warnings were held back, its number how many there were.
void FindingWords::WriteLeftOut(const Finding& finding) {
    std::vector<std::string> parts;
    for (const FindingItem& item : finding.items) {
        const uint64_t n = item.number;
        switch (item.kind) {
            case FindingKind::kStrayQuote:
                parts.push_back(
                    std::to_string(n) +
                    (n == 1 ? " field with a quotation mark" : " fields with quotation marks") +
                    " out of place");
                break;
            // This warning is about one fixed line, so the item's number is not used.
            case FindingKind::kSpacerLineUsed:
                parts.emplace_back("line 258");
                break;
            case FindingKind::kNotCodedNumbers:
                parts.push_back(std::to_string(n) + (n == 1 ? " field" : " fields") +
                                " below the cells that are no coded numbers (=N/0)");
                break;
            case FindingKind::kFormulaBecameValue:
                parts.push_back(std::to_string(n) + (n == 1 ? " formula" : " formulas") +
                                " that came back as values");
                break;
            // A kind without words adds nothing to the list, so a further kind of warning that is
            // held back needs its own case here.
            default:
                break;
        }
    }
    // "See above" counts on the warning about the list separator having been written before this
    // note.
    m_err << m_in << ": note: the warnings about " << Listed(parts)
          << " are left out: the list separator is their likely cause (see above)\n";
}

void FindingWords::WriteLinesBelowMoved(const Finding& finding) {
    m_err << AtLine(m_in, finding.at.line) << ": warning: " << LinesBelowMovedText(finding);
    for (const Fix& fix : finding.fixes) {
        const std::string line = std::to_string(fix.line);
        switch (fix.kind) {
            case FixKind::kDeleteRows:
                m_err << ". Delete " << Plural(fix.count, "row", "rows") << " above line " << line
                      << (fix.count == 1 ? " (the inserted one or an empty one)"
                                         : " (the inserted ones or empty ones)");
                break;
            case FixKind::kKeepFromEarlier:
                m_err << ", or convert with --keep-from OLD.pdb (the database the CSV file was "
                         "made from)";
                break;
            case FixKind::kInsertRows:
                m_err << ". Insert "
                      << (fix.count == 1 ? std::string("an empty row")
                                         : std::to_string(fix.count) + " empty rows")
                      << " above line " << line << " again";
                break;
            // Remedies of other kinds are passed over without a word, and the sentence still ends
            // properly.
            default:
                break;
        }
    }
    m_err << "\n";
}

// Adds the advice to the text of NotCodedNumbersText, which ends without a full stop for that
// reason.
void FindingWords::WriteNotCodedNumbers(const Finding& finding) {
    m_err << AtLine(m_in, finding.at.line) << ": warning: " << NotCodedNumbersText(finding)
          << ". Save the CSV file with formulas (see \"Editing a sheet "
             "in a desktop spreadsheet\" in the README), or convert with --keep-from OLD.pdb (the "
             "database the CSV file was made from)\n";
}

void FindingWords::WriteFormulaValues(const Finding& finding) {
    for (const FindingItem& cell : finding.items) {
        m_err << m_in << ": warning: ";
        // In a workbook the cell goes by its name, such as B3, and the message tells what the
        // earlier database held there; for a CSV file the row and the column are given apart.
        if (m_workbookIn) {
            m_err << "cell " << CellNameOf(cell.at) << ": " << Quoted(cell.text) << " stands where "
                  << m_keep << " held the formula " << Quoted(cell.earlier);
        } else {
            m_err << "row " << cell.at.row << ", column " << ColumnName(cell.at.column)
                  << ": the spreadsheet saved the value " << Quoted(cell.text) << " of the formula "
                  << Quoted(cell.earlier);
        }
        m_err << "\n";
    }
    if (finding.count > finding.items.size()) {
        m_err << m_in << ": warning: " << finding.count - finding.items.size()
              << " more formulas came back as values\n";
    }
    // Written once for the whole finding, after the cells. A finding with kTypeFormulasBack is
    // told to type the formulas in again; without it the advice is to save the CSV file in another
    // way.
    m_err << m_in << ": warning: to keep the formulas, "
          << (HasFix(finding, FixKind::kTypeFormulasBack)
                  ? "type them back into their cells as texts and convert again"
                  : "save the CSV file with formulas instead of values and convert again")
          << "\n";
}

// At least one of the two lists should hold a run. With both empty the choice falls on "rows", and
// the message would end without naming a move.
void FindingWords::WriteLinesMoved(const Finding& finding) {
    const char* what = finding.movedColumns.empty() ? "rows"
                       : finding.movedRows.empty()  ? "columns"
                                                    : "rows and columns";
    // Where leaves out the line number for a workbook, whose places have none, so one wording
    // serves both forms of input.
    m_err << Where(finding.at) << ": note: " << what << " stand elsewhere than in " << m_keep
          << ", and each cell keeps the attribute of the cell it was there: "
          << MovedRunsText(finding);
    // A column put in front of the sheet shows as a run that starts at column 2 and came from
    // column 1, so B was A. A copy does not count, because column A would still be in its old
    // place.
    const bool indexColumn = std::any_of(
        finding.movedColumns.begin(), finding.movedColumns.end(),
        [](const MovedLines& run) { return run.from == 1 && run.first == 2 && !run.copy; });
    if (indexColumn && !m_workbookIn) {
        m_err << " (a column inserted before column A moved them, such as the index column that "
                 "pandas' to_csv() writes unless given index=False)";
    }
    m_err << "\n";
}

void FindingWords::WriteRespelled(const Finding& finding) {
    // The severity carries the outcome: a note means that the cells have their earlier texts back,
    // a warning that they have not. The same value goes to RespelledText, so the label and the
    // sentence cannot disagree.
    const bool restored = finding.severity == Severity::kNote;
    const char* kind = restored ? ": note: " : ": warning: ";
    for (const FindingItem& cell : finding.items) {
        m_err << Where(cell.at) << kind << RespelledText(cell, m_keep, restored, m_workbookIn)
              << "\n";
    }
    if (finding.count > finding.items.size()) {
        m_err << m_in << kind << finding.count - finding.items.size()
              << " more cells spell their values otherwise than " << m_keep << "\n";
    }
    // One line of advice for all the cells of the finding, listed or not, and only where the
    // finding offers this remedy.
    if (HasFix(finding, FixKind::kKeepSpellings)) {
        m_err << m_in << ": warning: to give these cells their texts from " << m_keep
              << " back, convert again with --keep-spelling\n";
    }
}

void FindingWords::WriteRecordsOutOfOrder(const Finding& finding) {
    for (const FindingItem& record : finding.items) {
        m_err << m_in << ": warning: " << RecordOutOfOrderText(record) << "\n";
    }
    if (finding.count > finding.items.size()) {
        m_err << m_in << ": warning: " << finding.count - finding.items.size()
              << " more cell records out of order\n";
    }
    // Only marks the explanation as due. Writing it here would put it between these records and
    // the cut texts that may follow them.
    m_orderEffectDue = true;
}

void FindingWords::WriteOrderEffect() {
    // Makes a call with nothing due harmless, so Write can call this before each finding that is
    // no cut text and once more at the end. Clearing the flag keeps the explanation from being
    // repeated.
    if (!m_orderEffectDue) {
        return;
    }
    m_orderEffectDue = false;
    // Compares the words chosen in the constructor, which here tell the two kinds of output apart.
    // They need different explanations: the CSV file repeats the records in their order, while the
    // workbook has room for one text in each cell.
    if (m_output == kCsvOutput) {
        m_err << m_in
              << ": warning: a sheet's cells are stored row by row and column by column; the CSV "
                 "file holds them in the records' order all the same, where a cell out of order "
                 "runs into the cells before it, so the CSV file does not convert back to the "
                 "same sheet\n";
    } else {
        m_err << m_in << ": warning: a sheet's cells are stored row by row and column by column; "
              << m_output
              << " holds each cell once, in that order, with the text of its last record: the "
                 "texts of a cell's earlier records are not in it, and it converts back to a "
                 "database with its cell records in order\n";
    }
}

void FindingWords::WriteRegionalCharacter(const Finding& finding) {
    // A value of 0 in which means the list separator, another value the decimal symbol. The
    // finding's character is what the texts hold now, becomes what they hold after the way through
    // a CSV file.
    const std::string what = finding.which == 0 ? "the list separator" : "the decimal symbol";
    const std::string character = ShowSeparator(finding.character, m_form);
    const std::string becomes = ShowSeparator(finding.becomes, m_form);
    // Plural takes the noun together with its verb here, so that both change at once: "1 text
    // holds", "3 texts hold".
    m_err << m_in << ": note: " << Plural(finding.count, "text holds ", "texts hold ") << what
          << " " << character << " (" << CellList(finding)
          << "), which comes back from the CSV file as " << becomes << ": "
          << (m_form == MessageForm::kTool ? "to-pdb reads"
                                           : "a transfer of the CSV file to a sheet database reads")
          << " every " << character << " of a text as " << becomes << ", the database's form of "
          << what;
    // The advice names a command of the tool, so it is left out where the message is not in the
    // tool's own form.
    if (m_form == MessageForm::kTool && HasFix(finding, FixKind::kConvertToWorkbook)) {
        m_err << "; a workbook keeps "
              << (finding.count == 1 ? "this text as it is" : "these texts as they are")
              << " (to-xlsx)";
    }
    m_err << "\n";
}

void FindingWords::WriteEarlierName(const Finding& finding) {
    const std::string oldName = VisibleWindows1252(finding.other);
    // The new name comes from the input file or from the output file. This decides which file the
    // message names and also which remedy can be put into words below.
    const bool toFile = (finding.flags & kNamedAfterInput) == 0;
    m_err << m_out << ": note: the database is named \"" << VisibleWindows1252(finding.text)
          << "\" after " << (toFile ? m_out : m_in) << ", and " << m_keep << " is named \""
          << oldName << "\": the handheld will take it for another sheet than \"" << oldName
          << "\"";
    // Only the file name is replaced and the folder stays: for out/New.pdb and the old name Budget
    // the message proposes out/Budget.pdb.
    if (HasFix(finding, FixKind::kNameAfterEarlier) && toFile) {
        // The output as the user spelled it, its separators kept, with the other file name.
        m_err << "; to keep the old name, name the output "
              << NarrowPath(FsPath(m_out).replace_filename(FsPath(oldName + ".pdb")));
    } else if (HasFix(finding, FixKind::kNameAfterEarlier)) {
        // The new name was not taken from the output's file name here, so the message gives just
        // the file name to convert into and no changed path.
        m_err << "; to keep the old name, convert into a file named " << oldName << ".pdb";
    } else {
        // Without the remedy kNameAfterEarlier the message says plainly that renaming the output
        // does not help.
        m_err << "; no file name gives the old name";
    }
    m_err << "\n";
}

// Chooses the words for one finding. Short messages are written in place, longer ones by their own
// methods; each case ends its own line, so a message never runs into the next.
void FindingWords::Write(const Finding& finding) {
    switch (finding.kind) {
        case FindingKind::kNulCut:
            WritePlaces(finding,
                        "a NUL byte cuts the line there: the rest of the line is left out (a CSV "
                        "file holds no NUL bytes: remove it to keep the rest)");
            break;
        case FindingKind::kLeftOutForSeparator:
            WriteLeftOut(finding);
            break;
        case FindingKind::kSkippedTexts:
            m_err << m_in << ": warning: " << finding.number
                  << (finding.number == 1 ? " text" : " texts") << " skipped ("
                  << Lines(finding.first, finding.last)
                  << "): they carry nothing into a sheet (a sheet has 254 rows, and line 256 "
                     "eleven numbers)\n";
            break;
        case FindingKind::kLinesBelowMoved:
            WriteLinesBelowMoved(finding);
            break;
        case FindingKind::kDecimalSymbolInTexts:
            m_err << AtLine(m_in, finding.at.line) << ": note: the decimal symbol "
                  << ShowSeparator(finding.character, m_form)
                  << " becomes \".\" in every text, so the handheld will show \".\" in "
                  << Plural(finding.count, "text that is no number", "texts that are no numbers")
                  << ": " << CellList(finding) << "\n";
            break;
        case FindingKind::kStrayQuote:
            WritePlaces(finding,
                        "a quotation mark inside an unquoted text: a quotation mark is probably "
                        "missing or extra here or above, and the rows after it may have moved");
            break;
        case FindingKind::kTextAfterQuote:
            WritePlaces(finding,
                        "text after the closing quotation mark (its first character was taken "
                        "as the separator and dropped): a quotation mark is probably missing or "
                        "extra");
            break;
        case FindingKind::kSpacerLineUsed:
            m_err << AtLine(m_in, finding.at.line)
                  << ": warning: line 258 is not empty (the converter leaves it empty): the "
                     "lines below row 254 may have moved, a quotation mark may be missing above "
                     "them\n";
            break;
        case FindingKind::kRowsBeyondSheet:
            m_err << AtLine(m_in, finding.at.line) << ": warning: " << finding.number
                  << (finding.number == 1 ? " field" : " fields") << " on "
                  << Lines(finding.first, finding.last) << " skipped: a sheet has " << kSheetRows
                  << " rows, and the lines below them carry the sheet's numbers and attributes "
                     "as coded numbers (=N/0)\n";
            break;
        case FindingKind::kNotCodedNumbers:
            WriteNotCodedNumbers(finding);
            break;
        case FindingKind::kNumberOutOfRange:
            WritePlaces(finding,
                        "the coded number lies beyond the range of 32-bit numbers (-2147483648 "
                        "to 2147483647) and was read as the nearest end of it");
            break;
        case FindingKind::kFormulaBecameValue:
            WriteFormulaValues(finding);
            break;
        case FindingKind::kCodedNumbersUnused:
            m_err << AtLine(m_in, finding.at.line)
                  << ": note: the coded numbers of the CSV file (=N/0, from this line on) were "
                     "not used: the attributes, the sheet's numbers and records 1 and 2 come "
                     "from "
                  << m_keep << " (--keep-from)\n";
            break;
        case FindingKind::kLinesMoved:
            WriteLinesMoved(finding);
            break;
        case FindingKind::kAttributeUndecided:
            // Uses Where and not AtLine, because this can be said of a workbook, which has no line
            // to name, as well as of a CSV file.
            m_err << Where(finding.at) << ": warning: " << (finding.count == 1 ? "cell " : "cells ")
                  << CellList(finding) << (finding.count == 1 ? " takes" : " take")
                  << " the default attribute: their rows or columns moved, and several of "
                  << m_keep
                  << " hold their texts with other attributes, so which cells they were cannot "
                     "be told; set their attributes again on the handheld\n";
            break;
        case FindingKind::kRespelled:
            WriteRespelled(finding);
            break;
        case FindingKind::kRecordOutOfOrder:
            WriteRecordsOutOfOrder(finding);
            break;
        case FindingKind::kTextCut:
            // Like the records out of order, these are named by record and cell after the input's
            // name alone, since a database has no lines.
            for (const FindingItem& cut : finding.items) {
                m_err << m_in << ": warning: " << TextCutText(cut, m_output, m_form) << "\n";
            }
            if (finding.count > finding.items.size()) {
                m_err << m_in << ": warning: " << finding.count - finding.items.size()
                      << " more such records\n";
            }
            break;
        case FindingKind::kRegionalCharacterInTexts:
            WriteRegionalCharacter(finding);
            break;
        case FindingKind::kTextsRewritten:
            // The rewriting program is known by finding.which, an index into kRewriteWords, so the
            // entries there must stay in the order of the values of TextRewrite. The remainder
            // keeps the index inside the array.
            m_err << m_in << ": note: " << CellsNamed(finding)
                  << ": the spreadsheet that saved the workbook changed "
                  << (finding.count == 1 ? "the text" : "the texts") << " on its own, "
                  << kRewriteWords[finding.which % kTextRewriteKinds] << ": "
                  << (finding.count == 1 ? "it keeps its" : "they keep their") << " text"
                  << (finding.count == 1 ? "" : "s") << " of " << m_keep << "\n";
            break;
        case FindingKind::kMoreWorkbookNotes:
            m_err << m_in << ": note: " << finding.count
                  << " more cells of the kinds above (numbers shown as dates, times, "
                     "percentages or amounts, or in scientific notation, -0, truth values, error "
                     "values)\n";
            break;
        case FindingKind::kOtherSeparatorFits:
        case FindingKind::kLooksLikeUtf8:
        case FindingKind::kUtf8ByMark:
        case FindingKind::kEmptyInput:
        case FindingKind::kWorkbookNamedCsv:
        case FindingKind::kOptionLeftOut:
            // InputCheckText begins with its own "warning: " or "note: ", so only the name goes in
            // front. Adding a label here would double it.
            m_err << m_in << ": " << InputCheckText(finding) << "\n";
            break;
        case FindingKind::kEarlierNameDiffers:
            WriteEarlierName(finding);
            break;
        case FindingKind::kDatabaseNamed:
            m_err << m_in << ": note: the database is named \"" << VisibleWindows1252(finding.text)
                  << "\", the name that the workbook holds, not \"" << finding.other << "\" after "
                  << m_out << "\n";
            break;
        default:
            // Two groups are left: workbook notes, labelled by their severity, and failures. The
            // notes hold names and texts from the file itself, so VisibleText replaces control
            // characters before they reach the console.
            if (IsWorkbookNote(finding.kind)) {
                m_err << m_in
                      << (finding.severity == Severity::kWarning ? ": warning: " : ": note: ")
                      << VisibleText(WorkbookNoteText(finding)) << "\n";
                break;
            }
            // The failures, which FailureMessage words.
            m_err << FailureMessage(finding, FindingNames{m_in, m_keep, {}}) << "\n";
            break;
    }
}

}  // namespace

// The words of a workbook's note: of a cell, in its worksheet ("Data!B3: ..."), or of the
// workbook.
std::string WorkbookNoteText(const Finding& finding) {
    // Indexed by finding.which, so the order matters; the remainder keeps the index within the
    // five.
    static constexpr std::array<const char*, 5> kShown = {
        "as a date", "as a time", "as a percentage", "as an amount of money",
        "in scientific notation"};
    // Gives a place such as "Data!B3: " for the notes about one cell. The notes about the workbook
    // as a whole do not use it, since finding.other names a worksheet of another role there.
    const std::string at = finding.other + "!" + CellName(finding.at.row, finding.at.column) + ": ";
    const std::string written = "\"" + finding.text + "\"";
    switch (finding.kind) {
        case FindingKind::kNumberShownAs:
            return at + "a number shown " + kShown[finding.which % kShown.size()] +
                   ", which the cell holds as the number " + written + ": " + written +
                   " is written (to keep what it shows, type it as a text)";
        case FindingKind::kNegativeZero:
            return at +
                   "the number -0, which a sheet holds as \"0\": \"0\" is written (to keep "
                   "\"-0\", type it as a text)";
        case FindingKind::kTruthValue:
            return at + "a truth value: " + written + " is written";
        case FindingKind::kErrorValue:
            return at + "the error value " + written +
                   ", without a formula: its text is written (a spreadsheet saved a result that "
                   "failed; type what the cell should hold)";
        case FindingKind::kDateText:
            return at + "a date cell: its text " + written + " is written";
        case FindingKind::kOtherWorksheets: {
            // The sheet was either taken because it is the first worksheet, or found because the
            // worksheet named by finding.other lists its cells. The flag tells which, and the
            // sentence gives only that reason.
            const bool first = (finding.flags & kFirstWorksheet) != 0;
            return "the workbook holds " + std::to_string(finding.number) +
                   " worksheets: " + (first ? "the first, " : "") + finding.text +
                   (first ? ""
                          : ", the one that holds the cells that " + finding.other + " lists") +
                   ", is the sheet; the others are left out";
        }
        case FindingKind::kNoExtrasWorksheet:
            return "the workbook has no worksheet " + finding.other +
                   " (it was made elsewhere): the cell attributes, the sheet's numbers and "
                   "records 1 and 2 take their defaults";
        // Every kind without a case above is worded as the note on the sheet record's second
        // number, so a new kind of workbook note needs a case of its own before this one.
        default: {
            // The bit of the little-endian number.
            constexpr int32_t kBit = int32_t{kSheetClearedBit} << 8;
            // The shift moves the bit from the number's second byte to its worth in the whole
            // number: 0x08 becomes 2048. A held number of 2053 is then reported as stored without
            // the bit, as 5.
            const auto held = static_cast<int32_t>(finding.number);
            return "the sheet record's second number, " + std::to_string(held) + ", has its bit " +
                   std::to_string(kBit) +
                   " set (bit 0x08 of the record's byte 3), which the converter clears in every "
                   "database it writes, as from a CSV file: the database holds " +
                   std::to_string(held & ~kBit);
        }
    }
}

// Only a count of 1 takes the first form, so zero reads "0 rows". The two forms are put in as they
// are and may hold more than a noun, as WriteRegionalCharacter does with its verb.
std::string Plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// In this finding character is the separator that fits and becomes the one in use. The fitting one
// cuts first of the count lines into number fields each, and the one in use manages which of them.
std::string SeparatorText(const Finding& finding) {
    std::string fix;
    std::string numbers;
    // If several remedies of this kind were given, the last would win. A decimal of '\0' means
    // that the decimal symbol needs no option, so only the list separator is named.
    for (const Fix& each : finding.fixes) {
        if (each.kind == FixKind::kUseSeparators) {
            fix = SeparatorOption(true, each.list);
            if (each.decimal != '\0') {
                fix += " " + SeparatorOption(false, each.decimal);
            }
        }
    }
    if (!finding.text.empty()) {
        numbers = " (its fields hold numbers such as \"" + finding.text + "\")";
    }
    const std::string separator = ShowSeparator(finding.character);
    const std::string inUse = ShowSeparator(finding.becomes);
    // Beyond the width of a sheet the exact number is of no use, so only "more than" the sheet's
    // columns is said.
    const std::string fields =
        (finding.number > kSheetColumns ? "more than " + std::to_string(kSheetColumns)
                                        : std::to_string(finding.number)) +
        " fields";
    // The clear case, where the separator in use cuts no line at all. The lines start at 1, so
    // finding.last is also how many there are, and 1 selects the singular.
    if ((finding.flags & kEveryLineOneField) != 0) {
        const bool one = finding.last == 1;
        return "warning: " +
               (one ? std::string("line 1 is one field")
                    : "lines 1 to " + std::to_string(finding.last) + " are one field each") +
               " under the list separator " + inUse + ", while " + separator + " cuts " +
               (one ? "it" : "each") + " into " + fields + ": convert with " + fix + numbers;
    }
    // The other case compares counts of lines. Zero gets words of its own instead of "only 0 of
    // them".
    const std::string inUseCut =
        finding.which == 0
            ? "none of them into two or more fields with the quotation marks in place"
            : "only " + std::to_string(finding.which) +
                  " of them into one number of two or more fields";
    return "warning: the list separator seems to be " + separator + ", not " + inUse + ": " +
           separator + " cuts " + std::to_string(finding.first) + " of the " +
           std::to_string(finding.count) + " cell lines that hold anything into " + fields +
           " each, " + inUse + " " + inUseCut + ": convert with " + fix + numbers;
}

}  // namespace

// Returns the sentence with its label but without the file's name, which the caller puts in front.
// A kind that is no check of the input gives an empty string.
std::string InputCheckText(const Finding& finding) {
    switch (finding.kind) {
        case FindingKind::kOtherSeparatorFits:
            return SeparatorText(finding);
        case FindingKind::kLooksLikeUtf8:
            return "warning: the file looks like UTF-8 (line " + std::to_string(finding.at.line) +
                   " is the first with a character beyond ASCII), but it is read as "
                   "Windows-1252: convert with --utf8";
        case FindingKind::kUtf8ByMark:
            return "note: the file starts with a UTF-8 byte order mark: read as UTF-8, as with "
                   "--utf8";
        case FindingKind::kEmptyInput:
            return "note: the file is empty: the database holds no cells";
        case FindingKind::kWorkbookNamedCsv:
            return "note: the file is a workbook (a zip archive), not CSV text: read as a "
                   "workbook";
        case FindingKind::kOptionLeftOut:
            // The reason why a workbook has no use for the option stands in the option table,
            // under its long name. An option that the table does not hold still gets a note,
            // without a reason.
            for (const OptionSpec& option : OptionTable()) {
                if (option.longName == finding.text) {
                    return "note: " + finding.text + " " + std::string(option.workbook) +
                           ": left out";
                }
            }
            return "note: " + finding.text + ": left out";
        default:
            return {};
    }
}

namespace {

// The format must take exactly one unsigned value. A longer text would be cut at 47 characters;
// the longest used here, the one on a byte that is no Windows-1252 character, takes 38.
std::string Hex(const char* format, int64_t value) {
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// The words of a character that did not convert: what it is, why, and the fix.
std::string CharacterText(const Finding& failure) {
    // A plain char may be signed, and 0x81 would then be printed as 0xFFFFFF81.
    const auto byte = static_cast<unsigned char>(failure.character);
    switch (failure.kind) {
        case FindingKind::kNoWindows1252Form:
            return Hex("U+%04X has no Windows-1252 form", failure.number) +
                   ", and the database holds its texts in Windows-1252: replace the character "
                   "or remove it, then convert again";
        case FindingKind::kReplacementCharacter:
            return Hex("U+%04X has no Windows-1252 form", failure.number) +
                   ": it is the replacement character, which the program that saved the file "
                   "put in place of characters that it could not read: save the file again "
                   "from the original with the right character set";
        case FindingKind::kInvalidUtf8:
            // When the text ends inside a character there is no wrong byte to show, so the end
            // itself is reported. The advice depends on what made the file be read as UTF-8: if it
            // was the byte order mark, leaving out --utf8 would change nothing, so the mark has to
            // go.
            return ((failure.flags & kCutOff) != 0 ? std::string("unexpected end of the text")
                                                   : Hex("invalid UTF-8 (byte 0x%02X)", byte)) +
                   (HasFix(failure, FixKind::kRemoveByteOrderMark)
                        ? ", though the file starts with a UTF-8 byte order mark: the file may "
                          "be Windows-1252: remove the mark"
                        : ": the file may be Windows-1252: convert without --utf8");
        // Only kUndefinedByte arrives here, since FailureMessage sends four kinds this way and the
        // other three have cases above.
        default:
            return Hex("byte 0x%02X is no Windows-1252 character", byte) +
                   ", so it has no UTF-8 form: convert without --utf8, which copies the "
                   "database's bytes as they are, or change the cell";
    }
}

// A character that did not convert, where it stands: a CSV file read by its line, as a text
// editor counts them, and the field or cell; a database, whose CSV file is the tool's own, by
// its cell.
std::string CharacterFailure(const Finding& failure, const std::string& in) {
    const FindingPlace& at = failure.at;
    const std::string why = CharacterText(failure);
    const std::string cell = "row " + std::to_string(at.row) + ", column " + ColumnName(at.column);
    // This byte stands in a database, so no line is looked for. Row 0 means that the cell is not
    // known, and the reason follows the name directly.
    if (failure.kind == FindingKind::kUndefinedByte) {
        return in + ": " + (at.row != 0 ? cell + ": " : "") + why;
    }
    // Without a line the place is given as a byte offset, with 0 standing in when there is none.
    if (at.line == 0) {
        return in + ": byte " + std::to_string(at.offset.value_or(0)) + ": " + why;
    }
    std::string field;
    if (at.field != 0) {
        field = "field " + std::to_string(at.field) + ": ";
    } else if (at.row != 0 && static_cast<uint64_t>(at.row) != at.line) {
        // Line breaks inside quoted texts above: the row is another number.
        field = cell + ": ";
    } else if (at.row != 0) {
        field = "column " + ColumnName(at.column) + ": ";
    }
    return AtLine(in, at.line) + ": " + field + why;
}

}  // namespace

// Characters that did not convert leave first, because their messages tell the reason themselves
// and do not use the status. All the others begin with the words of the status and add in brackets
// what the finding knows about the place.
std::string FailureMessage(const Finding& failure, const FindingNames& names) {
    switch (failure.kind) {
        case FindingKind::kNoWindows1252Form:
        case FindingKind::kReplacementCharacter:
        case FindingKind::kInvalidUtf8:
        case FindingKind::kUndefinedByte:
            return CharacterFailure(failure, names.input);
        default:
            break;
    }
    const std::string message = StatusMessage(failure.status);
    const std::string reason = failure.text.empty() ? "" : " (" + failure.text + ")";
    const std::string& in = names.input;
    const FindingPlace& at = failure.at;
    switch (failure.kind) {
        case FindingKind::kCannotOpen:
            return in + ": " + message + reason;
        // The one failure here about the output, and so the only one that prints names.output; a
        // caller that may pass it on has to fill that name in.
        case FindingKind::kCannotCreate:
            return names.output + ": " + message + reason;
        case FindingKind::kUnmatchedQuote:
            return AtLine(in, at.line) + ": " + message +
                   " (the quoted field that begins on this line does not end with a quotation "
                   "mark followed by the list separator or a line end)";
        case FindingKind::kTooManyColumns:
            return AtLine(in, at.line) + ": " + message + " (field " + std::to_string(at.field) +
                   "; a sheet has " + std::to_string(kSheetColumns) + " columns)";
        case FindingKind::kTooManyLines:
            return AtLine(in, at.line) + ": " + message + " (the file goes on after " +
                   std::to_string(kCsvMostLines) + " lines, and a sheet's CSV file has " +
                   std::to_string(kLastAttributeLine) + ": no more is read)";
        // A field's position on its line is its column in the sheet, so field 3 is named as column
        // C.
        case FindingKind::kCellTextTooLong:
            return AtLine(in, at.line) + ": " + message + " (column " +
                   ColumnName(static_cast<int>(at.field)) + " holds more than " +
                   std::to_string(kMaxCellTextLength) + " characters, the most a cell holds)";
        // Here failure.number is the line where a quoted field began that is still open, or 0 if
        // there is none. The line that grew too long may lie far below the missing quotation mark,
        // so both are named.
        case FindingKind::kLineTooLong:
            return AtLine(in, at.line) + ": " + message + " (more than " +
                   std::to_string(kCsvMaxLineLength) + " characters" +
                   (failure.number == 0
                        ? std::string()
                        : "; the quoted field that begins on line " +
                              std::to_string(failure.number) +
                              " is still open there: if its closing quotation mark is missing, "
                              "add it") +
                   ")";
        // A failure without a case still gets a whole message from its status, though without its
        // place.
        default:
            return in + ": " + message;
    }
}

// For callers that hold a status and a report instead of a finding. No earlier database is passed
// on, since none of the failure messages prints its name.
std::string ConversionFailure(ConvStatus status, const ConversionReport& report,
                              const std::string& inName, const std::string& outName) {
    return FailureMessage(FailureFinding(status, report), FindingNames{inName, {}, outName});
}

// The object lives for this one expression, within which the stream and the names that it refers
// to stay valid, even names that a caller built in the call itself.
void WriteFindings(std::ostream& err, const std::vector<Finding>& findings,
                   const FindingNames& names, ConversionKind conversion, MessageForm form) {
    FindingWords(err, names, conversion, form).Write(findings);
}

void WriteCsvWarnings(std::ostream& err, const std::string& inName, const ConversionReport& report,
                      const CsvWarningContext& context) {
    // Leaves the names of the earlier database and of the output empty. Both values from the
    // context go to CsvFindings, so what to leave out is settled there and not in the wording.
    WriteFindings(err, CsvFindings(report, context.keepingFrom, context.wrongSeparator),
                  FindingNames{inName, {}, {}}, ConversionKind::kCsvToDatabase, context.form);
}

void WriteKeepFromMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report,
                           InputForm form) {
    // The same answer goes into the findings and into the direction of the conversion, so that a
    // workbook is not described in the words for a CSV file.
    const bool workbook = form == InputForm::kWorkbook;
    WriteFindings(err, KeepFromFindings(report, workbook), FindingNames{inName, keepName, {}},
                  workbook ? ConversionKind::kWorkbookToDatabase : ConversionKind::kCsvToDatabase);
}

void WriteDatabaseWarnings(std::ostream& err, const std::string& inName,
                           const ConversionReport& report, std::string_view output,
                           MessageForm form) {
    // Only the exact words of kCsvOutput select the conversion to CSV. Other words count as a
    // workbook, and the messages then say "the workbook" instead of the words passed in.
    WriteFindings(
        err, DatabaseFindings(report), FindingNames{inName, {}, {}},
        output == kCsvOutput ? ConversionKind::kDatabaseToCsv : ConversionKind::kDatabaseToWorkbook,
        form);
}

// Covers only the findings that concern the workbook itself; those from the comparison with an
// earlier database come through WriteKeepFromMessages.
void WriteWorkbookMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report) {
    WriteFindings(err, WorkbookFindings(report), FindingNames{inName, keepName, {}},
                  ConversionKind::kWorkbookToDatabase);
}

// Replaces control characters and bytes that are not UTF-8 by escapes such as \x1B, so that a name
// or text from a file cannot move the cursor or change colours on a terminal. A backslash stays as
// it is, so the result cannot be turned back with certainty.
std::string VisibleText(std::string_view utf8) {
    std::string shown;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t codePoint = 0;
        const auto byte = static_cast<unsigned char>(utf8[at]);
        // A length of 0 marks a byte that begins no valid character; the tests below rely on that,
        // as codePoint means nothing then.
        const size_t length = DecodeUtf8(utf8, at, codePoint) ? Utf8SequenceLength(byte) : 0;
        if (length == 0 || codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            // Holds a backslash, an x, two hex digits and the NUL. Two digits are enough, because
            // only a single byte or a code point up to 0x9F gets here.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X",
                          static_cast<unsigned>(length == 0 ? byte : codePoint));
            shown += escape;
            // A wrong byte is passed alone, a control character with its whole sequence: U+0085
            // takes two bytes in UTF-8 and shows as the one escape \x85.
            at += length == 0 ? 1 : length;
        } else {
            shown.append(utf8, at, length);
            at += length;
        }
    }
    return shown;
}

// Goes by way of UTF-8 so that VisibleText does the escaping for both encodings: 0xE9 comes out as
// é, 0x81 becomes U+0081 and shows as \x81.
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

}  // namespace tabrel
