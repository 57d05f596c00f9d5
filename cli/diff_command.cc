/*
 * Runs the diff and show commands on sheets kept as databases, workbooks or CSV files. LoadSide
 * brings each input to one form: a sheet database is read directly, while a workbook or CSV file
 * is first converted into a database in a scratch folder and that database is read. It also
 * records which parts the input's form can hold, so that a part missing from the form is not taken
 * for a difference. RunDiff passes both sides to CompareSheets and writes the result as words or
 * JSON; RunShow prints one side as lines. Helpers hand failures back as messages, which these two
 * print before returning kDiffTrouble.
 */
#include "cli/diff_command.h"

#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/conversion_messages.h"
#include "cli/info_format.h"
#include "cli/input_checks.h"
#include "cli/item_conversion.h"
#include "cli/separator_choice.h"
#include "cli/terminal.h"
#include "cli/text_encoding.h"
#include "cli/work_files.h"
#include "cli/workbook_form.h"
#include "engine/cell_names.h"
#include "engine/findings.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_diff.h"
#include "engine/sheet_extras.h"
#include "platform/file.h"

namespace tabrel {
namespace {

// One side as it was read: its sheet, what its form holds, and the form's name for the notes.
struct LoadedSide {
    ComparedSheet sheet;
    // The view that CompareSheets takes. LoadSide makes its sheet pointer refer to the member
    // above, so a filled LoadedSide must stay where it is: a copy or a moved object would still
    // point into the old one.
    DiffSide side;
    std::string form;              // "a CSV file", ...
    // LoadSide sets this only for inputs it had to convert, so the initial value is the one a
    // sheet database keeps. It goes into the JSON as it stands, without escaping.
    const char* key = "database";  // the form for programs: "csv", "csv-cells", ...
};

// The first bytes of the file at path, or why it cannot be opened.
std::optional<std::string> ReadStart(const std::string& path, std::string& start) {
    // The optional carries the failure, here and in the readers below: nullopt means success, and
    // only then is the output argument complete.
    InputFile in;
    if (!in.Open(path.c_str())) {
        return path + ": cannot be opened (" + in.openFailure() + ")";
    }
    start.resize(kTextCheckBytes);
    // Cuts the buffer to the bytes really read. A file shorter than kTextCheckBytes then leaves no
    // padding of zeros for the checks of its form to look at, and an empty file gives an empty
    // start.
    start.resize(in.Read(start.data(), start.size()));
    return std::nullopt;
}

// Reads the sheet database at path. Returns the message of a failure.
std::optional<std::string> ReadDatabase(const std::string& path, const std::string& name,
                                        ComparedSheet& sheet) {
    // The path is the file that is opened and name the one that messages show. They differ for a
    // converted input: ReadConverted passes the scratch database as path and the user's own file
    // as name.
    InputFile in;
    ConversionReport report;
    if (!in.Open(path.c_str())) {
        report.failureReason = in.openFailure();
        return ConversionFailure(kStatusPdbCannotOpen, report, name, "");
    }
    if (ConvStatus status = ReadComparedSheet(in, sheet); status != kStatusOk) {
        return ConversionFailure(status, report, name, "");
    }
    return std::nullopt;
}

// Whether the CSV file at path ends before the lines below the cells, as to-csv --cells-only
// writes it: it then holds no attributes, sheet numbers nor records 1 and 2.
bool HoldsCellsOnly(const std::string& path, char listSeparator) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        // A file that cannot be opened at this point counts as cells only, so its lower parts are
        // left out of the comparison instead of being reported as removed.
        return true;
    }
    CsvLineReader reader(in, listSeparator);
    std::string line;
    // Reaching record 2's line is the test: kRecord2Line lines have to come back as kLine. A file
    // that ends earlier, or a line that the reader refuses, gives true.
    for (int read = 0; read < kRecord2Line; ++read) {
        if (reader.ReadLine(line) != CsvLineReaderResult::kLine) {
            return true;
        }
    }
    return false;
}

