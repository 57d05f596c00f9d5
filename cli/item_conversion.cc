#include "cli/item_conversion.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "cli/batch_files.h"
#include "cli/cli.h"
#include "cli/conversion_messages.h"
#include "cli/input_checks.h"
#include "cli/output_names.h"
#include "cli/separator_choice.h"
#include "cli/workbook_form.h"
#include "engine/cell_names.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"
#include "platform/shortage.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr std::string_view kStdio = "-";
constexpr const char* kStdinName = "standard input";
constexpr const char* kStdoutName = "standard output";
// The database name of a database written to standard output from standard input.
constexpr const char* kStdinDatabaseName = "sheet";
// A row per conversion command, in the order of Command.
constexpr std::array kCommandForms = {
    CommandForms{.writes = SheetForm::kDatabase,
                 .extension = ".pdb",
                 .binary = "the database",
                 .reads = InputKind::kCsv,
                 .scratchInput = "input.csv",
                 .outOfMemory = kStatusToPdbOutOfMemory},
    CommandForms{.writes = SheetForm::kCsv,
                 .extension = ".csv",
                 .reads = InputKind::kDatabase,
                 .scratchInput = "input.pdb",
                 .scratchOutput = "output-1252.csv",
                 .outOfMemory = kStatusFromPdbOutOfMemory},
    CommandForms{.writes = SheetForm::kWorkbook,
                 .extension = ".xlsx",
                 .binary = "the workbook",
                 .reads = InputKind::kDatabase,
                 .scratchInput = "input.pdb",
                 .scratchOutput = "output.xlsx",
                 .outOfMemory = kStatusFromPdbOutOfMemory},
};

// The extensions of the workbooks to-pdb reads (by content: these only name the forms).
constexpr std::array<std::string_view, 2> kWorkbookExtensions = {".xlsx", ".ods"};

// Whether the file name of path ends with extension (".csv"), in any case.
bool HasExtension(const std::string& path, std::string_view extension) {
    return path.size() > extension.size() && EndsWithIgnoringAsciiCase(path, extension);
}

// A name that says workbook.
bool HasWorkbookExtension(const std::string& path) {
    return std::any_of(kWorkbookExtensions.begin(), kWorkbookExtensions.end(),
                       [&path](std::string_view ext) { return HasExtension(path, ext); });
}

// The file name of path without its folder and its last extension, of any case ("a/b.CSV"
// gives "b"): the name an input gives its output in a batch. Not DatabaseFileStem, which takes
// off ".pdb" alone: a database is named after its own file, which keeps any other extension
// (the output "q1.2024" names the database "q1.2024"), where an input's extension, whatever it
// is, gives way to the output's.
std::string Stem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string InputName(const std::string& input) {
    return input == kStdio ? kStdinName : input;
}

// The conversions that an item may be, by what it reads and writes.
enum class Form { kCsvToDatabase, kWorkbookToDatabase, kDatabaseToCsv, kDatabaseToWorkbook };

// The files of one conversion: what the user named, and what the conversion reads and writes.
struct Files {
    std::string input;   // as given, "-" for standard input
    std::string output;  // as given, "-" for standard output
    std::string inName;  // as messages name them
    std::string outName;
    std::string source;  // the file the conversion reads
    std::string target;  // the file it writes
    std::string result;  // the file that becomes the output, or is copied to it
    Form form = Form::kCsvToDatabase;
    bool utf8In = false;            // the source is UTF-8, to become Windows-1252 first
    bool checked = false;           // the input may be read once more, for the guards
    bool wrongSeparator = false;    // the separator warning was given
    ConvStatus status = kStatusOk;  // the engine's conversion's, once it ran
};

// What a conversion reports once its output is in place.
struct Summary {
    std::string input;
    std::string inName;
    std::string outName;
    std::string output;
    Form form = Form::kCsvToDatabase;
    ConversionReport report;
    std::optional<uint64_t> bytes;  // copied to standard output; else the output's size
    bool wrongSeparator = false;    // the separator warning was given
    std::string nameOfFiles;        // to-pdb of a workbook: the name the files give
};

// The database name that the files give: the output's less ".pdb" in any case, as
// --output-dir takes an input's extension in any case ("out.PDB" gives "out"); for standard
// output the input's, or kStdinDatabaseName.
std::string DatabaseNameOf(const Files& files) {
    return files.output != kStdio ? std::string(DatabaseFileStem(files.output, ExtensionCase::kAny))
           : files.input == kStdio ? kStdinDatabaseName
                                   : Stem(files.input);
}

