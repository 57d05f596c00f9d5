/*
 * Turns the outcome of a conversion into the text the dialog shows: a failure with advice on how
 * to get past it, or the findings as lines for the warnings box. For a failure, TransferFailure
 * takes the message of ConversionFailure and adds the advice of StatusFix, which for some statuses
 * looks at the disk again, because the status alone does not tell a missing file from a held one.
 * For findings, FindingLines runs a DialogWords object over them in their order; Add chooses the
 * wording by kind, and the lines gather in m_lines. One piece of state reaches from finding to
 * finding: the effect of cell records out of order is held back until the texts cut that follow
 * them are worded.
 */
#include "ui/finding_words.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/conversion_messages.h"
#include "cli/input_checks.h"
#include "cli/separator_choice.h"
#include "engine/cell_names.h"
#include "engine/sheet_csv.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"
#include "platform/text.h"

namespace tabrel::ui {

using words::CellList;
using words::HasFix;
using words::Lines;
using words::Listed;
using words::Quoted;
using words::RoleList;

namespace {

// The end of most pieces of advice, with its own comma and full stop, so the text before it must
// stop without punctuation. Where only literals precede it, it is wrapped in std::string, as two
// character arrays cannot be added.
constexpr char kAgain[] = ", and transfer again.";

// The folder part of a path ("" when it names none).
std::string FolderOf(const std::string& path) {
    // Whichever of the two separators comes last ends the folder, and it is dropped itself:
    // "C:\data\in.csv" gives "C:\data", while a bare "in.csv" gives "".
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
    // The overload with an error_code gives false when the query fails, where the other one would
    // throw while a failure message is being built.
    std::error_code error;
    return std::filesystem::exists(FsPath(path), error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(FsPath(path), error);
}

// Whether two paths name the same folder as Windows compares names: letters in any case, "\\"
// and "/" alike.
bool SamePath(std::string_view a, std::string_view b) {
    // Both ranges are given with their ends, so paths of different length are unequal instead of
    // being read past the shorter one. "C:/Palm/Install" equals "c:\palm\install", but "C:\Palm\"
    // does not equal "C:\Palm", as a separator at the end counts.
    auto same = [](char x, char y) {
        return LowerAscii(x == '/' ? '\\' : x) == LowerAscii(y == '/' ? '\\' : y);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// A source that cannot be opened: missing, or held or barred.
std::string CannotOpenSource(const std::string& path, const char* what, const char* button) {
    // The disk is asked now, after the open has failed, to find out which advice fits. A missing
    // folder is named before a missing file is, since looking for the file in it would be in vain.
    // A path without a folder part skips that test and gets the advice for the file.
    if (!Exists(path)) {
        const std::string folder = FolderOf(path);
        if (!folder.empty() && !IsFolder(folder)) {
            return "The folder " + folder + " does not exist: choose " + what +
                   " that exists (the " + button + " button beside the field opens one)" + kAgain;
        }
        return std::string("There is no such file: choose ") + what + " that exists (the " +
               button + " button beside the field opens one)" + kAgain;
    }
    // The file exists, so something else kept it from opening. The cause is not known here, hence
    // the "if one has" in the text.
    return "Close the program that has the file open, if one has, or choose another file" +
           std::string(kAgain);
}

// A target that cannot be created: a folder that does not exist, or a file that is held.
std::string CannotCreateTarget(const TransferSides& sides, const ConversionReport& report) {
    // This reason comes first: the source used as the target normally exists in a folder that
    // exists, so the tests below would end in the advice to close another program, which would not
    // help.
    if (report.failureReason == kOutputIsInput) {
        return "Choose another file name for the converted file, so that the source stays as it "
               "is" +
               std::string(kAgain);
    }
    const std::string folder = FolderOf(sides.output);
    if (!folder.empty() && !IsFolder(folder)) {
        // The Install folder gets a text of its own, because creating it is worthwhile there: what
        // is put into it reaches the handheld. When no install folder is known, the member is
        // empty and the general text below serves.
        if (!sides.installFolder.empty() && SamePath(folder, sides.installFolder)) {
            return "The folder " + folder +
                   ", the Palm user's Install folder, does not exist: create it (the HotSync "
                   "Manager installs the sheet databases it holds on the handheld at the next "
                   "HotSync), or choose a file name in a folder that exists" +
                   kAgain;
        }
        return "The folder " + folder +
               " does not exist: create it, or choose a file name in a folder that exists" + kAgain;
    }
    // Asked after the folder, so that the advice about the attribute is given only when the
    // target's folder exists or the path names none.
    if (report.failureReason == kTargetReadOnly) {
        return "Clear the file's Read-only attribute (in its Properties), or choose another file "
               "name" +
               std::string(kAgain);
    }
    return "Close the program that has the file open, if one has, or choose another file name" +
           std::string(kAgain);
}

// A file given as sheet database that is none: what it is instead.
std::string NotADatabaseFix(const std::string& path) {
    // The tests run from the most certain to the least: an empty file, a foreign kind that is
    // recognized, a workbook, a likely CSV file, and then the general advice. A file that does not
    // open here, or whose size is not known, is not called empty and goes on to the next tests.
    InputFile in;
    if (in.Open(path.c_str()) && in.SizeKnown() && in.Size() == 0) {
        return "The file is empty: choose a sheet database, such as one of the Palm user's Backup "
               "folder" +
               std::string(kAgain);
    }
    // The recognizer supplies both halves of the sentence, what the file is and what to do about
    // it. Only the full stop is added, so kAgain is left off here.
    if (auto foreign = RecognizeForeignFileAt(path, path)) {
        return "This is " + foreign->what + ": " + foreign->fix + ".";
    }
    // A workbook and a CSV file are proper sources of the other direction, so the advice for them
    // is to turn the direction and not to choose another file.
    if (IsWorkbookFile(path)) {
        return "This is a workbook: press Direction to convert it into a sheet database.";
    }
    // Only whether there is a hint counts here; its own wording is not used, as the dialog speaks
    // of its Direction button.
    if (NotADatabaseHint(path)) {
        return "This looks like a CSV file: press Direction to convert it into a sheet database.";
    }
    return "Choose a sheet database of Tabrel, such as one of the Palm user's Backup folder" +
           std::string(kAgain);
}

// A complete sentence in itself, so it is returned without kAgain.
constexpr char kDamaged[] =
    "The database is damaged: transfer another copy of it, such as the one in the Palm user's "
    "Backup folder after the next HotSync.";

}  // namespace

// Gives the advice for a failed conversion, or an empty string for a status that has none. Most
// statuses map to a fixed text; those about opening, creating or recognizing a file go to the
// helpers above, which examine the paths in sides. From report only the failure reason is used,
// and only for the target.
std::string StatusFix(ConvStatus status, const ConversionReport& report,
                      const TransferSides& sides) {
    switch (status) {
        case kStatusInputCannotOpen:
            // The status tells the direction, and with it what kind of source to ask for and which
            // browse button to name: "CSV" here, "Tabrel" for a database that cannot be opened.
            return CannotOpenSource(sides.input, "a CSV file or workbook", "CSV");
        case kStatusPdbCannotOpen:
            return CannotOpenSource(sides.input, "a sheet database", "Tabrel");
        case kStatusPdbCannotCreate:
        case kStatusOutputCannotCreate:
            return CannotCreateTarget(sides, report);
        case kStatusUnmatchedQuote:
            return "Add the missing quotation mark in the CSV file, or remove the extra one" +
                   std::string(kAgain);
        case kStatusTooManyColumns:
            return "Move the cells beyond column IT to another sheet, or remove them from the CSV "
                   "file" +
                   std::string(kAgain);
        case kStatusTooManyRows:
            return "Remove the lines after the sheet's from the CSV file (the rows beyond 254 "
                   "belong in another sheet)" +
                   std::string(kAgain);
        case kStatusLineTooLong:
            return "Shorten the text in the CSV file" + std::string(kAgain);
        case kStatusToPdbOutOfMemory:
        case kStatusFromPdbOutOfMemory:
            return "Close other programs, so that more memory is free" + std::string(kAgain);
        case kStatusNotTbRl:
            return NotADatabaseFix(sides.input);
        // These four differ in the place where the database is broken, but the user can do the
        // same about each of them: take another copy.
        case kStatusBadRecordList:
        case kStatusBadRecord1:
        case kStatusBadRecord2:
        case kStatusBadCellRecord:
            return kDamaged;
        case kStatusObsolete:
            return "The sheet is of a format older than the program reads (a version below 10): "
                   "a copy that Tabrel on the handheld has saved since, in the Palm user's Backup "
                   "folder after a HotSync, can be transferred.";
        // The empty string is the sign for TransferFailure to show the message alone.
        default:
            return "";
    }
}

std::string TransferFailure(ConvStatus status, const ConversionReport& report,
                            const TransferSides& sides) {
    std::string message = ConversionFailure(status, report, sides.input, sides.output);
    // The advice is set off by an empty line. Without advice nothing is appended, so that the
    // message does not end in blank lines.
    if (std::string fix = StatusFix(status, report, sides); !fix.empty()) {
        message += "\n\n" + fix;
    }
    return message;
}

std::string FileErrorMessage(const FileError& error) {
    std::string message = error.what();
    // A full disk is told by its text, not by a code: reason() must be exactly what
    // native::ErrorText gives for the disk-full error. If the reason were worded in another way,
    // the advice would silently be missing. Other reasons leave the message as what() gives it.
    if (error.reason() == native::ErrorText(native::DiskFullError())) {
        message +=
            "\n\nThe disk is full: free some space on it (the converted file is written in full "
            "beside the old one before it takes its place), or choose a file name on another "
            "disk, and transfer again. Nothing was changed.";
    }
    return message;
}

std::string DatabaseAsCsvSource(const std::string& input) {
    // Only builds the text and does not look at the file: that input is a sheet database must be
    // settled before the call.
    return input +
           ": this is a sheet database, not a CSV file or a workbook: press Direction to convert "
           "it into a CSV file or a workbook, or choose the CSV file or workbook to convert "
           "(the CSV button beside the field opens one).";
}

namespace {

// The workbook route in the dialog's terms: what keeps a sheet's texts as they are.
constexpr char kWorkbookRoute[] =
    "edit the sheet through a workbook instead, which keeps it as it is (press Direction, "
    "transfer the sheet database to a file whose name ends in .xlsx, edit that, and transfer "
    "it back)";

// Where a finding lies in the words of the warnings box: "line 12: " for a CSV file's line.
std::string LinePrefix(uint64_t line) {
    return line == 0 ? "" : "line " + std::to_string(line) + ": ";
}

std::string Cell(const FindingPlace& place) {
    return CellName(place.row, place.column);
}

}  // namespace

namespace {

// The dialog's words for the findings of one conversion, each a line of the warnings box.
class DialogWords {
public:
    // The object keeps a reference to earlier, not a copy, so that string must outlive it.
    // FindingLines creates the object and uses it up in one expression, which keeps this so.
    DialogWords(ConversionKind conversion, const std::string& earlier)
        : m_conversion(conversion),
          m_earlier(earlier),
          m_output(conversion == ConversionKind::kDatabaseToWorkbook ? "the workbook"
                                                                     : "the CSV file") {}

    // Words the findings in the order given and hands the lines over by moving them out, so an
    // object serves for one call.
    std::vector<std::string> Word(const std::vector<Finding>& findings) {
        for (const Finding& finding : findings) {
            // What cell records out of order do follows the texts cut.
            if (finding.kind != FindingKind::kTextCut) {
                // An effect still due is written before any finding that is not a cut text. For
                // records out of order, a cut text and a note, the box shows the records, the cut
                // text, the effect and then the note.
                AddOrderEffect();
            }
            Add(finding);
        }
        // Nothing may follow the records or the cut texts, and then the loop has not written the
        // effect yet.
        AddOrderEffect();
        return std::move(m_lines);
    }

private:
    bool workbookIn() const { return m_conversion == ConversionKind::kWorkbookToDatabase; }

    void Add(const Finding& finding);
    void AddFields(const Finding& finding, std::string_view what, std::string_view fix);
    void AddLeftOut(const Finding& finding);
    void AddLinesBelowMoved(const Finding& finding);
    void AddNotCodedNumbers(const Finding& finding);
    void AddFormulaValues(const Finding& finding);
    void AddLinesMoved(const Finding& finding);
    void AddRespelled(const Finding& finding);
    void AddRecordsOutOfOrder(const Finding& finding);
    void AddOrderEffect();
    void AddRegionalCharacter(const Finding& finding);

    const ConversionKind m_conversion;
    const std::string& m_earlier;
    const std::string m_output;
    // Set by AddRecordsOutOfOrder and cleared by AddOrderEffect. While it is set, the explanation
    // of the disorder is still owed to the box.
    bool m_orderEffectDue = false;
    std::vector<std::string> m_lines;
};

// Writes one line for each field listed, one for those only counted, and puts the fix, if there is
// one, at the end of the last line, so that it is read once for the whole group.
void DialogWords::AddFields(const Finding& finding, std::string_view what, std::string_view fix) {
    for (const FindingItem& item : finding.items) {
        m_lines.push_back(LinePrefix(item.at.line) + "field " + std::to_string(item.at.field) +
                          ": " + std::string(what));
    }
    // count is the total and items may list only the first of them: with a count of 12 and 10
    // items, the line speaks of 2 more. The comparison also keeps the unsigned subtraction from
    // wrapping round.
    if (finding.count > finding.items.size()) {
        m_lines.push_back(
            Plural(finding.count - finding.items.size(), "more such field", "more such fields"));
    }
    // back() needs a line to exist, so a finding with a fix must have at least one item or a count
    // above 0.
    if (!fix.empty()) {
        m_lines.back() += ": " + std::string(fix);
    }
}

// The items here are not places but a summary: each names a kind of warning that was held back,
// and its number tells how many there were. They become one line, so that a wrong list separator
// does not fill the box with its consequences.
void DialogWords::AddLeftOut(const Finding& finding) {
    std::vector<std::string> parts;
    for (const FindingItem& item : finding.items) {
        const uint64_t n = item.number;
        switch (item.kind) {
            case FindingKind::kStrayQuote:
                parts.push_back(Plural(n, "field with a quotation mark out of place",
                                       "fields with quotation marks out of place"));
                break;
            case FindingKind::kSpacerLineUsed:
                // There is only one such line in a file, so the number is not used.
                parts.emplace_back("line 258");
                break;
            case FindingKind::kNotCodedNumbers:
                parts.push_back(Plural(n, "field", "fields") +
                                " below the cells that are no coded numbers (=N/0)");
                break;
            case FindingKind::kFormulaBecameValue:
                parts.push_back(Plural(n, "formula", "formulas") + " that came back as values");
                break;
            // A kind without words here is dropped from the list; a new kind that can be left out
            // needs a case of its own.
            default:
                break;
        }
    }
    m_lines.push_back("the warnings about " + Listed(parts) +
                      " are left out: the list separator is their likely cause (above)");
}

void DialogWords::AddLinesBelowMoved(const Finding& finding) {
    std::string text = LinePrefix(finding.at.line) + words::LinesBelowMovedText(finding);
    for (const Fix& fix : finding.fixes) {
        const std::string line = std::to_string(fix.line);
        switch (fix.kind) {
            case FixKind::kDeleteRows:
                text += ". Delete " + Plural(fix.count, "row", "rows") + " above line " + line +
                        (fix.count == 1 ? " (the inserted one or an empty one)"
                                        : " (the inserted ones or empty ones)") +
                        " in the spreadsheet, save the CSV file and transfer again";
                break;
            case FixKind::kInsertRows:
                // The count is written out here for the sake of the singular: 1 gives "an empty
                // row", 3 gives "3 empty rows".
                text += ". Insert " +
                        (fix.count == 1 ? std::string("an empty row")
                                        : std::to_string(fix.count) + " empty rows") +
                        " above line " + line +
                        " again in the spreadsheet, save the CSV file and transfer again";
                break;
            // This piece begins with ", or" and goes on with the sentence of a deletion or
            // insertion, so it has to come after one of them in the finding's list.
            case FixKind::kKeepFromEarlier:
                text += std::string(", or ") + kWorkbookRoute;
                break;
            default:
                break;
        }
    }
    m_lines.push_back(text);
}

void DialogWords::AddNotCodedNumbers(const Finding& finding) {
    std::string text = LinePrefix(finding.at.line) + words::NotCodedNumbersText(finding);
    // The fixes are asked for one by one, not looped over, so their order in the finding does not
    // matter: saving with formulas comes first, and the way through a workbook continues that
    // sentence.
    if (HasFix(finding, FixKind::kSaveWithFormulas)) {
        text += ". Save the CSV file with formulas instead of values and transfer again";
    }
    if (HasFix(finding, FixKind::kKeepFromEarlier)) {
        text += std::string(", or ") + kWorkbookRoute;
    }
    m_lines.push_back(text);
}

void DialogWords::AddFormulaValues(const Finding& finding) {
    for (const FindingItem& cell : finding.items) {
        // The place is named as the user finds it: by the cell's name when the source is a
        // workbook, by row and column otherwise. Only the workbook's text names the earlier source
        // that held the formula.
        m_lines.push_back(
            workbookIn() ? "cell " + Cell(cell.at) + ": " + Quoted(cell.text) + " stands where " +
                               m_earlier + " held the formula " + Quoted(cell.earlier)
                         : "row " + std::to_string(cell.at.row) + ", column " +
                               ColumnName(cell.at.column) + ": the spreadsheet saved the value " +
                               Quoted(cell.text) + " of the formula " + Quoted(cell.earlier));
    }
    if (finding.count > finding.items.size()) {
        m_lines.push_back(Plural(finding.count - finding.items.size(), "more formula came",
                                 "more formulas came") +
                          " back as values");
    }
    // Closes the group with one line of advice in either case: without kTypeFormulasBack, it is to
    // save the CSV file with formulas.
    m_lines.push_back(HasFix(finding, FixKind::kTypeFormulasBack)
                          ? "to keep the formulas, type them back into their cells as texts and "
                            "transfer again"
                          : "to keep the formulas, save the CSV file with formulas instead of "
                            "values and transfer again");
}

void DialogWords::AddLinesMoved(const Finding& finding) {
    // Names what moved by which lists are filled: no moved columns means "rows", no moved rows
    // means "columns", both filled means both. The finding should hold at least one run, since
    // with both lists empty this would still say "rows".
    const char* what = finding.movedColumns.empty() ? "rows"
                       : finding.movedRows.empty()  ? "columns"
                                                    : "rows and columns";
    std::string text = LinePrefix(finding.at.line) + what + " stand elsewhere than in " +
                       m_earlier + ", and each cell keeps the attribute of the cell it was there: ";
    text += words::MovedRunsText(finding);
    m_lines.push_back(text);
}

void DialogWords::AddRespelled(const Finding& finding) {
    // The severity carries the outcome: a note is worded as a text that was restored, a finding of
    // any other severity as one that was not.
    const bool restored = finding.severity == Severity::kNote;
    for (const FindingItem& cell : finding.items) {
        m_lines.push_back(LinePrefix(cell.at.line) +
                          words::RespelledText(cell, m_earlier, restored, workbookIn()));
    }
    if (finding.count > finding.items.size()) {
        m_lines.push_back(
            Plural(finding.count - finding.items.size(), "more cell spells", "more cells spell") +
            " its value otherwise than " + m_earlier);
    }
    // The advice stands in a line of its own after the cells, once for all of them, and only when
    // the finding offers this fix.
    if (HasFix(finding, FixKind::kKeepSpellings)) {
        m_lines.push_back("to keep the texts of " + m_earlier +
                          ", type them into these cells as texts in the spreadsheet (in most, "
                          "with an apostrophe before them), save it and transfer again");
    }
}

void DialogWords::AddRecordsOutOfOrder(const Finding& finding) {
    for (const FindingItem& record : finding.items) {
        m_lines.push_back(words::RecordOutOfOrderText(record));
    }
    if (finding.count > finding.items.size()) {
        m_lines.push_back(
            Plural(finding.count - finding.items.size(), "more cell record", "more cell records") +
            " out of order");
    }
    // The effect is not written here, because texts cut from these records may come next and
    // belong beside them.
    m_orderEffectDue = true;
}

void DialogWords::AddOrderEffect() {
    if (!m_orderEffectDue) {
        return;
    }
    // Cleared before the line is added, so each finding of records out of order gets its
    // explanation once, however often this is called afterwards.
    m_orderEffectDue = false;
    m_lines.push_back(
        m_conversion == ConversionKind::kDatabaseToCsv
            ? "a sheet's cells are stored row by row and column by column; the CSV file holds "
              "them in the records' order all the same, where a cell out of order runs into the "
              "cells before it, so the CSV file does not transfer back to the same sheet"
            : "a sheet's cells are stored row by row and column by column; the workbook holds "
              "each cell once, in that order, with the text of its last record: the texts of a "
              "cell's earlier records are not in it");
}

void DialogWords::AddRegionalCharacter(const Finding& finding) {
    // which is 0 for the list separator; any other value is taken as the decimal symbol. The name
    // and the setting are chosen by the same test and must stay in step.
    const std::string what = finding.which == 0 ? "the list separator" : "the decimal symbol";
    const std::string setting = finding.which == 0 ? "\"sList\"" : "\"sDecimal\"";
    const std::string character = ShowSeparator(finding.character, MessageForm::kDialog);
    const std::string becomes = ShowSeparator(finding.becomes, MessageForm::kDialog);
    // For one text with ";" as list separator that becomes ",", the line says that the text holds
    // the list separator, names its cell, and explains that it comes back as the other character.
    std::string text = Plural(finding.count, "text holds ", "texts hold ") + what + " " +
                       character + " (" + CellList(finding) +
                       "), which comes back from the CSV file as " + becomes +
                       ": a transfer of the CSV file to a sheet database reads every " + character +
                       " of a text as " + becomes + ", the database's form of " + what + " (" +
                       setting + " of the regional settings)";
    // The way out is a workbook as the target, named by its extension, and it is told only when
    // the finding carries that fix.
    if (HasFix(finding, FixKind::kConvertToWorkbook)) {
        text += std::string(". A workbook keeps ") +
                (finding.count == 1 ? "this text as it is" : "these texts as they are") +
                ": give the target a name that ends in .xlsx";
    }
    m_lines.push_back(text);
}

// Chooses the words by the finding's kind. Kinds that make a single line are mostly worded in
// place; those with lists, fixes or a choice by direction have a method of their own. A kind added
// to the engine needs a case here, or it gives no line unless it is a workbook note.
void DialogWords::Add(const Finding& finding) {
    switch (finding.kind) {
        case FindingKind::kNulCut:
            // The one call of AddFields with a fix: removing the byte is a sure remedy, while the
            // others only describe what was met and leave the last argument empty.
            AddFields(
                finding,
                "a NUL byte cuts the line there: the rest of the line is left out (a CSV file "
                "holds no NUL bytes)",
                "remove it from the CSV file to keep the rest, and transfer again");
            break;
        case FindingKind::kLeftOutForSeparator:
            AddLeftOut(finding);
            break;
        case FindingKind::kSkippedTexts:
            m_lines.push_back(Plural(static_cast<uint64_t>(finding.number), "text", "texts") +
                              " skipped (" + Lines(finding.first, finding.last) +
                              "): they carry nothing into a sheet (a sheet has 254 rows, and "
                              "line 256 eleven numbers)");
            break;
        case FindingKind::kLinesBelowMoved:
            AddLinesBelowMoved(finding);
            break;
        case FindingKind::kDecimalSymbolInTexts:
            m_lines.push_back(
                LinePrefix(finding.at.line) + "the decimal symbol " +
                ShowSeparator(finding.character, MessageForm::kDialog) +
                " (\"sDecimal\" of the regional settings) becomes \".\" in every text, so the "
                "handheld will show \".\" in " +
                Plural(finding.count, "text that is no number", "texts that are no numbers") +
                ": " + CellList(finding) +
                ". A workbook keeps them as they are: " + kWorkbookRoute);
            break;
        case FindingKind::kStrayQuote:
            AddFields(finding,
                      "a quotation mark inside an unquoted text: a quotation mark is probably "
                      "missing or extra here or above, and the rows after it may have moved",
                      "");
            break;
        case FindingKind::kTextAfterQuote:
            AddFields(finding,
                      "text after the closing quotation mark (its first character was taken as "
                      "the separator and dropped): a quotation mark is probably missing or extra",
                      "");
            break;
        case FindingKind::kSpacerLineUsed:
            m_lines.push_back(LinePrefix(finding.at.line) +
                              "line 258 is not empty (the converter leaves it empty): the lines "
                              "below row 254 may have moved, a quotation mark may be missing "
                              "above them");
            break;
        case FindingKind::kRowsBeyondSheet:
            m_lines.push_back(LinePrefix(finding.at.line) +
                              Plural(static_cast<uint64_t>(finding.number), "field", "fields") +
                              " on " + Lines(finding.first, finding.last) +
                              " skipped: a sheet has " + std::to_string(kSheetRows) +
                              " rows, and the lines below them carry the sheet's numbers and "
                              "attributes as coded numbers (=N/0)");
            break;
        case FindingKind::kNotCodedNumbers:
            AddNotCodedNumbers(finding);
            break;
        case FindingKind::kNumberOutOfRange:
            AddFields(finding,
                      "the coded number lies beyond the range of 32-bit numbers (-2147483648 to "
                      "2147483647) and was read as the nearest end of it",
                      "");
            break;
        case FindingKind::kFormulaBecameValue:
            AddFormulaValues(finding);
            break;
        case FindingKind::kCodedNumbersUnused:
            m_lines.push_back(LinePrefix(finding.at.line) +
                              "the coded numbers (=N/0, from this line on) were not used: the "
                              "attributes, the sheet's numbers and records 1 and 2 come from " +
                              m_earlier);
            break;
        case FindingKind::kLinesMoved:
            AddLinesMoved(finding);
            break;
        case FindingKind::kAttributeUndecided:
            // The count decides between singular and plural in two places, the noun and the verb,
            // so both must use the same test: "cell B3 takes", "cells B3 and C4 take".
            m_lines.push_back(LinePrefix(finding.at.line) +
                              (finding.count == 1 ? "cell " : "cells ") + CellList(finding) +
                              (finding.count == 1 ? " takes" : " take") +
                              " the default attribute: their rows or columns moved, and several "
                              "of " +
                              m_earlier +
                              " hold their texts with other attributes, so which cells they "
                              "were cannot be told; set their attributes again on the handheld");
            break;
        case FindingKind::kRespelled:
            AddRespelled(finding);
            break;
        case FindingKind::kRecordOutOfOrder:
            AddRecordsOutOfOrder(finding);
            break;
        case FindingKind::kTextCut:
            // Each cut names the target through m_output. No order effect is written before these
            // lines, as Word passes over this kind.
            for (const FindingItem& cut : finding.items) {
                m_lines.push_back(words::TextCutText(cut, m_output, MessageForm::kDialog));
            }
            if (finding.count > finding.items.size()) {
                m_lines.push_back(Plural(finding.count - finding.items.size(), "more such record",
                                         "more such records"));
            }
            break;
        case FindingKind::kRegionalCharacterInTexts:
            AddRegionalCharacter(finding);
            break;
        case FindingKind::kTextsRewritten:
            m_lines.push_back((finding.count == 1 ? "cell " : "cells ") + CellList(finding) +
                              ": the spreadsheet that saved the workbook changed " +
                              (finding.count == 1 ? "the text" : "the texts") +
                              " on its own, not by hand: " +
                              (finding.count == 1 ? "it keeps its text" : "they keep their texts") +
                              " of " + m_earlier);
            break;
        case FindingKind::kMoreWorkbookNotes:
            m_lines.push_back(std::to_string(finding.count) +
                              " more cells of the kinds above (numbers shown as dates, times, "
                              "percentages or amounts, or in scientific notation, -0, truth "
                              "values, error values)");
            break;
        default:
            // The notes on workbook cells share one function for their words, and the line passes
            // through VisibleText as a whole before it goes to the box.
            if (IsWorkbookNote(finding.kind)) {
                m_lines.push_back(VisibleText(WorkbookNoteText(finding)));
            }
            break;  // else a failure, which the conversion returns as its message
    }
}

}  // namespace

std::vector<std::string> FindingLines(const std::vector<Finding>& findings,
                                      ConversionKind conversion, const std::string& earlier) {
    // The lines come in the order of the findings, with the delayed order effect as the one
    // exception. Without findings the result is empty.
    return DialogWords(conversion, earlier).Word(findings);
}

}  // namespace tabrel::ui