// The tool's warnings on a CSV input before it is converted, in its order: the regional
// settings that could not be read, a file that seems to be UTF-8, one that another list
// separator fits better. Returns the message of separators that cannot be used.
std::optional<std::string> CsvInputWarnings(const Options& options, const std::string& path,
                                            Separators& separators, std::ostream& warnings) {
    const SeparatorChoice choice = ChooseSeparators(options.listSeparator, options.decimalSymbol);
    if (!choice.registryProblem.empty()) {
        warnings << kProgram << ": warning: the regional settings are not read from "
                 << choice.registryProblem << "\n";
    }
    // This comes after the registry warning, so the warning is already in the stream when the
    // separators turn out unusable, and ReadConverted can put both into its failure message. On
    // that path the separators argument is left as it was.
    if (auto problem = CheckSeparators(choice)) {
        return std::string(kProgram) + ": " + problem->message;
    }
    separators = choice.separators();
    // With --utf8 or a byte order mark the file is read as UTF-8 already, so a hint that it seems
    // to be UTF-8 would tell the user nothing.
    if (!options.utf8 && !StartsWithUtf8ByteOrderMark(path)) {
        if (auto warning = Utf8Warning(path)) {
            warnings << path << ": " << *warning << "\n";
        }
    }
    // Needs the separators assigned above, since the warning compares the file with the ones that
    // will be used to read it.
    if (auto warning = SeparatorWarning(path, separators)) {
        warnings << path << ": " << *warning << "\n";
    }
    return std::nullopt;
}

// Reads a CSV file or a workbook as to-pdb reads it (its conversion of one item), into a
// database in scratch. Returns the message of a failure; the conversion's warnings go to err
// unless options say --quiet: they tell how the file was read (a UTF-8 file, another
// separator, what the file holds that its author probably did not mean). Its notes are about
// the database written, which is no output here.
std::optional<std::string> ReadConverted(const Options& options, const std::string& path,
                                         bool workbook, ScratchDir& scratch, const char* as,
                                         ComparedSheet& sheet, std::ostream& err) {
    const std::string database = scratch.File(as);
    // Starts from fresh options instead of a copy of the caller's, so that options meant for diff
    // or show do not reach the conversion. The three that decide how a CSV file is read are
    // carried over below, and only for a CSV file.
    Options convert;
    convert.replace = true;
    convert.operands = {"to-pdb", path, database};
    // Filled through the observer while ConvertItem runs. If the conversion fails before it
    // reports, this stays empty and the failure text comes from the warnings and messages alone.
    ItemFindings found;
    const FindingsObserver observer = [&found](ItemFindings&& item) { found = std::move(item); };
    std::istringstream noInput;
    std::ostringstream noOutput;
    RunSettings run{.options = convert,
                    .command = Command::kToPdb,
                    .in = noInput,
                    .out = noOutput,
                    .mayReadCsv = !workbook,
                    .observer = &observer};
    // Collected instead of written straight to err, because their fate depends on the outcome: a
    // failure returns them in front of its message even with --quiet, while after a success
    // --quiet drops them.
    std::ostringstream warnings;
    if (!workbook) {
        convert.listSeparator = options.listSeparator;
        convert.decimalSymbol = options.decimalSymbol;
        convert.utf8 = options.utf8;
        if (convert.utf8) {
            KeepTextConversions();
        }
        // Also fills run.separators, so it has to come before ConvertItem. A workbook skips this
        // block and leaves them at their initial values.
        if (auto failure = CsvInputWarnings(convert, path, run.separators, warnings)) {
            return warnings.str() + *failure;
        }
    }
    std::ostringstream messages;
    if (!ConvertItem(run, path, database, messages)) {
        // The tool's own messages, or the engine's failure, which the observer received.
        std::string text = warnings.str() + messages.str();
        for (const Finding& finding : found.findings) {
            if (finding.severity == Severity::kError) {
                text += FailureMessage(finding, FindingNames{path, "", database}) + "\n";
            }
        }
        // RunDiff and RunShow add a line end after a failure message, so the last one is removed
        // here to avoid an empty line.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    if (!options.quiet) {
        std::vector<Finding> warned;
        for (Finding& finding : found.findings) {
            if (finding.severity == Severity::kWarning) {
                // Moves the finding out, which leaves an emptied entry in found.findings. From
                // here on only found.context may be used.
                warned.push_back(std::move(finding));
            }
        }
        const bool fromWorkbook = found.context.conversion == ConversionKind::kWorkbookToDatabase;
        err << warnings.str();
        WriteFindings(err, warned,
                      FindingNames{path, fromWorkbook ? std::string(kWrittenSheet) : "", database},
                      found.context.conversion);
    }
    // The scratch database is what gets read, but a failure names the user's file, as the scratch
    // name would mean nothing to the user.
    return ReadDatabase(database, path, sheet);
}

