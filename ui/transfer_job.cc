/*
 * Carries out one transfer between a sheet database and a CSV file or workbook, and words whatever
 * stops it as a message for a dialog. The calls build on each other: Check settles the separators,
 * the install folder and the form of a written target, Convert relies on these, and Keep completes
 * what Convert left pending. Convert inspects a rereadable CSV source first, may swap it for a
 * Windows-1252 scratch copy, then runs one of four conversions and gathers warnings in m_warnings.
 * The target stays as it was until Keep, so the user can be asked in between. An empty optional
 * means that nothing stands in the way; a string is the refusal.
 */
#include "ui/transfer_job.h"

#include "cli/conversion_messages.h"
#include "cli/input_checks.h"
#include "cli/text_encoding.h"
#include "cli/work_files.h"
#include "cli/workbook_form.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_db.h"
#include "platform/batch_commit.h"
#include "platform/file.h"
#include "platform/text.h"
#include "ui/finding_words.h"

namespace tabrel::ui {
namespace {

// Passed wherever a separator is put into words, so that all messages here show separators in the
// same form.
constexpr MessageForm kForm = MessageForm::kDialog;
constexpr char kWhereToSet[] = "the regional settings (Control Panel, Region, Additional settings)";
// Appended to the Palm user's folder in Check, so it starts with the backslash that joins the two.
constexpr char kInstallFolderName[] = "\\Install";
// The extension of the workbooks the program writes, and of those it reads only.
constexpr std::string_view kWorkbookExtension = ".xlsx";
constexpr std::string_view kOpenDocumentExtension = ".ods";
// What the warnings of a workbook call the sheet that its second worksheet holds.
constexpr char kWrittenSheet[] = "the sheet as it was written into the workbook";

// A separator setting in words: `the list separator ("sList") holds ";"`, or for a value the
// settings lack, `the list separator ("sList") is empty, so the default "," applies`.
std::string DescribeSetting(bool list, const SeparatorSetting& setting) {
    std::string text =
        list ? "the list separator (\"sList\")" : "the decimal symbol (\"sDecimal\")";
    if (setting.origin == SeparatorOrigin::kRegionalSettings) {
        return text + " holds " + ShowSetting(setting, kForm);
    }
    return text + " is empty or missing, so the default " + ShowSetting(setting, kForm) +
           " applies";
}

// Why a setting cannot separate the parts of a CSV file.
const char* WhyUnusable(const SeparatorSetting& setting) {
    // Expects a setting that CheckSeparators has already found at fault. The last return takes
    // whatever the tests before it leave over, so a usable ";" passed here would be called NUL.
    const char c = setting.value;
    // Tested before the value, because a character that the code page lacks is the fault whatever
    // value holds.
    if (setting.lacking != 0) {
        return "a character that Windows-1252, the handheld's character set, lacks: CSV files "
               "are read and written in it";
    }
    if (c == '"') {
        return "a quotation mark, which encloses the texts of a CSV file";
    }
    if (c == '\r' || c == '\n') {
        return "a line end, which ends the lines of a CSV file";
    }
    return "NUL, which ends a text";
}

// A decimal number written with decimal: "1,5"; words for a character that does not show.
std::string Example(char decimal) {
    const std::string shown = ShowSeparator(decimal, kForm);
    // A shown form that starts with a quotation mark is a plain character, so the bare character
    // goes between the digits: "," gives 1,5. A space would be hard to see there, so it keeps its
    // shown form, as do characters described in words.
    return shown.front() == '"' && decimal != ' ' ? std::string("1") + decimal + "5"
                                                  : "1" + shown + "5";
}

// The file name part of a path.
std::string_view LastPart(std::string_view path) {
    // The colon counts as a divider too, so "C:budget.csv" gives "budget.csv". A path that ends in
    // a divider gives an empty name.
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The length of the path before its last divider, which itself is not counted: "C:\data\out.pdb"
// gives 7, a bare file name 0. FailureWithFix adds 1 for the divider.
size_t FolderLength(std::string_view path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string_view::npos ? 0 : slash;
}

// Whether the file at path can be read more than once (a file on a disk, not a device or a
// pipe), so that the checks of the input may read it before the conversion does.
bool ReadableAgain(const std::string& path) {
    // A file that cannot be opened gives false as well. ConvertFiles then skips its checks and
    // leaves it to the conversion to report the failure.
    InputFile in;
    return in.Open(path.c_str()) && in.SizeKnown();
}

}  // namespace

// Returns nothing when the settings can serve a CSV file. Otherwise the message names the setting
// at fault, the reason, and a replacement that CheckSeparators proposes, so the user can act on it
// without knowing the rules.
std::optional<std::string> SeparatorSettingsProblem(const SeparatorChoice& choice) {
    std::optional<SeparatorProblem> problem = CheckSeparators(choice);
    if (!problem) {
        return std::nullopt;
    }
    const std::string start = "The regional settings cannot be used for CSV files: ";
    const std::string again = " and transfer again.";
    if (problem->fault == SeparatorFault::kSame) {
        // Either setting could be changed to tell the two apart. The one that the replacement was
        // chosen for is named first, and the other is offered in parentheses without a character.
        std::string suggestion =
            problem->replacementIsList
                ? "the list separator to " + ShowSeparator(problem->replacement, kForm) +
                      " (or the decimal symbol to another character)"
                : "the decimal symbol to " + ShowSeparator(problem->replacement, kForm) +
                      " (or the list separator to another character)";
        return start + DescribeSetting(true, choice.list) + ", and " +
               DescribeSetting(false, choice.decimal) +
               ": with one character for both, a number such as " + Example(choice.decimal.value) +
               " cannot be told from two cells. Set " + suggestion + " in " + kWhereToSet + again;
    }
    // With kSame handled above, the fault lies in one setting: the list separator for kList, the
    // decimal symbol otherwise.
    const bool list = problem->fault == SeparatorFault::kList;
    const SeparatorSetting& setting = list ? choice.list : choice.decimal;
    return start + DescribeSetting(list, setting) + ", " + WhyUnusable(setting) + ". Set " +
           (list ? "the list separator" : "the decimal symbol") + " in " + kWhereToSet +
           " to another character, e.g. " + ShowSeparator(problem->replacement, kForm) + "," +
           again;
}

// Returns the device's name as the path spells it, or an empty string for an ordinary file.
// Windows takes these names as devices in any folder and with any extension, so "C:\data\nul.txt"
// returns "nul.txt".
std::string DeviceName(std::string_view path) {
    // The colons must go before LastPart runs: it divides at a colon, so "NUL:" would leave an
    // empty name and pass as a file.
    while (!path.empty() && path.back() == ':') {
        path.remove_suffix(1);  // "NUL:" names the device too
    }
    std::string_view name = LastPart(path);
    if (path.starts_with("\\\\.\\") && !name.empty()) {
        return std::string(name);
    }
    // The comparison uses the part before the first dot, without trailing spaces and in capitals:
    // "aux .tar.gz" is compared as "AUX". The messages still get the name as it was typed.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    for (char& c : base) {
        c = UpperAscii(c);
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (base == device) {
            return std::string(name);
        }
    }
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1 to 3 of Windows-1252.
    const std::string_view digits = "123456789\xB9\xB2\xB3";
    // The length test comes first, so base[3] exists and "COM10" or "COMX1" does not match.
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        digits.find(base[3]) != std::string_view::npos) {
        return std::string(name);
    }
    return "";
}

