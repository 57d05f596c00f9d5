#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/batch_files.h"
#include "cli/conversion_messages.h"
#include "cli/diff_command.h"
#include "cli/info_format.h"
#include "cli/input_checks.h"
#include "cli/options.h"
#include "cli/output_names.h"
#include "cli/separator_choice.h"
#include "cli/terminal.h"
#include "cli/two_names.h"
#include "cli/work_files.h"
#include "cli/workbook_form.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_db_info.h"
#include "engine/sheet_extras.h"
#include "engine/workbook/db_to_xlsx.h"
#include "platform/batch_commit.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"
#include "platform/shortage.h"
#include "platform/text.h"

#ifndef TABREL_VERSION
#define TABREL_VERSION "unknown"
#endif

namespace tabrel {
namespace {

constexpr std::string_view kProgram = "tabrel-csv";
constexpr std::string_view kStdio = "-";
constexpr const char* kStdinName = "standard input";
constexpr const char* kStdoutName = "standard output";
// The database name of a database written to standard output from standard input.
constexpr const char* kStdinDatabaseName = "sheet";
// What a workbook's messages call the sheet that its second worksheet describes, the earlier
// sheet that its cells are compared with.
constexpr const char* kWrittenSheet = "the sheet as to-xlsx wrote it";

constexpr std::string_view kUsage =
    "Usage: tabrel-csv [OPTIONS] to-pdb INPUT.csv|INPUT.xlsx|INPUT.ods OUTPUT.pdb\n"
    "       tabrel-csv [OPTIONS] to-csv INPUT.pdb OUTPUT.csv\n"
    "       tabrel-csv [OPTIONS] to-xlsx INPUT.pdb OUTPUT.xlsx\n"
    "       tabrel-csv [OPTIONS] to-pdb|to-csv|to-xlsx INPUT... --output-dir DIR\n"
    "       tabrel-csv [OPTIONS] info FILE.pdb\n"
    "       tabrel-csv [OPTIONS] diff OLD NEW\n"
    "       tabrel-csv [OPTIONS] show FILE\n";

constexpr std::string_view kAbout =
    "\n"
    "Converts a CSV file or a workbook into a Tabrel sheet database (to-pdb), or a sheet\n"
    "database into a CSV file (to-csv) or a workbook (to-xlsx); to-pdb tells a workbook by\n"
    "its content. info shows what a sheet database holds; diff what changed between two\n"
    "sheets, each a database, a CSV file or a workbook; show one sheet as text lines. An\n"
    "output replaces its file only when the conversion succeeds. \"-\" as a file stands for\n"
    "standard input or output.\n"
    "\n";

constexpr std::string_view kExitStatus =
    "\n"
    "Exit status: 0 success; 1 a conversion or file error, a bad separator in the regional\n"
    "settings, or for info a damaged database; 2 bad usage. diff: 0 the same, 1 different,\n"
    "2 trouble. See tabrel-csv(1).\n";

enum class Command { kToPdb, kToCsv, kToXlsx, kInfo };

// The options of the CSV form given that mean nothing for a workbook, which holds the
// database's texts as they are, in Unicode.
std::vector<std::string> CsvOnlyOptions(const Options& options) {
    std::vector<std::string> given;
    if (options.listSeparator) {
        given.emplace_back("--list-separator");
    }
    if (options.decimalSymbol) {
        given.emplace_back("--decimal-symbol");
    }
    if (options.utf8) {
        given.emplace_back("--utf8");
    }
    return given;
}

// Why a CSV-only option (CsvOnlyOption) means nothing for a workbook.
std::string WhyNotForWorkbook(const std::string& option) {
    if (option == "--utf8") {
        return option + " means nothing for a workbook, which holds its texts in Unicode";
    }
    return option +
           " means nothing for a workbook, which holds the database's texts as they are, with no "
           "separators";
}

// Checks the operands and the options against the command. Returns an error text, empty when
// they fit.
std::string CheckUsage(const Options& options, Command command) {
    const std::string& name = options.operands[0];
    size_t files = options.operands.size() - 1;
    if (command == Command::kInfo) {
        if (files != 1) {
            return "info needs one database file";
        }
        if (options.outputDir) {
            return "--output-dir is for to-pdb, to-csv and to-xlsx";
        }
    } else if (options.outputDir) {
        if (files == 0) {
            return name + " needs at least one input with --output-dir";
        }
        for (size_t i = 1; i < options.operands.size(); ++i) {
            if (options.operands[i] == kStdio) {
                return "'-' cannot be used with --output-dir";
            }
        }
    } else if (files > 2) {
        return "several inputs need --output-dir";
    } else if (files != 2) {
        return name + " needs an input and an output file";
    }
    if (options.colour) {
        return "--color is for diff";
    }
    if (options.json && command != Command::kInfo) {
        return "--json is for info";
    }
    if (options.keepFrom && command != Command::kToPdb) {
        return "--keep-from is for to-pdb";
    }
    if (options.keepFrom && options.outputDir && files != 1) {
        return "--keep-from is for one input";
    }
    if (options.keepSpelling && !options.keepFrom && command != Command::kToPdb) {
        return "--keep-spelling is for --keep-from";
    }
    if (command == Command::kToXlsx) {
        if (std::vector<std::string> given = CsvOnlyOptions(options); !given.empty()) {
            return WhyNotForWorkbook(given.front()) + " (to-xlsx writes no CSV file)";
        }
        if (options.cellsOnly) {
            return "--cells-only is for to-csv: a workbook holds the whole sheet, its cells on "
                   "the first worksheet";
        }
    }
    if (options.cellsOnly && command != Command::kToCsv) {
        return "--cells-only is for to-csv";
    }
    if (options.replace && (options.outputDir || command == Command::kInfo)) {
        return "--replace is for a conversion of INPUT to OUTPUT";
    }
    if (options.jobs && !options.outputDir) {
        return "--jobs is for --output-dir";
    }
    if (options.quiet && options.verbose) {
        return "--quiet and --verbose exclude each other";
    }
    return {};
}

// Flushes what went to standard output; a write that failed there (a full disk, a closed
// pipe) is an error of the run, as for a converted file.
int FinishOutput(std::ostream& out, std::ostream& err, int status) {
    out.flush();
    if (!out) {
        err << kProgram << ": " << kStdoutName << ": write error\n";
        return kExitFailure;
    }
    return status;
}

int UsageError(std::ostream& err, const std::string& problem) {
    err << kProgram << ": " << problem << "\n"
        << kUsage << "Try 'tabrel-csv --help' for more information.\n";
    return kExitUsage;
}

// The extensions of the workbooks to-pdb reads (by content: these only name the forms).
constexpr std::array<std::string_view, 2> kWorkbookExtensions = {".xlsx", ".ods"};

// Whether the file name of path ends with extension (".csv"), in any case.
bool HasExtension(const std::string& path, std::string_view extension) {
    if (path.size() <= extension.size()) {
        return false;
    }
    return EqualsLowerAscii(std::string_view(path).substr(path.size() - extension.size()),
                            extension);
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

// Makes sure that the folder of --output-dir is there: a missing last folder is made (as
// "csv" in "--output-dir csv"), one above it is not. Returns what keeps it from being used.
std::optional<std::string> MakeOutputFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(FsPath(folder), error);
    if (std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    if (std::filesystem::exists(status)) {
        return "is not a folder";
    }
    std::filesystem::path above = FsPath(folder).parent_path();
    if (!above.empty() && !std::filesystem::is_directory(above, error)) {
        return "no such folder (nor " + NarrowPath(above) +
               ", which only the last folder is made in)";
    }
    if (!std::filesystem::create_directory(FsPath(folder), error) && error) {
        return "cannot be created (" + error.message() + ")";
    }
    return std::nullopt;
}

// How many conversions of a batch run at once: --jobs, else one per processor (RunBatch keeps
// it within its limits).
unsigned JobsWanted(const Options& options) {
    return options.jobs ? *options.jobs : std::thread::hardware_concurrency();
}

// One run of the tool: the options in force and the streams.
class Tool {
public:
    Tool(const Options& options, Command command, std::istream& in, std::ostream& out,
         std::ostream& err)
        : m_options(options), m_command(command), m_in(in), m_out(out), m_err(err) {}
    // A tool for one conversion of a batch, with the separators and the --keep-from database
    // that the batch settled; its messages go to err, its outputs are committed as commit says.
    Tool(const Tool& batch, std::ostream& err, const CommitPolicy& commit = {})
        : m_options(batch.m_options),
          m_command(batch.m_command),
          m_in(batch.m_in),
          m_out(batch.m_out),
          m_err(err),
          m_commit(commit),
          m_separators(batch.m_separators),
          m_mayReadCsv(batch.m_mayReadCsv),
          m_keepFrom(batch.m_keepFrom),
          m_keepFromName(batch.m_keepFromName) {}

    int Run() {
        if (m_options.utf8) {
            // Loaded before any file is open, the text conversions need none later, whatever
            // else is open then, and the same on any number of threads (KeepTextConversions).
            KeepTextConversions();
        }
        if (m_command == Command::kInfo) {
            return Info(m_options.operands[1]);
        }
        // Checked before any input is read or output written.
        if (!m_options.outputDir && m_options.operands[2] == kStdio &&
            m_command != Command::kToCsv && IsTerminalOutput(m_out)) {
            return UsageError(m_err,
                              std::string("standard output is a terminal, which would show ") +
                                  (m_command == Command::kToPdb ? "the database" : "the workbook") +
                                  " as binary junk: redirect it to a file (> OUTPUT" +
                                  (m_command == Command::kToPdb ? ".pdb" : ".xlsx") +
                                  ") or name the output file");
        }
        if (!m_options.outputDir && !m_options.replace) {
            const std::string& output = m_options.operands[2];
            const SheetForm writes = m_command == Command::kToPdb   ? SheetForm::kDatabase
                                     : m_command == Command::kToCsv ? SheetForm::kCsv
                                                                    : SheetForm::kWorkbook;
            if (auto reason = output == kStdio
                                  ? std::nullopt
                                  : SecondInputReason(m_options.operands[1], output, writes)) {
                return UsageError(m_err, *reason +
                                             ": two inputs need --output-dir DIR (to write "
                                             "the output there all the same, give --replace)");
            }
        }
        m_mayReadCsv = MayReadCsv();
        if (m_options.keepSpelling && !m_options.keepFrom && m_mayReadCsv) {
            // A workbook holds its earlier texts on its second worksheet; a CSV file none.
            return UsageError(m_err,
                              "--keep-spelling is for --keep-from, or for workbooks, which hold "
                              "their earlier texts");
        }
        if (m_mayReadCsv) {
            SeparatorChoice choice =
                ChooseSeparators(m_options.listSeparator, m_options.decimalSymbol);
            if (!choice.registryProblem.empty() && !m_options.quiet) {
                m_err << kProgram << ": warning: the regional settings are not read from "
                      << choice.registryProblem << "\n";
            }
            if (auto problem = CheckSeparators(choice)) {
                if (problem->optionAtFault) {
                    return UsageError(m_err, problem->message);
                }
                m_err << kProgram << ": " << problem->message << "\n";
                return kExitFailure;
            }
            m_separators = choice.separators();
        }
        if (m_options.keepFrom) {
            ConversionReport report;
            auto extras = std::make_shared<SheetExtras>();
            ConvStatus status = ReadSheetExtras(m_options.keepFrom->c_str(), *extras, &report);
            if (status != kStatusOk) {
                m_err << ConversionFailure(status, report, *m_options.keepFrom, "") << "\n";
                return kExitFailure;
            }
            m_keepFrom = std::move(extras);
            SheetDbInfo kept;
            InspectSheetDb(m_options.keepFrom->c_str(), kept);
            m_keepFromName = kept.name;
        }
        if (!m_options.outputDir) {
            return Convert(m_options.operands[1], m_options.operands[2]) ? kExitSuccess
                                                                         : kExitFailure;
        }
        const std::string& folder = *m_options.outputDir;
        if (auto problem = MakeOutputFolder(folder)) {
            m_err << folder << ": " << *problem << "\n";
            return kExitFailure;
        }
        const char* extension = m_command == Command::kToPdb   ? ".pdb"
                                : m_command == Command::kToCsv ? ".csv"
                                                               : ".xlsx";
        // The key of each output path (OutputNameKey) -> its path and its input.
        std::map<std::string, std::pair<std::string, std::string>> outputs;
        std::vector<BatchItem> items;
        for (size_t i = 1; i < m_options.operands.size(); ++i) {
            BatchItem& item = items.emplace_back();
            item.input = m_options.operands[i];
            item.output = JoinPath(folder, Stem(item.input) + extension);
            auto [earlier, isNew] =
                outputs.emplace(OutputNameKey(item.output), std::pair(item.output, item.input));
            if (!isNew) {
                item.clash = item.input + ": " + item.output + " is already the output of " +
                             earlier->second.second + "\n";
            }
        }
        RefuseLinkedFiles(items);
        return ConvertBatch(items) ? kExitSuccess : kExitFailure;
    }

private:
    // Whether the run may read or write a CSV file, and so needs the separators: to-csv, and
    // to-pdb unless every input is a file that starts as a workbook.
    bool MayReadCsv() const {
        if (m_command != Command::kToPdb) {
            return m_command == Command::kToCsv;
        }
        const std::vector<std::string>& operands = m_options.operands;
        const size_t inputs = m_options.outputDir ? operands.size() : 2;
        try {
            for (size_t i = 1; i < inputs; ++i) {
                std::error_code error;
                if (operands[i] == kStdio ||
                    !std::filesystem::is_regular_file(FsPath(operands[i]), error) ||
                    !IsWorkbookFile(operands[i])) {
                    return true;
                }
            }
        } catch (const FileError&) {
            return true;  // the conversion reports it
        }
        return false;
    }

    // One input of --output-dir: its output, or the message that refuses it for a name that
    // an earlier input's output has.
    struct BatchItem {
        std::string input;
        std::string output;
        std::string clash;
    };

    // Refuses the items that read or write a file that an earlier item reads or writes
    // through symbolic links (or hard links), before anything is written (RefuseSharedFiles).
    static void RefuseLinkedFiles(std::vector<BatchItem>& items) {
        if (items.size() < 2) {
            return;
        }
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<std::string> refusals;
        for (const BatchItem& item : items) {
            inputs.push_back(item.input);
            outputs.push_back(item.output);
            refusals.push_back(item.clash);
        }
        RefuseSharedFiles(inputs, outputs, refusals);
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].clash = refusals[i];
        }
    }