// Reads one side of the comparison. Returns the message of a failure.
std::optional<std::string> LoadSide(const Options& options, const std::string& path,
                                    ScratchDir& scratch, const char* as, LoadedSide& loaded,
                                    std::ostream& err) {
    std::string start;
    if (auto failure = ReadStart(path, start)) {
        return failure;
    }
    // The content decides the form, not the file name: first the type and creator of a sheet
    // database, then the start of a workbook. Everything else is tried as CSV, so a file of
    // another kind fails, if at all, with the messages of a CSV conversion.
    if (HasSheetDbTypeAndCreator(start.data(), start.size())) {
        loaded.form = "a sheet database";
        if (auto failure = ReadDatabase(path, path, loaded.sheet)) {
            return failure;
        }
        loaded.side.version = loaded.sheet.sheet.version;
    } else {
        const bool workbook = StartsAsWorkbook(start);
        if (auto failure = ReadConverted(options, path, workbook, scratch, as, loaded.sheet, err)) {
            return failure;
        }
        SheetParts& parts = loaded.side.parts;
        // Parts are only switched off in this function; a database keeps them all as initialized.
        // The version goes because the one in the loaded sheet belongs to the scratch database
        // that the conversion wrote, not to the user's file.
        parts.version = parts.emptyTexts = false;
        bool cellsOnly = false;
        if (workbook) {
            WorkbookContents summary;
            ConversionReport report;
            DescribeWorkbook(path.c_str(), summary, report);
            // A workbook whose extras were not read is treated as made elsewhere: its cells are
            // compared, but not the attributes, numbers or name that the scratch database holds
            // for it.
            cellsOnly = !summary.extrasRead;
            loaded.form = cellsOnly ? "a workbook made elsewhere" : "a workbook";
            loaded.key = cellsOnly ? "workbook-cells" : "workbook";
        } else {
            // Even a complete CSV file lacks these two, so they are switched off before its lines
            // are counted.
            parts.name = parts.extraValues = false;
            // The same choice as in CsvInputWarnings, from the same options, so the lines are cut
            // here as they were for the conversion. The separators have passed CheckSeparators by
            // now, since ReadConverted succeeded.
            const char list =
                ChooseSeparators(options.listSeparator, options.decimalSymbol).list.value;
            cellsOnly = HoldsCellsOnly(path, list);
            loaded.form = cellsOnly ? "a CSV file of the cells alone" : "a CSV file";
            loaded.key = cellsOnly ? "csv-cells" : "csv";
        }
        if (cellsOnly) {
            // Together with the version and the empty texts switched off above, this leaves little
            // more than the cells' texts and places to compare.
            parts.attributes = parts.sheetNumbers = parts.extraValues = parts.name = false;
        }
    }
    loaded.side.sheet = &loaded.sheet.sheet;
    loaded.side.cells = loaded.sheet.cells;
    return std::nullopt;
}

// ---- The findings in words.

std::string Quoted(std::string_view text) {
    return "\"" + VisibleWindows1252(text) + "\"";
}

// Names a run of lines, both ends included and the numbers used without an offset: rows 4 and 4
// give "row 4", rows 4 and 20 give "rows 4 to 20".
std::string LinesName(bool column, int first, int last) {
    auto one = [column](int line) { return column ? ColumnName(line) : std::to_string(line); };
    const char* kind = column ? "column" : "row";
    return first == last ? std::string(kind) + " " + one(first)
                         : std::string(kind) + "s " + one(first) + " to " + one(last);
}

// Tells a move by its old lines and its distance. In a LineChange first and last are places in the
// new sheet and from is the first place in the old one: from 4, first 5, last 21 gives by 1 and
// count 16, hence "rows 4 to 20 moved down by 1". A copy names both places instead, since its
// source stays.
std::string MoveWords(const LineChange& line) {
    const int by = line.first - line.from;
    // One less than the number of lines, so that from + count is the last old line itself.
    const int count = line.last - line.first;
    std::string words = LinesName(line.column, line.from, line.from + count);
    if (line.kind == LineChange::Kind::kCopied) {
        return words + " copied to " + LinesName(line.column, line.first, line.last);
    }
    const char* way = line.column ? (by > 0 ? "right" : "left") : (by > 0 ? "down" : "up");
    return words + " moved " + way + " by " + std::to_string(by > 0 ? by : -by);
}