// Tests the path's text alone and opens nothing. The order decides which message a path with
// several faults gets: a device name first, then "?", then the length.
std::optional<std::string> PathProblem(const std::string& path, const std::string& userFolder) {
    if (std::string device = DeviceName(path); !device.empty()) {
        return path + ": \"" + device +
               "\" is the name of a device of Windows, not of a file (so are NUL, CON, PRN, AUX, "
               "COM1 to COM9 and LPT1 to LPT9, with any extension and in any folder): choose "
               "another file name";
    }
    if (path.find('?') != std::string::npos) {
        // A "?" inside the user's folder was not typed by the user, so choosing another file name
        // would not help. That case gets advice about the folder itself, and it is tested before
        // the general one.
        if (userFolder.find('?') != std::string::npos &&
            StartsWithIgnoringAsciiCase(path, userFolder)) {
            return path + ": the Palm user's folder " + userFolder +
                   " has characters that this program cannot reach (it shows them as \"?\"): it "
                   "reaches only those of the Windows ANSI code page (Windows-1252). Give the "
                   "folder a name in those characters, and the user's \"Path\" in the registry "
                   "with it, or transfer to another folder and install the file from there";
        }
        return path +
               ": the path holds \"?\", which no Windows file name holds: a folder or file name "
               "has characters beyond the Windows ANSI code page (Windows-1252), which this "
               "program cannot reach and shows as \"?\", or a \"?\" was typed. Choose a folder "
               "and a file whose names use Windows-1252 characters only";
    }
    if (path.size() > kMaxPathLength) {
        return path + ": the path has " + std::to_string(path.size()) +
               " characters, more than the " + std::to_string(kMaxPathLength) +
               " that Windows programs such as this one reach: choose a shorter folder or file "
               "name";
    }
    return std::nullopt;
}