// Turns name, a name that the files give, from the system's form of file names into the
// Windows-1252 that a database holds its name in. Returns the message of a character that has
// no Windows-1252 form.
std::optional<std::string> NameInWindows1252(const Files& files, std::string& name) {
    std::string converted;
    if (std::string why = FileNameToWindows1252(name, converted); !why.empty()) {
        return files.outName + ": the database name: " + why +
               ", and the database holds its name in Windows-1252: give the output file a name "
               "without that character (the database is named after it)";
    }
    name = std::move(converted);
    return std::nullopt;
}

// The words of a failed conversion: ConversionFailure's, with what a file that is no database
// seems to be (NotADatabaseHint); and by form where those do not fit.
std::string FailureOf(ConvStatus status, const ConversionReport& report, const Files& files) {
    std::string failure = ConversionFailure(status, report, files.inName, files.outName);
    if (status == kStatusNotTbRl) {
        if (std::optional<std::string> hint = NotADatabaseHint(files.source)) {
            failure += " (" + *hint + ")";
        }
    }
    return failure;
}

// A failure of a workbook itself, in the words that name it.
std::string WorkbookFileFailure(const std::string& name, ConvStatus status,
                                const ConversionReport& report) {
    return name + ": " + WorkbookStatusMessage(status) +
           (report.failureReason.empty() ? "" : " (" + report.failureReason + ")");
}

std::string FailureOfCsvInput(ConvStatus status, const ConversionReport& report,
                              const Files& files) {
    if (status == kStatusInputCannotOpen && HasWorkbookExtension(files.input)) {
        // A workbook by its name that could not be opened to tell what it holds.
        return WorkbookFileFailure(files.inName, status, report);
    }
    return FailureOf(status, report, files);
}

std::string FailureOfWorkbookInput(ConvStatus status, const ConversionReport& report,
                                   const Files& files) {
    if (status != kStatusPdbCannotCreate && status != kStatusToPdbOutOfMemory) {
        // The reason names the part and line, or the worksheet and cell, in full.
        return files.inName + ": " +
               (report.failureReason.empty() ? std::string(StatusMessage(status))
                                             : VisibleText(report.failureReason));
    }
    return FailureOf(status, report, files);
}

std::string FailureOfWorkbookOutput(ConvStatus status, const ConversionReport& report,
                                    const Files& files) {
    if (status == kStatusWorkbookCannotCreate) {
        return WorkbookFileFailure(files.outName, status, report);
    }
    return FailureOf(status, report, files);
}

// One conversion of a run: its files, its scratch folder, its messages.
class ItemConversion {
public:
    ItemConversion(const RunSettings& run, std::ostream& err, const CommitPolicy& commit = {})
        : m_run(run), m_options(run.options), m_err(err), m_commit(commit) {}

    // A conversion goes in three stages: the files, the conversion, the report. Convert runs
    // the first two (its scratch files go with the object): returns what to report once the
    // output is in place, or nothing after reporting a failure.
    std::optional<Summary> Convert(const std::string& input, const std::string& output) {
        try {
            Files files;
            if (auto failure = ResolveFiles(input, output, files)) {
                Fail(OfInput(input, *failure));
                return std::nullopt;
            }
            Summary summary;
            summary.input = files.input;
            summary.inName = files.inName;
            summary.outName = files.outName;
            summary.output = files.output;
            if (auto failure = RunConversion(files, summary.report)) {
                if (files.status != kStatusOk && !m_options.outputDir) {
                    Observe(files.input, files.output, files.form, false,
                            ConversionFindings(files.status, summary.report,
                                               ContextOf(files.form, false)));
                    // An observer words the failure.
                    if (m_run.observer != nullptr) {
                        return std::nullopt;
                    }
                }
                Fail(OfInput(input, *failure));
                return std::nullopt;
            }
            summary.form = files.form;
            summary.wrongSeparator = files.wrongSeparator;
            if (files.form == Form::kWorkbookToDatabase) {
                summary.nameOfFiles = DatabaseNameOf(files);
            }
            if (files.output == kStdio) {
                summary.bytes = CopyFileToStream(files.result, m_run.out, files.outName);
            }
            return summary;
        } catch (const FileError& error) {
            Fail(OfInput(input, m_scratch.Message(error)));
        } catch (const std::bad_alloc&) {
            NoteShortage();
            Fail(InputName(input) + ": " + StatusMessage(FormsOf(m_run.command).outOfMemory));
        } catch (const std::exception& error) {
            Fail(InputName(input) + ": " + error.what());
        }
        return std::nullopt;
    }