    // Converts the items through the batch runner, each with a tool of its own that writes to
    // the messages the runner gives. An input that gives its bytes only once (a FIFO, a device)
    // cannot be read again: it is converted alone. (No two items read or write one file:
    // RefuseLinkedFiles refused the later of two that would.)
    bool ConvertBatch(const std::vector<BatchItem>& items) {
        std::vector<bool> alone(items.size(), false);
        for (size_t i = 0; i < items.size(); ++i) {
            std::error_code error;
            alone[i] = items[i].clash.empty() &&
                       std::filesystem::exists(FsPath(items[i].input), error) &&
                       !std::filesystem::is_regular_file(FsPath(items[i].input), error);
        }
        auto convert = [this, &items](size_t i, std::ostream& messages,
                                      const CommitPolicy& commit) -> std::optional<BatchFinish> {
            const BatchItem& item = items[i];
            if (!item.clash.empty()) {
                messages << item.clash;
                return std::nullopt;
            }
            std::optional<Summary> summary =
                Tool(*this, messages, commit).ConvertFile(item.input, item.output);
            if (!summary) {
                return std::nullopt;
            }
            if (!summary->bytes && (commit.pending == nullptr || commit.pending->empty())) {
                // In place now: its size as it is now, as in turn.
                summary->bytes = FileSizeOf(summary->output);
            }
            return [this, &item, summary = std::move(*summary)](std::ostream& err,
                                                                const FileError* failure) {
                Tool tool(*this, err);
                if (failure != nullptr) {
                    return tool.Fail(tool.OfInput(item.input, tool.FileMessage(*failure)));
                }
                tool.Report(summary);
                return true;
            };
        };
        return RunBatch(alone, JobsWanted(m_options), convert, m_err);
    }