// Builds the text of the question that is asked between Convert and Keep. The number in the first
// line counts all warnings, including those that are not listed.
std::string WarningsQuestion(const std::string& input, const std::string& output,
                             const std::vector<std::string>& warnings, bool csvInput) {
    std::string text = input + " was converted with " + std::to_string(warnings.size()) +
                       (warnings.size() == 1 ? " warning:\n\n" : " warnings:\n\n");
    // The list stops after kWarningsShown entries, so that a file with many warnings does not make
    // the box too tall to use. One warning beyond that adds "and 1 more warning."
    for (size_t i = 0; i < warnings.size() && i < kWarningsShown; ++i) {
        text += warnings[i] + "\n\n";
    }
    if (warnings.size() > kWarningsShown) {
        const size_t more = warnings.size() - kWarningsShown;
        text += "and " + std::to_string(more) + (more == 1 ? " more warning" : " more warnings") +
                ".\n\n";
    }
    return text + "Keep the converted file as " + output + "? No leaves " + output + " as it was" +
           (csvInput ? ", so that the CSV file can be mended and transferred again." : ".");
}

TransferJob::TransferJob(bool csvToPdb, std::string input, std::string output)
    : m_csvToPdb(csvToPdb), m_input(std::move(input)), m_output(std::move(output)) {}

// Defined here, where ScratchDir and PendingReplacements are complete types, which the unique_ptr
// members need in order to delete them.
TransferJob::~TransferJob() = default;

// Must run before Convert, which reads the members set here. It finds what can be told without
// converting, so the user hears of a bad name or a locked target before any work is done.
std::optional<std::string> TransferJob::Check(const std::string& userFolder) {
    m_installFolder = userFolder.empty() ? "" : userFolder + kInstallFolderName;
    // Says what is to be written, and so is decided by the name. For a transfer into a database it
    // stays false here, and CheckCsvSource sets it from the source's content.
    m_workbook = !m_csvToPdb && EndsWithIgnoringAsciiCase(m_output, kWorkbookExtension);
    SeparatorChoice choice = ChooseSeparators(std::nullopt, std::nullopt);
    // A workbook needs no separators: the problem stops the CSV form only, once the source's
    // form is known (Convert).
    m_separatorProblem = SeparatorSettingsProblem(choice);
    // A database that goes to CSV certainly needs the separators, so the problem is final here. In
    // the other direction the source may prove to be a workbook, and ConvertFiles decides.
    if (m_separatorProblem && !m_csvToPdb && !m_workbook) {
        return m_separatorProblem;
    }
    // Taken even when there is a problem with them; ConvertFiles returns that problem before any
    // CSV step uses these values.
    m_separators = choice.separators();
    m_separatorOrigin = choice.list.origin == SeparatorOrigin::kRegionalSettings
                            ? "of the regional settings (\"sList\")"
                            : "(the default, as \"sList\" is empty or missing)";
    for (const std::string* path : {&m_input, &m_output}) {
        if (auto problem = PathProblem(*path, userFolder)) {
            return problem;
        }
    }
    const bool sourceIsDatabase = !m_csvToPdb;
    const struct {
        const std::string& path;
        bool database;
        const char* choose;
    } fields[] = {
        {m_input, sourceIsDatabase,
         sourceIsDatabase ? "choose the sheet database to convert (the Tabrel button beside the "
                            "field opens one)"
                          : "choose the CSV file or workbook to convert (the CSV button beside "
                            "the field opens one)"},
        {m_output, !sourceIsDatabase,
         !sourceIsDatabase ? "choose a file name for the sheet database, such as budget.pdb (the "
                             "Tabrel button beside the field opens the Save As dialog)"
                           : "choose a file name for the CSV file or workbook, such as "
                             "budget.csv or budget.xlsx (the CSV button beside the field opens "
                             "the Save As dialog)"},
    };
    // A pattern such as "C:\data\*.csv" can remain in a field after browsing. Each field has its
    // own advice, since the source has to exist while the target may be a new name.
    for (const auto& field : fields) {
        if (std::string_view name = LastPart(field.path);
            name.find('*') != std::string_view::npos) {
            return field.path + ": \"" + std::string(name) +
                   "\" is a pattern, not a file name: " + field.choose + ", and transfer again.";
        }
    }
    if (!m_csvToPdb && EndsWithIgnoringAsciiCase(m_output, kOpenDocumentExtension)) {
        return m_output +
               ": the program writes workbooks in the .xlsx form (which spreadsheets that save "
               ".ods files open as well): choose a file name that ends in .xlsx for a workbook, "
               "or in .csv for a CSV file, and transfer again.";
    }
    // A target that the file layer refuses as it stands (read-only, in use, a folder).
    if (std::string refusal = TargetRefusal(m_output.c_str()); !refusal.empty()) {
        // The refusal is wrapped in a report so that it gets the same wording and advice as a
        // target that fails during the conversion.
        ConversionReport why;
        why.failureReason = refusal;
        return FailureWithFix(m_csvToPdb ? kStatusPdbCannotCreate : kStatusOutputCannotCreate, why);
    }
    return std::nullopt;
}