// The rows' or columns' changes as they are told: an insertion or deletion joined with the
// move of the lines after it, "row 4 inserted: rows 4 to 20 moved down by 1".
std::vector<std::string> LineWords(const std::vector<LineChange>& lines) {
    std::vector<std::string> words;
    for (size_t k = 0; k < lines.size(); ++k) {
        const LineChange& line = lines[k];
        if (line.kind == LineChange::Kind::kMoved || line.kind == LineChange::Kind::kCopied) {
            words.push_back(MoveWords(line));
            continue;
        }
        const bool inserted = line.kind == LineChange::Kind::kInserted;
        std::string text =
            LinesName(line.column, line.first, line.last) + (inserted ? " inserted" : " deleted");
        const int count = line.last - line.first + 1;
        if (k + 1 < lines.size() && lines[k + 1].kind == LineChange::Kind::kMoved) {
            const LineChange& next = lines[k + 1];
            // An insertion's lines are numbered in the new sheet, a deletion's in the old one, so
            // the neighbouring move is matched differently. Row 4 inserted fits a move from 4 to
            // 5. Rows 4 to 5 deleted, a count of 2, fit a move from 6 to 4, a shift of -2. A move
            // that does not adjoin is told on its own.
            const bool follows = inserted ? next.from == line.first && next.first == line.last + 1
                                          : next.first == line.first && next.from == line.last + 1;
            if (follows && next.first - next.from == (inserted ? count : -count)) {
                text += ": " + MoveWords(next);
                // The move has been told with this change, so the loop must pass over it or it
                // would appear twice.
                ++k;
            }
        }
        words.push_back(std::move(text));
    }
    return words;
}

// The colours of the findings on a terminal (SGR sequences of ECMA-48): what went red, what
// came green, moved lines cyan, the summary bold; none when off.
struct Paint {
    bool on = false;
    // The closing sequence without a number resets every attribute, so painted texts must not be
    // nested: the inner reset would end the outer colour as well.
    std::string With(const char* sgr, const std::string& text) const {
        return on ? std::string("\x1b[") + sgr + "m" + text + "\x1b[m" : text;
    }
    std::string Old(const std::string& text) const { return With("31", text); }
    std::string New(const std::string& text) const { return With("32", text); }
    std::string Moved(const std::string& text) const { return With("36", text); }
    std::string Bold(const std::string& text) const { return With("1", text); }
};

// Writes one line for an added or removed cell, but up to two for a changed one, as its text and
// its attribute are told apart. The kind decides which optionals may be read: an added cell needs
// newText, a removed one oldText, and in a changed one each old value that is set needs its new
// counterpart.
void WriteCell(std::ostream& out, const CellChange& cell, const Paint& paint) {
    switch (cell.kind) {
        case CellChange::Kind::kAdded:
            out << paint.New(CellName(cell.row, cell.column) + " added: " + Quoted(*cell.newText))
                << "\n";
            return;
        case CellChange::Kind::kRemoved:
            out << paint.Old(CellName(cell.oldRow, cell.oldColumn) +
                             " removed: " + Quoted(*cell.oldText))
                << "\n";
            return;
        case CellChange::Kind::kChanged:
            break;
    }
    std::string name = CellName(cell.row, cell.column);
    // A cell in a moved row or column is still the same cell, so the old place is added only where
    // it differs.
    if (cell.row != cell.oldRow || cell.column != cell.oldColumn) {
        name += " (was " + CellName(cell.oldRow, cell.oldColumn) + ")";
    }
    if (cell.oldText) {
        out << name << " changed: " << paint.Old(Quoted(*cell.oldText)) << " -> "
            << paint.New(Quoted(*cell.newText)) << "\n";
    }
    if (cell.oldAttribute) {
        out << name << " attribute changed: " << paint.Old(std::to_string(*cell.oldAttribute))
            << " -> " << paint.New(std::to_string(*cell.newAttribute)) << "\n";
    }
}