    bool Fail(const std::string& who, const std::string& message) {
        m_err << who << ": " << message << "\n";
        return false;
    }
    bool Fail(const std::string& message) {
        m_err << message << "\n";
        return false;
    }

    // The message for a file error. A scratch file is named with what it stands for, so that
    // an error of the temporary folder (a full disk) is not taken for one of the user's file.
    std::string FileMessage(const FileError& error) const {
        auto scratch = m_scratchFiles.find(error.path());
        if (scratch == m_scratchFiles.end()) {
            return error.path() + ": " + error.reason();
        }
        return error.path() + " (" + scratch->second + "): " + error.reason();
    }
    bool FailFile(const FileError& error) { return Fail(FileMessage(error)); }

    // A failure of an input of --output-dir, which is reported as INPUT: message: a message
    // that names another file first (its output, a scratch file) gets the input's name before
    // it.
    std::string OfInput(const std::string& input, const std::string& message) const {
        if (!m_options.outputDir || message.starts_with(input + ":")) {
            return message;
        }
        return input + ": " + message;
    }

    // The message for a character of the CSV file at csvPath that did not convert, for the
    // input inName: where it stands, what it is, why it cannot be converted and the fix. A CSV
    // file read is named with the line that holds the character, as a text editor counts them,
    // and the field; a database, whose CSV file is the tool's own, with the cell.
    std::string BadCharacter(const std::string& inName, const std::string& csvPath,
                             TextDirection direction, const TextFailure& failure) {
        std::string why = failure.what;
        switch (failure.fault) {
            case CharacterFault::kNoWindows1252Form:
                why +=
                    ", and the database holds its texts in Windows-1252: replace the character "
                    "or remove it, then convert again";
                break;
            case CharacterFault::kReplacementCharacter:
                why +=
                    ": it is the replacement character, which the program that saved the file "
                    "put in place of characters that it could not read: save the file again "
                    "from the original with the right character set";
                break;
            case CharacterFault::kInvalidUtf8:
                why += m_utf8ByMark ? ", though the file starts with a UTF-8 byte order mark: the "
                                      "file may be Windows-1252: remove the mark"
                                    : ": the file may be Windows-1252: convert without --utf8";
                break;
            case CharacterFault::kUndefinedByte:
                why +=
                    ", so it has no UTF-8 form: convert without --utf8, which copies the "
                    "database's bytes as they are, or change the cell";
                break;
        }
        uint64_t row = 0;
        size_t column = 0;
        const bool located = LocateBadField(csvPath, m_separators, direction, row, column);
        const std::string columnName = ColumnName(static_cast<int>(column));
        if (direction == TextDirection::kWindows1252ToUtf8) {
            if (located) {
                return inName + ": row " + std::to_string(row) + ", column " + columnName + ": " +
                       why;
            }
            return inName + ": " + why;
        }
        const uint64_t line = LineOfOffset(csvPath, failure.offset);
        if (line == 0) {
            return inName + ": byte " + std::to_string(failure.offset) + ": " + why;
        }
        std::string field;
        if (located && row > static_cast<uint64_t>(kSheetRows)) {
            field = "field " + std::to_string(column) + ": ";
        } else if (located && row != line) {
            // Line breaks inside quoted texts above: the row is another number.
            field = "row " + std::to_string(row) + ", column " + columnName + ": ";
        } else if (located) {
            field = "column " + columnName + ": ";
        }
        return inName + ":" + std::to_string(line) + ": " + field + why;
    }