    // The last stage: the warnings and notes of a conversion whose output is in place, and with
    // --verbose its summary line.
    void Report(const Summary& summary) {
        const FindingContext context = ContextOf(summary.form, summary.wrongSeparator);
        std::vector<Finding> findings = ConversionFindings(kStatusOk, summary.report, context);
        // The notes of the database's name, which follow.
        std::vector<Finding> named;
        if (auto warn = StepsOf(summary.form).warn) {
            (this->*warn)(summary, named);
        }
        const bool toDatabase =
            summary.form == Form::kCsvToDatabase || summary.form == Form::kWorkbookToDatabase;
        if (toDatabase && m_run.keepFrom && summary.report.databaseName != m_run.keepFromName) {
            named.push_back(KeptName(summary));
        }
        if (!m_options.quiet) {
            const std::string earlier = m_run.keepFrom ? *m_options.keepFrom
                                        : summary.form == Form::kWorkbookToDatabase
                                            ? std::string(kWrittenSheet)
                                            : "";
            // An observer words the findings it receives; the notes of the database's name
            // are the tool's.
            if (m_run.observer == nullptr) {
                WriteFindings(m_err, findings,
                              FindingNames{summary.inName, earlier, summary.outName},
                              context.conversion);
            }
            WriteFindings(m_err, named, FindingNames{summary.inName, earlier, summary.outName},
                          context.conversion);
        }
        Observe(summary.input, summary.output, summary.form, summary.wrongSeparator,
                std::move(findings));
        if (m_options.verbose) {
            const ConversionReport& report = summary.report;
            const uint64_t bytes = summary.bytes ? *summary.bytes : FileSizeOf(summary.output);
            m_err << summary.inName << " -> " << summary.outName << ": "
                  << Plural(report.cells, "cell", "cells") << ", "
                  << Plural(static_cast<uint64_t>(report.rows), "row", "rows") << ", "
                  << Plural(static_cast<uint64_t>(report.columns), "column", "columns") << ", "
                  << Plural(bytes, "byte", "bytes") << "\n";
        }
    }

    // A batch's output that could not be put in place.
    bool FailCommit(const std::string& input, const FileError& failure) {
        return Fail(OfInput(input, m_scratch.Message(failure)));
    }

private:
    // What a form does in its own way: convert runs the engine's conversion of files.source
    // into files.target (refusal receives the message of what keeps it from running), failure
    // words a status other than kStatusOk, warn adds what the form notes beside the findings
    // of its report (null: nothing).
    struct Steps {
        ConversionKind conversion = ConversionKind::kCsvToDatabase;  // of its findings
        bool workbook = false;  // reads or writes a workbook, which this build may not convert
        ConvStatus (ItemConversion::*convert)(const Files& files, ConversionReport& report,
                                              std::optional<std::string>& refusal) = nullptr;
        std::string (*failure)(ConvStatus status, const ConversionReport& report,
                               const Files& files) = nullptr;
        void (ItemConversion::*warn)(const Summary& summary,
                                     std::vector<Finding>& findings) = nullptr;
        ConvStatus inputCannotOpen = kStatusOk;     // of the input, for the text conversions
        ConvStatus outputCannotCreate = kStatusOk;  // of the output
    };

    // A row per form, in the order of Form.
    static const Steps& StepsOf(Form form) {
        static constexpr std::array<Steps, 4> kSteps = {
            Steps{.convert = &ItemConversion::CsvToDatabase,
                  .failure = FailureOfCsvInput,
                  .inputCannotOpen = kStatusInputCannotOpen,
                  .outputCannotCreate = kStatusPdbCannotCreate},
            Steps{.conversion = ConversionKind::kWorkbookToDatabase,
                  .workbook = true,
                  .convert = &ItemConversion::WorkbookToDatabase,
                  .failure = FailureOfWorkbookInput,
                  .warn = &ItemConversion::WarnWorkbookInput,
                  .inputCannotOpen = kStatusInputCannotOpen,
                  .outputCannotCreate = kStatusPdbCannotCreate},
            Steps{.conversion = ConversionKind::kDatabaseToCsv,
                  .convert = &ItemConversion::DatabaseToCsv,
                  .failure = FailureOf,
                  .inputCannotOpen = kStatusPdbCannotOpen,
                  .outputCannotCreate = kStatusOutputCannotCreate},
            Steps{.conversion = ConversionKind::kDatabaseToWorkbook,
                  .workbook = true,
                  .convert = &ItemConversion::DatabaseToWorkbook,
                  .failure = FailureOfWorkbookOutput,
                  .inputCannotOpen = kStatusPdbCannotOpen,
                  .outputCannotCreate = kStatusOutputCannotCreate},
        };
        return kSteps[static_cast<size_t>(form)];
    }