std::string ValueWords(const std::optional<int32_t>& value) {
    return value ? std::to_string(*value) : "(none)";
}

// Also used by WriteSheet, so that show and diff call a number by the same name. The switch has no
// default, which lets a compiler that checks enum switches point out a kind added later.
std::string NumberName(const NumberChange& number) {
    const std::string index = std::to_string(number.index);
    switch (number.kind) {
        case NumberChange::Kind::kRecord2:
            return "record 2, column " + index;
        case NumberChange::Kind::kSheetNumber:
            return "sheet number " + index;
        case NumberChange::Kind::kExtraValue:
            return "extra value " + index;
        case NumberChange::Kind::kRecord1:
            break;
    }
    return "record 1, column " + index;
}

void WriteNumber(std::ostream& out, const NumberChange& number, const Paint& paint) {
    out << NumberName(number) << ": " << paint.Old(ValueWords(number.oldValue)) << " -> "
        << paint.New(ValueWords(number.newValue)) << "\n";
}

// Counts of the findings by kind, for the summary line.
struct Counts {
    size_t lines = 0;
    size_t changed = 0;
    size_t added = 0;
    size_t removed = 0;
    size_t attributes = 0;
    size_t numbers = 0;
    bool name = false;
    bool version = false;
};

Counts CountOf(const SheetDiff& diff) {
    Counts counts;
    // Counts the changes as they are told, so an insertion joined with the move after it is one
    // change, not two.
    counts.lines = LineWords(diff.rows).size() + LineWords(diff.columns).size();
    for (const CellChange& cell : diff.cells) {
        counts.added += cell.kind == CellChange::Kind::kAdded;
        counts.removed += cell.kind == CellChange::Kind::kRemoved;
        // A cell whose attribute alone changed is kChanged too, but has no oldText, and counts
        // only under attributes. One with both changed adds one to each count.
        counts.changed += cell.kind == CellChange::Kind::kChanged && cell.oldText.has_value();
        counts.attributes += cell.oldAttribute.has_value();
    }
    counts.numbers = diff.numbers.size();
    counts.name = diff.name.has_value();
    counts.version = diff.version.has_value();
    return counts;
}

// Joins the counts that are not zero with commas. The name and the version are flags that become 0
// or 1, so their empty plural is never used. A diff without any of these changes gives an empty
// text.
std::string SummaryLine(const SheetDiff& diff) {
    const Counts counts = CountOf(diff);
    std::string line;
    auto add = [&line](size_t count, const char* one, const char* many) {
        if (count != 0) {
            line += (line.empty() ? "" : ", ") + Plural(count, one, many);
        }
    };
    add(counts.lines, "row or column change", "row and column changes");
    add(counts.changed, "cell changed", "cells changed");
    add(counts.added, "cell added", "cells added");
    add(counts.removed, "cell removed", "cells removed");
    add(counts.attributes, "attribute changed", "attributes changed");
    add(counts.numbers, "number changed", "numbers changed");
    add(counts.name, "name changed", "");
    add(counts.version, "version changed", "");
    return line;
}

// The parts that a form cannot hold, in words; nothing when it holds them all.
std::optional<std::string> Lacks(const SheetParts& parts) {
    std::vector<const char*> lacking;
    if (!parts.name) {
        lacking.push_back("database name");
    }
    if (!parts.version) {
        lacking.push_back("format version");
    }
    if (!parts.attributes) {
        lacking.push_back("cell attributes");
    }
    if (!parts.sheetNumbers) {
        // One flag covers the sheet numbers and both records, so it yields two entries here, as it
        // yields two keys in JsonSide.
        lacking.push_back("sheet numbers");
        lacking.push_back("records 1 and 2");
    }
    if (!parts.extraValues) {
        lacking.push_back("extra values");
    }
    if (lacking.empty()) {
        return std::nullopt;
    }
    std::string list;
    for (size_t k = 0; k < lacking.size(); ++k) {
        // Builds words that fit after "holds no": a complete CSV file gives "database name, format
        // version or extra values". The first entry gets no joint, the last one " or ", those
        // between a comma.
        list += (k == 0 ? "" : k + 1 == lacking.size() ? " or " : ", ") + std::string(lacking[k]);
    }
    return list;
}