    // The notes for a to-pdb input that is a workbook: a name that says CSV, and each option
    // of the CSV form given, which means nothing for it (unless a batch holds CSV files too).
    void WorkbookInputNotes(const std::string& input, const std::string& inName) {
        if (HasExtension(input, ".csv")) {
            Remark(
                inName,
                "note: the file is a workbook (a zip archive), not CSV text: read as a workbook");
        }
        if (m_options.outputDir && m_mayReadCsv) {
            return;
        }
        for (const std::string& option : CsvOnlyOptions(m_options)) {
            Remark(inName, "note: " + WhyNotForWorkbook(option) + ": left out");
        }
    }

    // Prints a note or warning about the input inName unless --quiet.
    void Remark(const std::string& inName, const std::string& text) {
        if (!m_options.quiet) {
            m_err << inName << ": " << text << "\n";
        }
    }

    // The files of one conversion: what the user named, and what the conversion reads and
    // writes.
    struct Files {
        std::string input;   // as given, "-" for standard input
        std::string output;  // as given, "-" for standard output
        std::string inName;  // as messages name them
        std::string outName;
        std::string source;           // the file the conversion reads
        std::string target;           // the file it writes
        std::string result;           // the file that becomes the output, or is copied to it
        bool utf8In = false;          // the source is UTF-8, to become Windows-1252 first
        bool workbookIn = false;      // to-pdb: the source is a workbook
        bool checked = false;         // the input may be read once more, for the guards
        bool wrongSeparator = false;  // the separator warning was given
        std::string databaseName;     // to-pdb of a CSV file: the name the database was given
    };

    // A file in the scratch folder of the conversion in hand; what describes it in messages.
    std::string ScratchFile(const std::string& name, const std::string& description) {
        std::string path = m_scratch->File(name);
        m_scratchFiles[path] = description;
        return path;
    }

    // Writes the conversion of the file at from to the file at to, in the given direction.
    // Returns the message of a failure: a character that does not convert, or a file that
    // cannot be opened or created. Read and write errors are thrown by the file layer.
    std::optional<std::string> Transcode(const Files& files, const std::string& from,
                                         const std::string& to, TextDirection direction) {
        const bool toPdb = m_command == Command::kToPdb;
        ConversionReport why;
        ReplacementFile file;
        if (!file.Create(to.c_str())) {
            if (auto scratch = m_scratchFiles.find(to); scratch != m_scratchFiles.end()) {
                return to + " (" + scratch->second + "): cannot be created (" +
                       file.createFailure() + ")";
            }
            why.failureReason = file.createFailure();
            return ConversionFailure(toPdb ? kStatusPdbCannotCreate : kStatusCsvCannotCreate, why,
                                     files.inName, files.outName);
        }
        TextFailure failure;
        TranscodeResult result = TranscodeFile(
            from, direction,
            [&file](std::string_view piece) { file.Write(piece.data(), piece.size()); }, failure);
        if (result == TranscodeResult::kCannotOpen) {
            InputFile probe;
            why.failureReason = probe.Open(from.c_str()) ? "" : probe.openFailure();
            if (auto scratch = m_scratchFiles.find(from); scratch != m_scratchFiles.end()) {
                return from + " (" + scratch->second + "): cannot be opened (" + why.failureReason +
                       ")";
            }
            return ConversionFailure(toPdb ? kStatusCsvCannotOpen : kStatusPdbCannotOpen, why,
                                     files.inName, files.outName);
        }
        if (result == TranscodeResult::kBadCharacter) {
            return BadCharacter(files.inName, from, direction, failure);
        }
        file.Commit(m_commit);
        return std::nullopt;
    }