// Writes the UTF-8 input as Windows-1252 into a scratch file and points source at that copy. The
// parameter changes on success only. An empty result with source unchanged means that the input
// could not be opened, which the conversion then reports itself.
std::optional<std::string> TransferJob::ReadAsUtf8(std::string& source) {
    // Held by the job rather than by this function, because the conversion reads the copy after
    // this function has returned.
    m_scratch = std::make_unique<ScratchDir>();
    const std::string copy = m_scratch->File("input-1252.csv");
    ReplacementFile file;
    if (!file.Create(copy.c_str())) {
        return copy + " (the Windows-1252 form of " + m_input + "): cannot be created (" +
               file.createFailure() + ")";
    }
    TextFailure failure;
    TranscodeResult result = TranscodeFile(
        m_input, TextDirection::kUtf8ToWindows1252,
        [&file](std::string_view piece) { file.Write(piece.data(), piece.size()); }, failure);
    if (result == TranscodeResult::kCannotOpen) {
        return std::nullopt;  // the conversion reports it
    }
    if (result == TranscodeResult::kBadCharacter) {
        std::string what = failure.what;
        // The advice depends on how the failure text ends, so a change to that wording in the
        // transcoder has to be made here too. Otherwise a character that the handheld lacks would
        // be explained as a wrong byte order mark.
        what += what.ends_with("has no Windows-1252 form")
                    ? ": the handheld's character set lacks it; replace it in the CSV file"
                    : ", though the file starts with a UTF-8 byte order mark: the file may be "
                      "Windows-1252: remove the mark";
        uint64_t line = 0;
        size_t column = 0;
        // The byte offset is the fallback for when the field cannot be located. Otherwise the
        // place reads like "row 12, column 3", or "line" in place of "row" once the number exceeds
        // kSheetRows.
        std::string place = "byte " + std::to_string(failure.offset);
        if (LocateBadField(m_input, m_separators, TextDirection::kUtf8ToWindows1252, line,
                           column)) {
            place = std::string(line <= static_cast<uint64_t>(kSheetRows) ? "row " : "line ") +
                    std::to_string(line) + ", column " + std::to_string(column);
        }
        return m_input + ": " + place + ": " + what + ", and transfer again";
    }
    // The copy is committed before source names it, so the conversion opens a finished file. The
    // error returns above leave it uncommitted.
    file.Commit();
    source = copy;
    return std::nullopt;
}