void WriteText(std::ostream& out, const SheetDiff& diff, const LoadedSide& before,
               const LoadedSide& after, const std::string& oldName, const std::string& newName,
               const Paint& paint) {
    if (diff.name) {
        out << "database name: " << paint.Old(Quoted(diff.name->first)) << " -> "
            << paint.New(Quoted(diff.name->second)) << "\n";
    }
    if (diff.version) {
        out << "format version: " << paint.Old(std::to_string(diff.version->first)) << " -> "
            << paint.New(std::to_string(diff.version->second)) << "\n";
    }
    for (const auto* lines : {&diff.rows, &diff.columns}) {
        for (const std::string& words : LineWords(*lines)) {
            out << paint.Moved(words) << "\n";
        }
    }
    for (const CellChange& cell : diff.cells) {
        WriteCell(out, cell, paint);
    }
    for (const NumberChange& number : diff.numbers) {
        WriteNumber(out, number, paint);
    }
    if (diff.undecided != 0) {
        out << "note: " << Plural(diff.undecided, "cell", "cells")
            << " moved among rows or columns that cannot be told apart: their attributes were "
               "not compared\n";
    }
    // What a side cannot hold, once for the side.
    for (const auto& [side, name] : {std::pair{&before, &oldName}, std::pair{&after, &newName}}) {
        if (auto lacks = Lacks(side->side.parts)) {
            out << "note: " << *name << " is " << side->form << ", which holds no " << *lacks
                << ": not compared\n";
        }
    }
    out << paint.Bold(SummaryLine(diff)) << "\n";
}

// Whether the findings are coloured: as --color says, by default (auto) when standard output
// is a terminal and NO_COLOR is not set to a text (no-color.org).
bool Colours(const Options& options, const std::ostream& out) {
    const Options::Colour colour = options.colour.value_or(Options::Colour::kAuto);
    // An explicit choice wins over NO_COLOR and the terminal check alike, so "always" colours
    // output into a pipe as well.
    if (colour != Options::Colour::kAuto) {
        return colour == Options::Colour::kAlways;
    }
    const char* noColour = std::getenv("NO_COLOR");
    return IsTerminalOutput(out) && (noColour == nullptr || *noColour == '\0');
}

// ---- The findings as one JSON object (the keys are listed in the manual).

std::string JsonText(const std::optional<std::string_view>& text) {
    // An absent text becomes null, which keeps it apart from an empty one, written as an empty
    // string. Texts taken from a sheet pass true to JsonString, while file and cell names pass
    // false; a new caller has to keep to that split.
    return text ? JsonString(*text, true) : "null";
}

std::string JsonValue(const std::optional<int32_t>& value) {
    return value ? std::to_string(*value) : "null";
}

std::string JsonLines(const std::vector<LineChange>& lines) {
    // Indexed by the value of LineChange::Kind, so the words must stand in the order of its
    // enumerators. A kind added or moved there without a change here would give a wrong word or a
    // read past the end.
    static constexpr const char* kKinds[] = {"inserted", "deleted", "moved", "copied"};
    std::string json = "[";
    for (const LineChange& line : lines) {
        // A size of 1 means that only the opening bracket is there, so the first entry gets no
        // comma.
        json += std::string(json.size() == 1 ? "" : ", ") + "{\"change\": \"" +
                kKinds[static_cast<int>(line.kind)] +
                "\", \"first\": " + std::to_string(line.first) +
                ", \"last\": " + std::to_string(line.last) + ", \"from\": " +
                (line.kind == LineChange::Kind::kMoved || line.kind == LineChange::Kind::kCopied
                     ? std::to_string(line.from)
                     : "null") +
                "}";
    }
    return json + "]";
}

std::string JsonCell(const CellChange& cell) {
    static constexpr const char* kKinds[] = {"added", "removed", "changed"};
    // An added cell has no old place and a removed one no new place; those keys are then null. A
    // changed cell gives both, even when they are equal.
    const bool hasNew = cell.kind != CellChange::Kind::kRemoved;
    const bool hasOld = cell.kind != CellChange::Kind::kAdded;
    auto place = [](bool has, int row, int column) {
        return has ? JsonString(CellName(row, column), false) : std::string("null");
    };
    return std::string("{\"change\": \"") + kKinds[static_cast<int>(cell.kind)] +
           "\", \"cell\": " + place(hasNew, cell.row, cell.column) +
           ", \"old_cell\": " + place(hasOld, cell.oldRow, cell.oldColumn) +
           ", \"old_text\": " + JsonText(cell.oldText) +
           ", \"new_text\": " + JsonText(cell.newText) +
           ", \"old_attribute\": " + JsonValue(cell.oldAttribute) +
           ", \"new_attribute\": " + JsonValue(cell.newAttribute) + "}";
}