    // What a conversion reports once its output is in place.
    struct Summary {
        std::string inName;
        std::string outName;
        std::string output;
        ConversionReport report;
        std::optional<uint64_t> bytes;  // copied to standard output; else the output's size
        bool wrongSeparator = false;    // the separator warning was given
        bool workbookIn = false;        // to-pdb of a workbook
        std::string nameOfFiles;        // to-pdb of a workbook: the name the files give
        std::string databaseName;       // to-pdb: the name the database was given
    };

    // Converts input into output, either of which may be "-", in three stages: the files, the
    // conversion, the report. Returns false after reporting a failure.
    bool Convert(const std::string& input, const std::string& output) {
        std::optional<Summary> summary = ConvertFile(input, output);
        if (summary) {
            Report(*summary);
        }
        return summary.has_value();
    }

    // The first two stages of Convert: returns what to report once the output is in place, or
    // nothing after reporting a failure.
    std::optional<Summary> ConvertFile(const std::string& input, const std::string& output) {
        ScratchDir scratch;
        m_scratch = &scratch;
        m_scratchFiles.clear();
        try {
            Files files;
            if (auto failure = ResolveFiles(input, output, files)) {
                Fail(OfInput(input, *failure));
                return std::nullopt;
            }
            Summary summary;
            summary.inName = files.inName;
            summary.outName = files.outName;
            summary.output = files.output;
            if (auto failure = RunConversion(files, summary.report)) {
                Fail(OfInput(input, *failure));
                return std::nullopt;
            }
            summary.wrongSeparator = files.wrongSeparator;
            summary.workbookIn = files.workbookIn;
            if (files.workbookIn) {
                summary.nameOfFiles = DatabaseNameOf(files);
            }
            summary.databaseName =
                files.workbookIn ? summary.report.databaseName : files.databaseName;
            if (files.output == kStdio) {
                summary.bytes = CopyFileToStream(files.result, m_out, files.outName);
            }
            return summary;
        } catch (const FileError& error) {
            Fail(OfInput(input, FileMessage(error)));
        } catch (const std::bad_alloc&) {
            NoteShortage();
            Fail(InputName(input),
                 StatusMessage(m_command == Command::kToPdb ? kStatusCsvOutOfMemory
                                                            : kStatusPdbOutOfMemory));
        } catch (const std::exception& error) {
            Fail(InputName(input), error.what());
        }
        return std::nullopt;
    }

    static std::string InputName(const std::string& input) {
        return input == kStdio ? kStdinName : input;
    }

    void Report(const Summary& summary) {
        Summarize(summary, summary.bytes ? *summary.bytes : FileSizeOf(summary.output));
    }

    // Settles which files the conversion reads and writes: a scratch copy of standard input
    // (and, for to-pdb, of a pipe or a device, so that the checks can read it and a bad
    // character can be looked up again), scratch files for standard output and for the text
    // conversions; runs the checks of the input. Returns the message of a failure.
    std::optional<std::string> ResolveFiles(const std::string& input, const std::string& output,
                                            Files& files) {
        const bool toPdb = m_command == Command::kToPdb;
        files.input = input;
        files.output = output;
        files.inName = InputName(input);
        files.outName = output == kStdio ? kStdoutName : output;
        files.source = input;
        files.target = output;
        const InputKind kind = toPdb ? InputKind::kCsv : InputKind::kDatabase;
        const std::string copyOf = "the scratch copy of " + files.inName;
        std::error_code error;
        const bool regular =
            input != kStdio && std::filesystem::is_regular_file(FsPath(input), error);
        bool copied = false;
        CopyRules rules;
        rules.csv = CsvReading{m_separators.list, m_options.utf8};
        if (input == kStdio) {
            files.source = ScratchFile(toPdb ? "input.csv" : "input.pdb", copyOf);
            CopyStreamToFile(m_in, files.inName, files.source, kind, rules);
            copied = true;
        } else if (toPdb && !regular) {
            files.source = ScratchFile("input.csv", copyOf);
            if (!CopyFileToFile(input, files.inName, files.source, kind, rules)) {
                files.source = input;  // the conversion reports it
            } else {
                copied = true;
            }
        }
        // The checks of the input read it once more: a pipe or a device gives its bytes only
        // once, so they are left out for those unless they were copied.
        files.checked = toPdb && (regular || copied);
        if (files.checked) {
            if (auto foreign = RecognizeForeignFileAt(files.source, input)) {
                return files.inName + ": this is " + foreign->what + ": " + foreign->fix;
            }
        }
        files.workbookIn = files.checked && IsWorkbookFile(files.source);
        if (files.workbookIn) {
            files.checked = false;  // no CSV text to check
            WorkbookInputNotes(input, files.inName);
        } else if (files.checked && HasWorkbookExtension(input)) {
            return files.inName +
                   ": not a workbook: a workbook is a zip archive, and this file does not start "
                   "as one (if it holds CSV text, give it the extension .csv)";
        }
        if (files.checked) {
            // The command meant, with a CSV file beside the input.
            std::string csv = input == kStdio ? std::string(kStdinDatabaseName) + ".csv"
                                              : NarrowPath(FsPath(input).replace_extension(".csv"));
            csv += csv == input ? ".csv" : "";
            // In a batch, into the batch's folder.
            const std::string meant =
                std::string(kProgram) + " to-csv " +
                (m_options.outputDir ? "--output-dir " + *m_options.outputDir + " " + input
                                     : input + " " + csv);
            if (auto refusal = NotCsvTextFile(files.source, meant)) {
                return files.inName + ": " + *refusal;
            }
        }
        if (files.checked && FileSizeOf(files.source) == 0) {
            Remark(files.inName, "note: the file is empty: the database holds no cells");
        }
        m_utf8ByMark =
            files.checked && !m_options.utf8 && StartsWithUtf8ByteOrderMark(files.source);
        if (m_utf8ByMark) {
            Remark(files.inName, std::string(kByteOrderMarkNote));
        } else if (files.checked && !m_options.utf8 && !m_options.quiet) {
            if (auto warning = Utf8Warning(files.source)) {
                Remark(files.inName, *warning);
            }
        }
        files.utf8In = (m_options.utf8 || m_utf8ByMark) && toPdb && !files.workbookIn;
        const bool utf8Out = m_options.utf8 && !toPdb;
        if (output == kStdio || utf8Out) {
            // Named after the input: a database's name comes from its file name.
            std::string stem = input == kStdio ? kStdinDatabaseName : Stem(input);
            files.target = ScratchFile(toPdb                           ? stem + ".pdb"
                                       : m_command == Command::kToXlsx ? "output.xlsx"
                                                                       : "output-1252.csv",
                                       utf8Out ? "the Windows-1252 form of " + files.outName
                                               : "the scratch copy of " + files.outName);
        }
        files.result = files.target;
        if (utf8Out) {
            files.result = output == kStdio
                               ? ScratchFile("output.csv", "the scratch copy of " + files.outName)
                               : output;
        }
        if ((files.utf8In || files.target != output) && input != kStdio && output != kStdio &&
            IdentifyPath(output.c_str()).SameFileAs(IdentifyPath(input.c_str()))) {
            // The conversion sees scratch files only: refuse as it would.
            ConversionReport refused;
            refused.failureReason = kOutputIsInput;
            return ConversionFailure(toPdb ? kStatusPdbCannotCreate : kStatusCsvCannotCreate,
                                     refused, files.inName, files.outName);
        }
        return std::nullopt;
    }