    bool Fail(const std::string& message) {
        m_err << message << "\n";
        return false;
    }

    // What the findings of a conversion of form depend on besides its report.
    FindingContext ContextOf(Form form, bool wrongSeparator) const {
        return FindingContext{StepsOf(form).conversion, m_run.keepFrom != nullptr, wrongSeparator};
    }

    // Hands the findings of the item to the run's observer, if it has one.
    void Observe(const std::string& input, const std::string& output, Form form,
                 bool wrongSeparator, std::vector<Finding> findings) const {
        if (m_run.observer != nullptr) {
            (*m_run.observer)(
                ItemFindings{input, output, ContextOf(form, wrongSeparator), std::move(findings)});
        }
    }

    // A failure of an input of --output-dir, which is reported as INPUT: message: a message
    // that names another file first (its output, a scratch file) gets the input's name before
    // it.
    std::string OfInput(const std::string& input, const std::string& message) const {
        if (!m_options.outputDir || message.starts_with(input + ":")) {
            return message;
        }
        return input + ": " + message;
    }

    // Prints a finding of the input's checks about the input inName unless --quiet.
    void Remark(const std::string& inName, const Finding& finding) {
        if (!m_options.quiet) {
            m_err << inName << ": " << InputCheckText(finding) << "\n";
        }
    }
    void Remark(const std::string& inName, FindingKind kind, std::string text = {}) {
        Finding finding;
        finding.kind = kind;
        finding.severity = Severity::kNote;
        finding.text = std::move(text);
        Remark(inName, finding);
    }

    // The notes for a to-pdb input that is a workbook: a name that says CSV, and each option
    // of the CSV text given, which means nothing for it (unless a batch holds CSV files too).
    void WorkbookInputNotes(const std::string& input, const std::string& inName) {
        if (HasExtension(input, ".csv")) {
            Remark(inName, FindingKind::kWorkbookNamedCsv);
        }
        if (m_options.outputDir && m_run.mayReadCsv) {
            return;
        }
        for (const OptionSpec& option : OptionTable()) {
            if (CsvTextOption(option) && option.given(m_options)) {
                Remark(inName, FindingKind::kOptionLeftOut, std::string(option.longName));
            }
        }
    }

    // The message for a character of the CSV file at csvPath that did not convert, for the
    // input inName: where it stands, what it is, why it cannot be converted and the fix. A CSV
    // file read is named with the line that holds the character, as a text editor counts them,
    // and the field; a database, whose CSV file is the tool's own, with the cell.
    std::string BadCharacter(const std::string& inName, const std::string& csvPath,
                             TextDirection direction, const TextFailure& failure) {
        Finding finding;
        finding.severity = Severity::kError;
        switch (failure.fault) {
            case CharacterFault::kNoWindows1252Form:
                finding.kind = FindingKind::kNoWindows1252Form;
                finding.fixes = {Fix{FixKind::kReplaceCharacter}};
                break;
            case CharacterFault::kReplacementCharacter:
                finding.kind = FindingKind::kReplacementCharacter;
                finding.fixes = {Fix{FixKind::kSaveFromOriginal}};
                break;
            case CharacterFault::kInvalidUtf8:
                finding.kind = FindingKind::kInvalidUtf8;
                finding.fixes = {Fix{m_utf8ByMark ? FixKind::kRemoveByteOrderMark
                                                  : FixKind::kReadAsWindows1252}};
                break;
            case CharacterFault::kUndefinedByte:
                finding.kind = FindingKind::kUndefinedByte;
                finding.fixes = {Fix{FixKind::kReadAsWindows1252}, Fix{FixKind::kChangeCell}};
                break;
        }
        finding.number = failure.value;
        finding.character = static_cast<char>(failure.value & 0xFF);
        finding.flags = failure.cutOff ? kCutOff : 0u;
        uint64_t row = 0;
        size_t column = 0;
        const bool located = LocateBadField(csvPath, m_run.separators, direction, row, column);
        if (direction == TextDirection::kUtf8ToWindows1252) {
            finding.at.line = LineOfOffset(csvPath, failure.offset);
            if (finding.at.line == 0) {
                finding.at.offset = failure.offset;
            }
        }
        if (located && direction == TextDirection::kUtf8ToWindows1252 &&
            row > static_cast<uint64_t>(kSheetRows)) {
            finding.at.field = column;  // on a line below the cells
        } else if (located) {
            finding.at.row = static_cast<int>(row);
            finding.at.column = static_cast<int>(column);
        }
        return FailureMessage(finding, FindingNames{inName, {}, {}});
    }