std::string JsonNumber(const NumberChange& number) {
    // In the order of NumberChange::Kind, where record 1 comes last; sorting these words would
    // mislabel the values.
    static constexpr const char* kKinds[] = {"record2", "sheet", "extra", "record1"};
    return std::string("{\"kind\": \"") + kKinds[static_cast<int>(number.kind)] +
           "\", \"index\": " + std::to_string(number.index) +
           ", \"old\": " + JsonValue(number.oldValue) + ", \"new\": " + JsonValue(number.newValue) +
           "}";
}

std::string JsonSide(const LoadedSide& side, const std::string& file) {
    std::string lacks = "[";
    const SheetParts& parts = side.side.parts;
    for (auto [held, key] :
         {std::pair{parts.name, "name"}, std::pair{parts.version, "version"},
          std::pair{parts.attributes, "attributes"}, std::pair{parts.sheetNumbers, "sheet"},
          std::pair{parts.sheetNumbers, "records"}, std::pair{parts.extraValues, "extra"}}) {
        if (!held) {
            lacks += std::string(lacks.size() == 1 ? "" : ", ") + "\"" + key + "\"";
        }
    }
    return "{\"file\": " + JsonString(file, false) + ", \"form\": \"" + side.key +
           "\", \"not_held\": " + lacks + "]}";
}

void WriteJson(std::ostream& out, const SheetDiff& diff, const LoadedSide& before,
               const LoadedSide& after, const std::string& oldName, const std::string& newName) {
    const Counts counts = CountOf(diff);
    out << "{\"same\": " << (diff.same() ? "true" : "false")
        << ",\n \"old\": " << JsonSide(before, oldName)
        << ",\n \"new\": " << JsonSide(after, newName) << ",\n \"name\": "
        << (diff.name ? "{\"old\": " + JsonString(diff.name->first, true) +
                            ", \"new\": " + JsonString(diff.name->second, true) + "}"
                      : std::string("null"))
        << ",\n \"version\": "
        << (diff.version ? "{\"old\": " + std::to_string(diff.version->first) +
                               ", \"new\": " + std::to_string(diff.version->second) + "}"
                         : std::string("null"))
        << ",\n \"rows\": " << JsonLines(diff.rows)
        << ",\n \"columns\": " << JsonLines(diff.columns) << ",\n \"cells\": [";
    // Without cells the loop adds nothing and the array closes as "[]"; otherwise each cell starts
    // a line of its own.
    for (size_t k = 0; k < diff.cells.size(); ++k) {
        out << (k == 0 ? "\n  " : ",\n  ") << JsonCell(diff.cells[k]);
    }
    out << "],\n \"numbers\": [";
    for (size_t k = 0; k < diff.numbers.size(); ++k) {
        out << (k == 0 ? "" : ", ") << JsonNumber(diff.numbers[k]);
    }
    out << "],\n \"undecided\": " << diff.undecided
        << ",\n \"counts\": {\"rows\": " << diff.rows.size()
        << ", \"columns\": " << diff.columns.size() << ", \"changed\": " << counts.changed
        << ", \"added\": " << counts.added << ", \"removed\": " << counts.removed
        << ", \"attributes\": " << counts.attributes << ", \"numbers\": " << counts.numbers
        << "}}\n";
}