// The warning for a file that another list separator fits better, in the words of the regional
// settings.
std::string TransferJob::SeparatorWarningText(const SeparatorGuess& guess) const {
    std::string fix = "set the list separator (\"sList\") in " + std::string(kWhereToSet) + " to " +
                      ShowSeparator(guess.separator, kForm);
    // One character cannot serve as both settings, so the decimal symbol has to move as well. With
    // ";" and "," set and a file cut by ",", the advice is "," for the list separator and "." for
    // the decimal symbol.
    if (guess.separator == m_separators.decimal) {
        fix += " and the decimal symbol (\"sDecimal\") to \".\"";
    } else if (guess.decimal != '\0' && guess.decimal != m_separators.decimal) {
        fix += " and the decimal symbol (\"sDecimal\") to " + ShowSeparator(guess.decimal, kForm) +
               " (its fields hold numbers such as \"" + guess.number + "\")";
    }
    std::string why;
    if (guess.inUse.oneFieldLines == guess.inUse.lines) {
        const bool one = guess.lastLine == 1;
        why = (one ? std::string("line 1 is one field")
                   : "lines 1 to " + std::to_string(guess.lastLine) + " are one field each") +
              " under the list separator " + ShowSeparator(m_separators.list, kForm) + " " +
              m_separatorOrigin + ", while " + ShowSeparator(guess.separator, kForm) + " cuts " +
              (one ? "it" : "each") + " into " + std::to_string(guess.fields) + " fields";
    } else {
        // Here the present separator does cut some lines, so the argument is evenness instead: for
        // instance, the other one cuts 18 of the 20 cell lines into 4 fields each.
        why = ShowSeparator(guess.separator, kForm) + " cuts " +
              std::to_string(guess.cut.evenLines) + " of the " + std::to_string(guess.cut.lines) +
              " cell lines that hold anything into " + std::to_string(guess.fields) +
              " fields each, far more evenly than the list separator " +
              ShowSeparator(m_separators.list, kForm) + " " + m_separatorOrigin;
    }
    return why + ", so the file was probably written with " +
           ShowSeparator(guess.separator, kForm) + " between its fields: " + fix +
           ", or save the CSV file with " + ShowSeparator(m_separators.list, kForm) +
           " between its fields, and transfer again";
}

// The refusals of a source given as CSV file that tabrel-csv refuses too, in the tool's order:
// a file of another program, a name that says workbook on a file that is none, a sheet
// database, text in UTF-16 or UTF-32. A workbook is taken as one.
std::optional<std::string> TransferJob::CheckCsvSource() {
    if (auto foreign = RecognizeForeignFileAt(m_input, m_input)) {
        return m_input + ": this is " + foreign->what + ": " + foreign->fix + ".";
    }
    // The content decides, not the name: a workbook named budget.csv is read as a workbook with a
    // warning. This has to be set before ConvertFiles looks at the separator problem, which does
    // not concern workbooks.
    m_workbook = IsWorkbookFile(m_input);
    if (m_workbook) {
        if (EndsWithIgnoringAsciiCase(m_input, ".csv")) {
            m_warnings.push_back(
                "the file is a workbook (a zip archive), not CSV text: read as a workbook");
        }
        return std::nullopt;
    }
    // Reached only when the content is no workbook, so an .xlsx or .ods name contradicts the file
    // and reading it as CSV would yield rubbish.
    if (EndsWithIgnoringAsciiCase(m_input, kWorkbookExtension) ||
        EndsWithIgnoringAsciiCase(m_input, kOpenDocumentExtension)) {
        return m_input +
               ": not a workbook: a workbook is a zip archive, and this file does not start as "
               "one. If it holds CSV text, give it a name that ends in .csv, and transfer again.";
    }
    InputFile in;
    char start[kTextCheckBytes];
    const size_t got = in.Open(m_input.c_str()) ? in.Read(start, sizeof start) : 0;
    // Tested before the general text check, so that a database given as the CSV source gets a
    // message of its own instead of advice on text encodings.
    if (HasSheetDbTypeAndCreator(start, got)) {
        return DatabaseAsCsvSource(m_input);
    }
    if (NotCsvText(std::string_view(start, got), "")) {
        return m_input +
               ": this is no CSV text that the program reads (UTF-16 or UTF-32 text, or no text "
               "at all): save it as CSV in Windows-1252, or in UTF-8 with a byte order mark "
               "(\"UTF-8 with BOM\"), and transfer again.";
    }
    return std::nullopt;
}

// Turns a FileError thrown anywhere in the conversion into a message like the other refusals.
// Exceptions of other types pass through to the caller.
std::optional<std::string> TransferJob::Convert() {
    try {
        return ConvertFiles();
    } catch (const FileError& error) {
        return FileErrorMessage(error);
    }
}