    // Writes the conversion of the file at from to the file at to, in the given direction.
    // Returns the message of a failure: a character that does not convert, or a file that
    // cannot be opened or created. Read and write errors are thrown by the file layer.
    std::optional<std::string> Transcode(const Files& files, const std::string& from,
                                         const std::string& to, TextDirection direction) {
        const Steps& steps = StepsOf(files.form);
        ConversionReport why;
        ReplacementFile file;
        if (!file.Create(to.c_str())) {
            if (const std::string* scratch = m_scratch.DescriptionOf(to)) {
                return to + " (" + *scratch + "): cannot be created (" + file.createFailure() + ")";
            }
            why.failureReason = file.createFailure();
            return ConversionFailure(steps.outputCannotCreate, why, files.inName, files.outName);
        }
        TextFailure failure;
        TranscodeResult result = TranscodeFile(
            from, direction,
            [&file](std::string_view piece) { file.Write(piece.data(), piece.size()); }, failure);
        if (result == TranscodeResult::kCannotOpen) {
            InputFile probe;
            why.failureReason = probe.Open(from.c_str()) ? "" : probe.openFailure();
            if (const std::string* scratch = m_scratch.DescriptionOf(from)) {
                return from + " (" + *scratch + "): cannot be opened (" + why.failureReason + ")";
            }
            return ConversionFailure(steps.inputCannotOpen, why, files.inName, files.outName);
        }
        if (result == TranscodeResult::kBadCharacter) {
            return BadCharacter(files.inName, from, direction, failure);
        }
        file.Commit(m_commit);
        return std::nullopt;
    }

    // Settles which files the conversion reads and writes: a scratch copy of standard input
    // (and, for to-pdb, of a pipe or a device, so that the checks can read it and a bad
    // character can be looked up again), scratch files for standard output and for the text
    // conversions; runs the checks of the input, which settle the form. Returns the message of
    // a failure.
    std::optional<std::string> ResolveFiles(const std::string& input, const std::string& output,
                                            Files& files) {
        files.input = input;
        files.output = output;
        files.inName = InputName(input);
        files.outName = output == kStdio ? kStdoutName : output;
        files.source = input;
        files.target = output;
        files.form = m_run.command == Command::kToPdb   ? Form::kCsvToDatabase
                     : m_run.command == Command::kToCsv ? Form::kDatabaseToCsv
                                                        : Form::kDatabaseToWorkbook;
        // The checks of the input read it once more: a pipe or a device gives its bytes only
        // once, so they are left out for those unless they were copied.
        files.checked = CopyInput(files) && files.form == Form::kCsvToDatabase;
        if (files.checked) {
            if (auto refusal = CheckInput(files)) {
                return refusal;
            }
        }
        files.utf8In = (m_options.utf8 || m_utf8ByMark) && files.form == Form::kCsvToDatabase;
        return PlaceOutput(files);
    }

    // Copies standard input, and for to-pdb a pipe or a device, into the scratch folder as the
    // source. Returns whether the source may be read once more: a regular file or a copy.
    bool CopyInput(Files& files) {
        const CommandForms& command = FormsOf(m_run.command);
        const std::string& input = files.input;
        const std::string copyOf = "the scratch copy of " + files.inName;
        std::error_code error;
        const bool regular =
            input != kStdio && std::filesystem::is_regular_file(FsPath(input), error);
        CopyRules rules;
        rules.csv = CsvReading{m_run.separators.list, m_options.utf8};
        if (input == kStdio) {
            files.source = m_scratch.File(std::string(command.scratchInput), copyOf);
            CopyStreamToFile(m_run.in, files.inName, files.source, command.reads, rules);
            return true;
        }
        if (m_run.command == Command::kToPdb && !regular) {
            files.source = m_scratch.File(std::string(command.scratchInput), copyOf);
            if (CopyFileToFile(input, files.inName, files.source, command.reads, rules)) {
                return true;
            }
            files.source = input;  // the conversion reports it
        }
        return regular;
    }

    // The checks of a to-pdb input that may be read once more: a file of another program, a
    // workbook (which settles the form, with no CSV text to check), a CSV file that is not
    // text, and the notes on one that is. Returns the message that refuses it.
    std::optional<std::string> CheckInput(Files& files) {
        if (auto foreign = RecognizeForeignFileAt(files.source, files.input)) {
            return files.inName + ": this is " + foreign->what + ": " + foreign->fix;
        }
        if (IsWorkbookFile(files.source)) {
            files.form = Form::kWorkbookToDatabase;
            files.checked = false;
            WorkbookInputNotes(files.input, files.inName);
            return std::nullopt;
        }
        if (HasWorkbookExtension(files.input)) {
            return files.inName +
                   ": not a workbook: a workbook is a zip archive, and this file does not start "
                   "as one (if it holds CSV text, give it the extension .csv)";
        }
        if (auto refusal = NotCsvText(files)) {
            return files.inName + ": " + *refusal;
        }
        CsvInputNotes(files);
        return std::nullopt;
    }