    // The options that the two forms read into a database take alike.
    void SetPdbOptions(CsvToPdbOptions& options) const {
        options.keep = m_keepFrom.get();
        options.restoreSpellings = m_options.keepSpelling;
        options.commit = m_commit;
    }

    // The database name that the files give: the output's less ".pdb" in any case, as
    // --output-dir takes an input's extension in any case ("out.PDB" gives "out"); for standard
    // output the input's, or kStdinDatabaseName.
    // Turns name, a name that the files give, from the system's form of file names into the
    // Windows-1252 that a database holds its name in. Returns the message of a character that
    // has no Windows-1252 form.
    static std::optional<std::string> NameInWindows1252(const Files& files, std::string& name) {
        std::string converted;
        if (std::string why = FileNameToWindows1252(name, converted); !why.empty()) {
            return files.outName + ": the database name: " + why +
                   ", and the database holds its name in Windows-1252: give the output file a "
                   "name without that character (the database is named after it)";
        }
        name = std::move(converted);
        return std::nullopt;
    }

    static std::string DatabaseNameOf(const Files& files) {
        return files.output != kStdio
                   ? std::string(DatabaseFileStem(files.output, ExtensionCase::kAny))
               : files.input == kStdio ? kStdinDatabaseName
                                       : Stem(files.input);
    }

    // Runs the conversion of the resolved files, with the text conversions before or after it.
    // Returns the message of a failure.
    std::optional<std::string> RunConversion(Files& files, ConversionReport& report) {
        const bool toPdb = m_command == Command::kToPdb;
        if (files.utf8In) {
            std::string utf8Source = files.source;
            files.source =
                ScratchFile("input-1252.csv", "the Windows-1252 form of " + files.inName);
            if (auto failure =
                    Transcode(files, utf8Source, files.source, TextDirection::kUtf8ToWindows1252)) {
                return failure;
            }
        }
        if (files.checked && !m_options.quiet) {
            if (auto warning = SeparatorWarning(files.source, m_separators)) {
                Remark(files.inName, *warning);
                files.wrongSeparator = true;
            }
        }
        ConvStatus status = kStatusOk;
        if ((m_command == Command::kToXlsx || files.workbookIn) && !WorkbookFormBuilt()) {
            return files.inName + ": this build of tabrel-csv converts no workbooks (.xlsx, .ods)";
        }
        if (files.workbookIn) {
            XlsxToPdbOptions pdbOptions;
            SetPdbOptions(pdbOptions);
            // The name the workbook holds wins, so that a database comes back with its own
            // name whatever the files are called; with --keep-from, whose database replaces
            // the second worksheet, and for a workbook made elsewhere, the file's as for CSV.
            // A workbook's texts are Unicode, and the name the files give is taken as one too.
            std::string named = DatabaseNameOf(files);
            if (auto failure = NameInWindows1252(files, named)) {
                return failure;
            }
            (m_keepFrom ? pdbOptions.databaseName : pdbOptions.fallbackName) = named;
            status = ConvertFromWorkbook(files.source.c_str(), files.target.c_str(), &report,
                                         pdbOptions);
            if (status == kStatusCsvOutOfMemory) {
                NoteShortage();
            }
            if (status != kStatusOk && status != kStatusPdbCannotCreate &&
                status != kStatusCsvOutOfMemory) {
                // The reason names the part and line, or the worksheet and cell, in full.
                return files.inName + ": " +
                       (report.failureReason.empty() ? std::string(StatusMessage(status))
                                                     : VisibleText(report.failureReason));
            }
        } else if (m_command == Command::kToXlsx) {
            status =
                ConvertToWorkbook(files.source.c_str(), files.target.c_str(), &report, m_commit);
        } else if (toPdb) {
            CsvToPdbOptions pdbOptions;
            SetPdbOptions(pdbOptions);
            pdbOptions.databaseName = DatabaseNameOf(files);
            if (files.utf8In || FileNamesAreText()) {
                // The CSV side is text in UTF-8, and so is the name the database is named
                // after (as file names always are where the system names files in characters,
                // Windows): it goes into the database in the handheld's Windows-1252, like the
                // texts, and its cut to 31 bytes then splits no character.
                if (auto failure = NameInWindows1252(files, *pdbOptions.databaseName)) {
                    return failure;
                }
            }
            files.databaseName = pdbOptions.databaseName->substr(0, kMaxNameLength);
            status = ConvertCsvToPdb(files.source.c_str(), files.target.c_str(), m_separators,
                                     &report, pdbOptions);
        } else {
            PdbToCsvOptions csvOptions(m_options.cellsOnly ? CsvContent::kCellsOnly
                                                           : CsvContent::kWholeSheet);
            csvOptions.commit = m_commit;
            status = ConvertPdbToCsv(files.source.c_str(), files.target.c_str(), m_separators,
                                     &report, csvOptions);
        }
        if (status == kStatusCsvOutOfMemory || status == kStatusPdbOutOfMemory) {
            NoteShortage();
        }
        if (status == kStatusNotTbRl) {
            std::optional<std::string> hint = NotADatabaseHint(files.source);
            return ConversionFailure(status, report, files.inName, files.outName) +
                   (hint ? " (" + *hint + ")" : "");
        }
        if (status == kStatusCsvCannotOpen && toPdb && !files.workbookIn &&
            HasWorkbookExtension(files.input)) {
            // A workbook by its name that could not be opened to tell what it holds.
            return files.inName + ": workbook input file: can not open" +
                   (report.failureReason.empty() ? "" : " (" + report.failureReason + ")");
        }
        if (status == kStatusCsvCannotCreate && m_command == Command::kToXlsx) {
            // The status's own words name a CSV file.
            return files.outName + ": workbook output file: can not open" +
                   (report.failureReason.empty() ? "" : " (" + report.failureReason + ")");
        }
        if (status != kStatusOk) {
            return ConversionFailure(status, report, files.inName, files.outName);
        }
        if (files.result != files.target) {
            return Transcode(files, files.target, files.result, TextDirection::kWindows1252ToUtf8);
        }
        return std::nullopt;
    }