std::optional<std::string> TransferJob::FailureWithFix(ConvStatus status,
                                                       const ConversionReport& report) const {
    const TransferSides sides{m_csvToPdb, m_input, m_output, m_installFolder};
    const ConvStatus cannotCreate = m_csvToPdb ? kStatusPdbCannotCreate : kStatusOutputCannotCreate;
    // The target's own path may fit while its temporary file's does not: a short name in a deep
    // folder passes PathProblem, but the longer temporary name exceeds the limit. The sum is
    // folder, divider and temporary name. Without this case the user would not learn that the
    // folder is what needs shortening.
    if (status == cannotCreate &&
        FolderLength(m_output) + 1 + kTemporaryNameLength > kMaxPathLength) {
        return ConversionFailure(status, report, m_input, m_output) +
               ": the file is first written beside it under a name of " +
               std::to_string(kTemporaryNameLength) + " characters, and that path is " +
               "longer than the " + std::to_string(kMaxPathLength) +
               " characters that Windows programs such as this one reach: choose a shorter folder";
    }
    // The workbook writer reports a status of its own for this, which the test above does not
    // catch. The reason is added in parentheses when there is one.
    if (status == kStatusWorkbookCannotCreate && m_workbook) {
        return m_output + ": " + WorkbookStatusMessage(status) +
               (report.failureReason.empty() ? "" : " (" + report.failureReason + ")") + "\n\n" +
               StatusFix(status, report, sides);
    }
    return TransferFailure(status, report, sides);
}