// ---- One sheet as text lines, for a line diff (git's textconv): the parts its form holds,
// one line each, in the order of the comparison's findings.
void WriteSheet(std::ostream& out, const LoadedSide& loaded) {
    const SheetParts& parts = loaded.side.parts;
    const NamedSheet& sheet = loaded.sheet.sheet;
    if (parts.name) {
        out << "database name: " << Quoted(sheet.name) << "\n";
    }
    if (parts.version) {
        out << "format version: " << loaded.side.version << "\n";
    }
    for (const MatchCell& cell : loaded.sheet.cells) {
        // Where the form does not hold empty texts, such a cell is left out altogether, its
        // attribute included.
        if (cell.text.empty() && !parts.emptyTexts) {
            continue;
        }
        out << CellName(cell.row, cell.column) << ": " << Quoted(cell.text);
        if (parts.attributes) {
            out << " (attribute " << cell.attribute << ")";
        }
        out << "\n";
    }
    // The numbers come as NumberChange entries so that NumberName can be shared; only newValue is
    // read here.
    for (const NumberChange& number : SheetNumbersOf(sheet.sheet, parts)) {
        out << NumberName(number) << ": " << ValueWords(number.newValue) << "\n";
    }
}

}  // namespace

// Returns the complaint, or an empty string when the usage is right. The operands must begin with
// the command's own name, and anything but "show" is checked as diff. RunShow and RunDiff index
// the operands without looking, so this check has to pass first.
std::string CheckDiffUsage(const Options& options) {
    const bool show = options.operands[0] == "show";
    if (show && options.operands.size() != 2) {
        return "show needs one file";
    }
    if (!show && options.operands.size() != 3) {
        return "diff needs two files, OLD and NEW";
    }
    for (size_t k = 1; k < options.operands.size(); ++k) {
        // An input is opened more than once, first for its start and then for its contents, which
        // standard input could not serve.
        if (options.operands[k] == "-") {
            return "diff reads files, not standard input ('-')";
        }
    }
    if (options.outputDir || options.keepFrom || options.keepSpelling || options.cellsOnly ||
        options.replace || options.jobs) {
        return options.operands[0] +
               " takes no conversion options but --list-separator, --decimal-symbol and "
               "--utf8";
    }
    if (show && (options.json || options.colour)) {
        return options.json ? "--json is for info and diff" : "--color is for diff";
    }
    if (options.quiet && options.verbose) {
        return "--quiet and --verbose exclude each other";
    }
    return {};
}

int RunShow(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        ScratchDir scratch;
        LoadedSide sheet;
        if (auto failure =
                LoadSide(options, options.operands[1], scratch, "sheet.pdb", sheet, err)) {
            err << *failure << "\n";
            return kDiffTrouble;
        }
        WriteSheet(out, sheet);
        // A write error may show only when the buffer is emptied, so the stream is flushed before
        // it is tested. Otherwise output cut short, on a full disk for instance, could still end
        // with kDiffSame.
        out.flush();
        if (!out) {
            err << kProgram << ": standard output: write error\n";
            return kDiffTrouble;
        }
        return kDiffSame;
    } catch (const FileError& error) {
        err << error.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
    }
    // Both handlers above fall through to this return.
    return kDiffTrouble;
}

int RunDiff(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& oldName = options.operands[1];
    const std::string& newName = options.operands[2];
    try {
        ScratchDir scratch;
        LoadedSide before;
        LoadedSide after;
        // The old side is loaded first, so its warnings come first, and a failure there ends the
        // run before the new file is opened. Both sides share one scratch folder, so the two
        // database names must differ or the second conversion would write over the first.
        for (auto [name, side, as] :
             {std::tuple{&oldName, &before, "old.pdb"}, std::tuple{&newName, &after, "new.pdb"}}) {
            if (auto failure = LoadSide(options, *name, scratch, as, *side, err)) {
                err << *failure << "\n";
                return kDiffTrouble;
            }
        }
        const SheetDiff diff = CompareSheets(before.side, after.side);
        // With --quiet nothing is written, not even JSON, and the exit status alone tells the
        // result. Otherwise JSON is written for equal sheets too, while the output in words stays
        // empty for them, without the notes on parts not compared.
        if (!options.quiet && options.json) {
            WriteJson(out, diff, before, after, oldName, newName);
        } else if (!options.quiet && !diff.same()) {
            WriteText(out, diff, before, after, oldName, newName, Paint{Colours(options, out)});
        }
        if (!options.quiet) {
            out.flush();
            if (!out) {
                err << kProgram << ": standard output: write error\n";
                return kDiffTrouble;
            }
        }
        return diff.same() ? kDiffSame : kDiffDifferent;
    } catch (const FileError& error) {
        err << error.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
    }
    return kDiffTrouble;
}

}  // namespace tabrel