    void Summarize(const Summary& summary, uint64_t bytes) {
        const std::string& inName = summary.inName;
        const std::string& outName = summary.outName;
        const ConversionReport& report = summary.report;
        if (summary.workbookIn && !m_options.quiet) {
            WriteWorkbookMessages(m_err, inName, m_keepFrom ? *m_options.keepFrom : kWrittenSheet,
                                  report);
            // The name the files give, as the database would hold it.
            std::string ofFiles;
            const bool converted = FileNameToWindows1252(summary.nameOfFiles, ofFiles).empty();
            if (!converted || report.databaseName != ofFiles.substr(0, kMaxNameLength)) {
                m_err << inName << ": note: the database is named \""
                      << VisibleWindows1252(report.databaseName)
                      << "\", the name that the workbook holds, not \"" << summary.nameOfFiles
                      << "\" after " << outName << "\n";
            }
        } else if (m_command == Command::kToPdb && !m_options.quiet) {
            WriteCsvWarnings(m_err, inName, report,
                             CsvWarningContext{m_keepFrom != nullptr, summary.wrongSeparator});
            // With the wrong separator the cells stand elsewhere than in the old sheet for
            // that reason alone; the note of WriteCsvWarnings says so. Texts given back are
            // always told.
            if (m_keepFrom && (!summary.wrongSeparator || report.respelledRestored)) {
                WriteKeepFromMessages(m_err, inName, *m_options.keepFrom, report);
            }
        }
        if (m_command == Command::kToPdb && m_keepFrom && !m_options.quiet &&
            summary.databaseName != m_keepFromName) {
            KeptNameNote(summary);
        }
        if (m_command == Command::kToCsv && !m_options.quiet) {
            WriteDatabaseWarnings(m_err, inName, report);
        } else if (m_command == Command::kToXlsx && !m_options.quiet) {
            WriteDatabaseWarnings(m_err, inName, report, "the workbook");
        }
        if (m_options.verbose) {
            m_err << inName << " -> " << outName << ": " << Plural(report.cells, "cell", "cells")
                  << ", " << Plural(static_cast<uint64_t>(report.rows), "row", "rows") << ", "
                  << Plural(static_cast<uint64_t>(report.columns), "column", "columns") << ", "
                  << Plural(bytes, "byte", "bytes") << "\n";
        }
    }

    // The database is named after the output, as always, and --keep-from's database has
    // another name: the handheld knows a sheet by its database name, so a HotSync would install
    // this one beside the old sheet rather than over it.
    void KeptNameNote(const Summary& summary) {
        const std::string oldName = VisibleWindows1252(m_keepFromName);
        const bool toFile = summary.output != kStdio;
        m_err << summary.outName << ": note: the database is named \""
              << VisibleWindows1252(summary.databaseName) << "\" after "
              << (toFile ? summary.outName : summary.inName) << ", and " << *m_options.keepFrom
              << " is named \"" << oldName
              << "\": the handheld will take it for another sheet than \"" << oldName << "\"";
        const bool nameable = !m_keepFromName.empty() && m_keepFromName != "." &&
                              m_keepFromName != ".." &&
                              m_keepFromName.find_first_of("/\\") == std::string::npos;
        if (nameable && toFile) {
            const std::filesystem::path folder = FsPath(summary.output).parent_path();
            const std::string renamed = NarrowPath(folder / FsPath(oldName + ".pdb"));
            m_err << "; to keep the old name, name the output " << renamed;
        } else if (nameable) {
            m_err << "; to keep the old name, convert into a file named " << oldName << ".pdb";
        } else {
            m_err << "; no file name gives the old name";
        }
        m_err << "\n";
    }