// The steps depend on their order: the source's form must be known before the separator problem
// counts, the encoding settled before the separators are guessed, and the conversion finished
// before its findings become warnings.
std::optional<std::string> TransferJob::ConvertFiles() {
    RemoveStaleTemporaryFiles(m_output, kStaleTemporaryAge);
    bool separatorWarned = false;
    std::string source = m_input;
    // Reading a pipe or device for the checks would use up the data that the conversion needs.
    // Such a source skips them all and is converted as CSV text.
    const bool readable = m_csvToPdb && ReadableAgain(m_input);
    if (readable) {
        if (auto refusal = CheckCsvSource()) {
            return refusal;
        }
    }
    // Waits until CheckCsvSource has had its chance to recognize a workbook, which converts
    // without separators.
    if (m_separatorProblem && !m_workbook) {
        return m_separatorProblem;
    }
    if (readable && !m_workbook) {
        if (StartsWithUtf8ByteOrderMark(m_input)) {
            if (auto failure = ReadAsUtf8(source)) {
                return failure;
            }
        } else if (Utf8Scan scan = ScanUtf8(m_input); scan.kind == Utf8Scan::Kind::kUtf8) {
            m_warnings.push_back(
                "line " + std::to_string(scan.firstNonAsciiLine) +
                ": the file looks like UTF-8 (this is its first line with a character beyond "
                "ASCII), but it is read as Windows-1252, the handheld's character set, so that "
                "each such character becomes two or three others (\"\xC3\xAB\" for \"\xEB\"): "
                "save the CSV file as UTF-8 with a byte order mark (\"UTF-8 with BOM\"), which "
                "is read as UTF-8, or as Windows-1252, and transfer again");
        }
        // Looks at source, not m_input, so that the guess is made on the same bytes that the
        // conversion will read.
        if (auto guess = GuessListSeparator(source, m_separators)) {
            separatorWarned = true;
            m_warnings.push_back(SeparatorWarningText(*guess));
        }
    }
    if (m_workbook && !WorkbookFormBuilt()) {
        return (m_csvToPdb ? m_input : m_output) +
               ": this build of the program converts no workbooks (.xlsx, .ods): save the sheet "
               "as a CSV file, and transfer that.";
    }

    ConversionReport report;
    ConvStatus status = kStatusOk;
    std::string nameOfFiles;  // a workbook's database by the target's name, as it would be
    const ConvStatus cannotCreate = m_csvToPdb ? kStatusPdbCannotCreate : kStatusOutputCannotCreate;
    if (source != m_input &&
        IdentifyPath(m_output.c_str()).SameFileAs(IdentifyPath(m_input.c_str()))) {
        // The conversion reads the scratch copy only: refuse as it would.
        report.failureReason = kOutputIsInput;
        status = cannotCreate;
    } else {
        // Written and closed beside the target, renamed over it by Keep.
        m_pending = std::make_unique<PendingReplacements>();
        // The converters get a plain pointer to the list. The job owns it, so it outlives them and
        // is still there for Keep.
        const CommitPolicy deferred{m_pending.get(), nullptr};
        if (m_csvToPdb && m_workbook) {
            WorkbookReading reading;
            reading.options.commit = deferred;
            // The name the workbook holds wins; else the target's, as tabrel-csv names it.
            std::string named;
            if (std::string why =
                    FileNameToWindows1252(DatabaseFileStem(m_output, ExtensionCase::kAny), named);
                !why.empty()) {
                return m_output + ": the database name: " + why +
                       ", and the database holds its name in Windows-1252: choose a file name "
                       "without that character (the database is named after it), and transfer "
                       "again.";
            }
            reading.fallbackName = named;
            // Cut to the length that a database name can have, so that the comparison after the
            // conversion does not take mere shortening for a name held by the workbook.
            nameOfFiles = named.substr(0, kMaxNameLength);
            status = ConvertFromWorkbook(source.c_str(), m_output.c_str(), &report, reading);
            // A target that cannot be created and a lack of memory are not faults of the workbook,
            // so these go on to FailureWithFix with its advice. Other failures lie in the
            // workbook's content and are reported with its path.
            if (status != kStatusOk && status != kStatusPdbCannotCreate &&
                status != kStatusToPdbOutOfMemory) {
                // The reason names the part and line, or the worksheet and cell, in full.
                return m_input + ": " +
                       (report.failureReason.empty() ? std::string(StatusMessage(status))
                                                     : VisibleText(report.failureReason));
            }
        } else if (m_workbook) {
            status = ConvertToWorkbook(source.c_str(), m_output.c_str(), &report, deferred);
        } else if (m_csvToPdb) {
            CsvToPdbOptions options;
            options.sheet.commit = deferred;
            status =
                ConvertCsvToPdb(source.c_str(), m_output.c_str(), m_separators, &report, options);
        } else {
            PdbToCsvOptions options;
            options.commit = deferred;
            status =
                ConvertPdbToCsv(source.c_str(), m_output.c_str(), m_separators, &report, options);
        }
    }
    if (status != kStatusOk) {
        return FailureWithFix(status, report);
    }
    const ConversionKind kind =
        m_csvToPdb
            ? (m_workbook ? ConversionKind::kWorkbookToDatabase : ConversionKind::kCsvToDatabase)
            : (m_workbook ? ConversionKind::kDatabaseToWorkbook : ConversionKind::kDatabaseToCsv);
    const std::vector<Finding> findings =
        kind == ConversionKind::kWorkbookToDatabase ? WorkbookFindings(report)
        : kind == ConversionKind::kCsvToDatabase    ? CsvFindings(report, false, separatorWarned)
                                                    : DatabaseFindings(report);
    // These lines follow the warnings found before the conversion, so the user reads doubts about
    // encoding and separator first, which may explain the findings after them.
    for (std::string& line : FindingLines(findings, kind, kWrittenSheet)) {
        m_warnings.push_back(std::move(line));
    }
    if (kind == ConversionKind::kWorkbookToDatabase && report.databaseName != nameOfFiles) {
        m_warnings.push_back("the database is named \"" + VisibleWindows1252(report.databaseName) +
                             "\", the name that the workbook holds, not \"" +
                             VisibleWindows1252(nameOfFiles) + "\" after the file name " +
                             m_output);
    }
    return std::nullopt;
}

// To be called after Convert has succeeded and the user has accepted any warnings; this is the
// step that replaces the target.
std::optional<std::string> TransferJob::Keep() {
    // Nothing is pending when Convert has not run or returned before it began to write, and that
    // counts as success here.
    if (m_pending == nullptr) {
        return std::nullopt;
    }
    PendingReplacements* lists[] = {m_pending.get()};
    CommitTogether(lists);
    // A failed commit is read from the list afterwards and worded as Convert words a FileError.
    if (const FileError* failure = m_pending->failure()) {
        return FileErrorMessage(*failure);
    }
    return std::nullopt;
}

}  // namespace tabrel::ui