    // Settles the file the conversion writes and the one that becomes the output: scratch files
    // for standard output and for a CSV file in UTF-8. Returns the refusal of an output that is
    // the input, which the conversion, seeing scratch files only, cannot tell.
    std::optional<std::string> PlaceOutput(Files& files) {
        const CommandForms& command = FormsOf(m_run.command);
        const std::string& input = files.input;
        const std::string& output = files.output;
        const bool utf8Out = m_options.utf8 && m_run.command != Command::kToPdb;
        if (output == kStdio || utf8Out) {
            // Named after the input: a database's name comes from its file name.
            std::string name = command.scratchOutput.empty()
                                   ? (input == kStdio ? kStdinDatabaseName : Stem(input)) +
                                         std::string(command.extension)
                                   : std::string(command.scratchOutput);
            files.target =
                m_scratch.File(name, utf8Out ? "the Windows-1252 form of " + files.outName
                                             : "the scratch copy of " + files.outName);
        }
        files.result = files.target;
        if (utf8Out) {
            files.result = output == kStdio ? m_scratch.File("output.csv",
                                                             "the scratch copy of " + files.outName)
                                            : output;
        }
        if ((files.utf8In || files.target != output) && input != kStdio && output != kStdio &&
            IdentifyPath(output.c_str()).SameFileAs(IdentifyPath(input.c_str()))) {
            ConversionReport refused;
            refused.failureReason = kOutputIsInput;
            return ConversionFailure(StepsOf(files.form).outputCannotCreate, refused, files.inName,
                                     files.outName);
        }
        return std::nullopt;
    }

    // Why the checked input is no CSV text that to-pdb reads, with the command meant: to-csv
    // with a CSV file beside the input, or in a batch into the batch's folder.
    std::optional<std::string> NotCsvText(const Files& files) const {
        const std::string& input = files.input;
        std::string csv = input == kStdio ? std::string(kStdinDatabaseName) + ".csv"
                                          : NarrowPath(FsPath(input).replace_extension(".csv"));
        csv += csv == input ? ".csv" : "";
        const std::string meant =
            std::string(kProgram) + " to-csv " +
            (m_options.outputDir ? "--output-dir " + *m_options.outputDir + " " + input
                                 : input + " " + csv);
        return NotCsvTextFile(files.source, meant);
    }

    // The notes on a checked CSV input: empty, in UTF-8 by its byte order mark or seemingly.
    void CsvInputNotes(const Files& files) {
        if (FileSizeOf(files.source) == 0) {
            Remark(files.inName, FindingKind::kEmptyInput);
        }
        m_utf8ByMark = !m_options.utf8 && StartsWithUtf8ByteOrderMark(files.source);
        if (m_utf8ByMark) {
            Remark(files.inName, FindingKind::kUtf8ByMark);
        } else if (!m_options.utf8 && !m_options.quiet && m_run.observer == nullptr) {
            // An observer makes this check of the file again and words it.
            if (auto finding = Utf8Finding(files.source)) {
                Remark(files.inName, *finding);
            }
        }
    }

    // Runs the conversion of the resolved files, with the text conversions before or after it.
    // Returns the message of a failure.
    std::optional<std::string> RunConversion(Files& files, ConversionReport& report) {
        const Steps& steps = StepsOf(files.form);
        if (files.utf8In) {
            std::string utf8Source = files.source;
            files.source =
                m_scratch.File("input-1252.csv", "the Windows-1252 form of " + files.inName);
            if (auto failure =
                    Transcode(files, utf8Source, files.source, TextDirection::kUtf8ToWindows1252)) {
                return failure;
            }
        }
        if (files.checked && !m_options.quiet) {
            if (auto finding = SeparatorFinding(files.source, m_run.separators)) {
                // An observer makes this check again and words it.
                if (m_run.observer == nullptr) {
                    Remark(files.inName, *finding);
                }
                files.wrongSeparator = true;
            }
        }
        if (steps.workbook && !WorkbookFormBuilt()) {
            return files.inName + ": this build of tabrel-csv converts no workbooks (.xlsx, .ods)";
        }
        std::optional<std::string> refusal;
        const ConvStatus status = (this->*steps.convert)(files, report, refusal);
        files.status = status;
        if (refusal) {
            return refusal;
        }
        if (status == kStatusToPdbOutOfMemory || status == kStatusFromPdbOutOfMemory) {
            NoteShortage();
        }
        if (status != kStatusOk) {
            return steps.failure(status, report, files);
        }
        if (files.result != files.target) {
            return Transcode(files, files.target, files.result, TextDirection::kWindows1252ToUtf8);
        }
        return std::nullopt;
    }