    int Info(const std::string& file) {
        const std::string name = file == kStdio ? kStdinName : file;
        ScratchDir scratch;
        m_scratch = &scratch;
        m_scratchFiles.clear();
        try {
            std::string path = file;
            if (file == kStdio) {
                path = ScratchFile("input.pdb", "the scratch copy of " + name);
                CopyStreamToFile(m_in, name, path, InputKind::kWholeFile);
            }
            SheetDbInfo info;
            ConvStatus status = InspectSheetDb(path.c_str(), info);
            if (status == kStatusPdbCannotOpen || status == kStatusPdbOutOfMemory) {
                return InfoFailure(name, path, status);
            }
            if (status == kStatusNotTbRl && WorkbookFormBuilt() && IsWorkbookFile(path)) {
                return WorkbookInfo(name, path, info.fileSize);
            }
            const std::optional<std::string> lookalike =
                status == kStatusNotTbRl ? NotADatabaseHint(path) : std::nullopt;
            if (m_options.json) {
                WriteInfoJson(m_out, name, info, lookalike);
            } else {
                WriteInfoText(m_out, name, info, m_options.utf8, lookalike);
            }
            return FinishOutput(m_out, m_err, status == kStatusOk ? kExitSuccess : kExitFailure);
        } catch (const FileError& error) {
            FailFile(error);
            return kExitFailure;
        }
    }

    // info of a workbook: what it holds, as to-pdb reads it. A workbook is no database: the
    // exit status says so, as for any other file.
    int WorkbookInfo(const std::string& name, const std::string& path, uint64_t size) {
        tabrel::WorkbookInfo info;
        info.fileSize = size;
        info.hint = NotADatabaseHint(path).value_or("");
        ConversionReport report;
        info.status = DescribeWorkbook(path.c_str(), info.summary, report);
        info.reason = report.failureReason;
        if (m_options.json) {
            WriteWorkbookInfoJson(m_out, name, info);
        } else {
            WriteWorkbookInfoText(m_out, name, info, m_options.utf8);
        }
        return FinishOutput(m_out, m_err, kExitFailure);
    }

    // A file that info cannot read at all: the message with the system's reason, and with
    // --json an object that says so on standard output.
    int InfoFailure(const std::string& name, const std::string& path, ConvStatus status) {
        std::string reason;
        if (status == kStatusPdbCannotOpen) {
            InputFile probe;
            reason = probe.Open(path.c_str()) ? "" : probe.openFailure();
        }
        Fail(name, StatusMessage(status) + (reason.empty() ? "" : " (" + reason + ")"));
        if (m_options.json) {
            WriteInfoJsonError(m_out, name, status, reason);
        }
        return FinishOutput(m_out, m_err, kExitFailure);
    }

    const Options& m_options;
    Command m_command;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    // How the conversion in hand commits its outputs: at once, or handed over to the batch.
    CommitPolicy m_commit;
    Separators m_separators;
    // Some input of the run may be a CSV file, which the separators are for.
    bool m_mayReadCsv = true;
    // What --keep-from's database holds besides cells; shared by the conversions of a batch.
    std::shared_ptr<const SheetExtras> m_keepFrom;
    std::string m_keepFromName;  // the database name of --keep-from's database
    // The conversion in hand reads its CSV file as UTF-8 for the byte order mark it starts with.
    bool m_utf8ByMark = false;
    ScratchDir* m_scratch = nullptr;  // the scratch folder of the conversion in hand
    // Scratch file -> what it stands for in messages ("the scratch copy of standard input").
    std::map<std::string, std::string> m_scratchFiles;
};

// The message for a first operand that is no command. When --keep-from took the command for
// its file, the file was left out: say so.
std::string UnknownCommand(const Options& options, const std::string& name) {
    if (options.keepFrom && (*options.keepFrom == "to-pdb" || *options.keepFrom == "to-csv" ||
                             *options.keepFrom == "to-xlsx" || *options.keepFrom == "info")) {
        return "--keep-from takes the old database first (--keep-from OLD.pdb), and took '" +
               *options.keepFrom + "' for it";
    }
    static constexpr std::string_view kCommands[] = {"to-pdb", "to-csv", "to-xlsx", "info", "diff"};
    return "unknown command '" + name + "'" + DidYouMean(name, kCommands);
}

}  // namespace

int RunTabrelCsv(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                 std::ostream& err) {
    Options options;
    if (std::string problem = ParseOptions(args, options); !problem.empty()) {
        return UsageError(err, problem);
    }
    if (options.help) {
        out << kUsage << kAbout << OptionHelp() << kExitStatus;
        return FinishOutput(out, err, kExitSuccess);
    }
    if (options.version) {
        if (!options.operands.empty()) {
            return UsageError(err, "--version takes no command or file ('" +
                                       options.operands.front() + "' given)");
        }
        out << kProgram << " " << TABREL_VERSION << "\n";
        return FinishOutput(out, err, kExitSuccess);
    }
    if (options.operands.empty()) {
        return UsageError(err, "missing command");
    }
    const std::string& name = options.operands[0];
    if (name == "diff" || name == "show") {
        if (std::string problem = CheckDiffUsage(options); !problem.empty()) {
            return UsageError(err, problem);
        }
        return name == "diff" ? RunDiff(options, out, err) : RunShow(options, out, err);
    }
    Command command;
    if (name == "to-pdb") {
        command = Command::kToPdb;
    } else if (name == "to-csv") {
        command = Command::kToCsv;
    } else if (name == "to-xlsx") {
        command = Command::kToXlsx;
    } else if (name == "info") {
        command = Command::kInfo;
    } else {
        return UsageError(err, UnknownCommand(options, name));
    }
    if (std::string problem = CheckUsage(options, command); !problem.empty()) {
        return UsageError(err, problem);
    }
    try {
        return Tool(options, command, in, out, err).Run();
    } catch (const std::exception& error) {
        err << kProgram << ": " << error.what() << "\n";
        return kExitFailure;
    }
}

int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    return RunTabrelCsv(args, std::cin, out, err);
}

}  // namespace tabrel