    // The options that the two forms read into a database take alike.
    SheetToPdbOptions DatabaseOptions() const {
        SheetToPdbOptions options;
        options.keep = m_run.keepFrom.get();
        options.restoreSpellings = m_options.keepSpelling;
        options.commit = m_commit;
        return options;
    }

    // The engine's conversion of each form.
    ConvStatus CsvToDatabase(const Files& files, ConversionReport& report,
                             std::optional<std::string>& refusal) {
        CsvToPdbOptions options{DatabaseOptions()};
        options.sheet.databaseName = DatabaseNameOf(files);
        if (files.utf8In || FileNamesAreText()) {
            // The CSV side is text in UTF-8, and so is the name the database is named after
            // (as file names always are where the system names files in characters, Windows):
            // it goes into the database in the handheld's Windows-1252, like the texts, and its
            // cut to 31 bytes then splits no character.
            if ((refusal = NameInWindows1252(files, *options.sheet.databaseName))) {
                return kStatusOk;
            }
        }
        report.databaseName = options.sheet.databaseName->substr(0, kMaxNameLength);
        return ConvertCsvToPdb(files.source.c_str(), files.target.c_str(), m_run.separators,
                               &report, options);
    }

    ConvStatus WorkbookToDatabase(const Files& files, ConversionReport& report,
                                  std::optional<std::string>& refusal) {
        WorkbookReading reading{DatabaseOptions(), std::nullopt};
        // The name the workbook holds wins, so that a database comes back with its own name
        // whatever the files are called; with --keep-from, whose database replaces the second
        // worksheet, and for a workbook made elsewhere, the file's as for CSV. A workbook's
        // texts are Unicode, and the name the files give is taken as one too.
        std::string named = DatabaseNameOf(files);
        if ((refusal = NameInWindows1252(files, named))) {
            return kStatusOk;
        }
        (m_run.keepFrom ? reading.options.databaseName : reading.fallbackName) = named;
        return ConvertFromWorkbook(files.source.c_str(), files.target.c_str(), &report, reading);
    }

    ConvStatus DatabaseToCsv(const Files& files, ConversionReport& report,
                             std::optional<std::string>&) {
        PdbToCsvOptions options(m_options.cellsOnly ? CsvContent::kCellsOnly
                                                    : CsvContent::kWholeSheet);
        options.commit = m_commit;
        return ConvertPdbToCsv(files.source.c_str(), files.target.c_str(), m_run.separators,
                               &report, options);
    }

    ConvStatus DatabaseToWorkbook(const Files& files, ConversionReport& report,
                                  std::optional<std::string>&) {
        return ConvertToWorkbook(files.source.c_str(), files.target.c_str(), &report, m_commit);
    }

    // What a workbook's conversion notes beside its report's findings: the name that the
    // database takes from the workbook, where the files give another.
    void WarnWorkbookInput(const Summary& summary, std::vector<Finding>& findings) {
        const ConversionReport& report = summary.report;
        // The name the files give, as the database would hold it.
        std::string ofFiles;
        const bool converted = FileNameToWindows1252(summary.nameOfFiles, ofFiles).empty();
        if (!converted || report.databaseName != ofFiles.substr(0, kMaxNameLength)) {
            Finding& named = findings.emplace_back();
            named.kind = FindingKind::kDatabaseNamed;
            named.severity = Severity::kNote;
            named.text = report.databaseName;
            named.other = summary.nameOfFiles;
        }
    }

    // The database is named after the output, as always, and --keep-from's database has
    // another name: the handheld knows a sheet by its database name, so a HotSync would install
    // this one beside the old sheet rather than over it.
    // The note of a database named otherwise than --keep-from's, which the handheld takes for
    // another sheet: the fix, when a file name gives the old name, names the output so.
    Finding KeptName(const Summary& summary) const {
        Finding finding;
        finding.kind = FindingKind::kEarlierNameDiffers;
        finding.severity = Severity::kNote;
        finding.at.file = FileRole::kOutput;
        finding.text = summary.report.databaseName;
        finding.other = m_run.keepFromName;
        if (summary.output == kStdio) {
            finding.flags = kNamedAfterInput;
        }
        const std::string& old = m_run.keepFromName;
        if (!old.empty() && old != "." && old != ".." &&
            old.find_first_of("/\\") == std::string::npos) {
            finding.fixes = {Fix{FixKind::kNameAfterEarlier}};
        }
        return finding;
    }

    const RunSettings& m_run;
    const Options& m_options;
    std::ostream& m_err;
    // How the conversion commits its outputs: at once, or handed over to the batch.
    CommitPolicy m_commit;
    // The conversion reads its CSV file as UTF-8 for the byte order mark it starts with.
    bool m_utf8ByMark = false;
    ScratchFiles m_scratch;
};

// One input of a batch: its output, or the message that refuses it for a name that an earlier
// input's output has or for a file that an earlier input reads or writes.
struct BatchItem {
    std::string input;
    std::string output;
    std::string clash;
};

// Names each input's output in folder, and refuses the items that write an earlier item's
// output or a file that another item reads or writes through symbolic links (or hard links),
// before anything is written (RefuseSharedFiles).
std::vector<BatchItem> NameBatch(const RunSettings& run, const std::string& folder,
                                 std::span<const std::string> inputs) {
    // The key of each output path (OutputNameKey) -> its path and its input.
    std::map<std::string, std::pair<std::string, std::string>> outputs;
    std::vector<BatchItem> items;
    for (const std::string& input : inputs) {
        BatchItem& item = items.emplace_back();
        item.input = input;
        item.output =
            JoinPath(folder, Stem(item.input) + std::string(FormsOf(run.command).extension));
        auto [earlier, isNew] =
            outputs.emplace(OutputNameKey(item.output), std::pair(item.output, item.input));
        if (!isNew) {
            item.clash = item.input + ": " + item.output + " is already the output of " +
                         earlier->second.second + "\n";
        }
    }
    if (items.size() < 2) {
        return items;
    }
    std::vector<std::string> ins;
    std::vector<std::string> outs;
    std::vector<std::string> refusals;
    for (const BatchItem& item : items) {
        ins.push_back(item.input);
        outs.push_back(item.output);
        refusals.push_back(item.clash);
    }
    RefuseSharedFiles(ins, outs, refusals);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].clash = refusals[i];
    }
    return items;
}

}  // namespace

const CommandForms& FormsOf(Command command) {
    return kCommandForms[static_cast<size_t>(command)];
}

bool ConvertItem(const RunSettings& run, const std::string& input, const std::string& output,
                 std::ostream& err) {
    std::optional<Summary> summary = ItemConversion(run, err).Convert(input, output);
    if (summary) {
        ItemConversion(run, err).Report(*summary);
    }
    return summary.has_value();
}

// Converts the items through the batch runner, each as a conversion of its own that writes to
// the messages the runner gives. An input that gives its bytes only once (a FIFO, a device)
// cannot be read again: it is converted alone. (No two items read or write one file: NameBatch
// refused the later of two that would.)
bool ConvertBatch(const RunSettings& run, const std::string& folder,
                  std::span<const std::string> inputs, std::ostream& err) {
    const std::vector<BatchItem> items = NameBatch(run, folder, inputs);
    std::vector<bool> alone(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        std::error_code error;
        alone[i] = items[i].clash.empty() &&
                   std::filesystem::exists(FsPath(items[i].input), error) &&
                   !std::filesystem::is_regular_file(FsPath(items[i].input), error);
    }
    auto convert = [&run, &items](size_t i, std::ostream& messages,
                                  const CommitPolicy& commit) -> std::optional<BatchFinish> {
        const BatchItem& item = items[i];
        if (!item.clash.empty()) {
            messages << item.clash;
            return std::nullopt;
        }
        std::optional<Summary> summary =
            ItemConversion(run, messages, commit).Convert(item.input, item.output);
        if (!summary) {
            return std::nullopt;
        }
        if (!summary->bytes && (commit.pending == nullptr || commit.pending->empty())) {
            // In place now: its size as it is now, as in turn.
            summary->bytes = FileSizeOf(summary->output);
        }
        return [&run, &item, summary = std::move(*summary)](std::ostream& finish,
                                                            const FileError* failure) {
            ItemConversion conversion(run, finish);
            if (failure != nullptr) {
                return conversion.FailCommit(item.input, *failure);
            }
            conversion.Report(summary);
            return true;
        };
    };
    // --jobs, else one per processor (RunBatch keeps it within its limits).
    const unsigned jobs =
        run.options.jobs ? *run.options.jobs : std::thread::hardware_concurrency();
    return RunBatch(alone, jobs, convert, err);
}

}  // namespace tabrel
