#include "cli/cli.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/conversion_messages.h"
#include "cli/diff_command.h"
#include "cli/info_command.h"
#include "cli/input_checks.h"
#include "cli/item_conversion.h"
#include "cli/options.h"
#include "cli/separator_choice.h"
#include "cli/terminal.h"
#include "cli/text_encoding.h"
#include "cli/two_names.h"
#include "engine/sheet_db_info.h"
#include "engine/sheet_extras.h"
#include "platform/file.h"
#include "platform/path_text.h"

#ifndef TABREL_VERSION
#define TABREL_VERSION "unknown"
#endif

namespace tabrel {
namespace {

constexpr std::string_view kStdio = "-";
constexpr const char* kStdoutName = "standard output";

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

// What is wrong with option, given to command, as its row of the option table says: the words
// after its name in the usage error, empty when it fits.
std::string Misuse(const OptionSpec& option, Command command, bool batch, size_t inputs) {
    const std::string misplaced(option.misplaced);
    const std::string workbook(option.workbook);
    if (!Takes(option.commands, command)) {
        if (command != Command::kToXlsx || workbook.empty()) {
            return misplaced;
        }
        // A workbook has no use for it.
        return CsvTextOption(option) ? workbook + " (to-xlsx writes no CSV file)"
                                     : misplaced + ": " + workbook;
    }
    switch (option.batching) {
        case Batching::kEither:
            break;
        case Batching::kOneToOne:
            return batch ? misplaced : "";
        case Batching::kBatch:
            return batch ? "" : misplaced;
        case Batching::kOneInput:
            return batch && inputs != 1 ? "is for one input" : "";
    }
    return {};
}

// Checks the operands and the options against the command. Returns an error text, empty when
// they fit. Of several options that do not fit, the first in the table is named.
std::string CheckUsage(const Options& options, Command command) {
    const std::string& name = options.operands[0];
    size_t files = options.operands.size() - 1;
    if (command == Command::kInfo) {
        if (files != 1) {
            return "info needs one database file";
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
    for (const OptionSpec& option : OptionTable()) {
        if (!option.given(options)) {
            continue;
        }
        if (std::string misuse = Misuse(option, command, options.outputDir.has_value(), files);
            !misuse.empty()) {
            return std::string(option.longName) + " " + misuse;
        }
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

// A run of a conversion command: the checks that come before any input is read or output
// written, what the run settles for all its inputs (the separators, --keep-from's database),
// and its one conversion or its batch.
class ConversionRun {
public:
    ConversionRun(const Options& options, Command command, std::istream& in, std::ostream& out,
                  std::ostream& err, const FindingsObserver& observer)
        : m_options(options),
          m_settings{.options = options,
                     .command = command,
                     .in = in,
                     .out = out,
                     .observer = observer ? &observer : nullptr},
          m_err(err) {}

    int Run() {
        const CommandForms& forms = FormsOf(m_settings.command);
        if (m_options.utf8) {
            // Loaded before any file is open, the text conversions need none later, whatever
            // else is open then, and the same on any number of threads (KeepTextConversions).
            KeepTextConversions();
        }
        if (!m_options.outputDir && m_options.operands[2] == kStdio && !forms.binary.empty() &&
            IsTerminalOutput(m_settings.out)) {
            return UsageError(m_err, "standard output is a terminal, which would show " +
                                         std::string(forms.binary) +
                                         " as binary junk: redirect it to a file (> OUTPUT" +
                                         std::string(forms.extension) +
                                         ") or name the output file");
        }
        if (!m_options.outputDir && !m_options.replace) {
            const std::string& output = m_options.operands[2];
            if (auto reason = output == kStdio ? std::nullopt
                                               : SecondInputReason(m_options.operands[1], output,
                                                                   forms.writes)) {
                return UsageError(m_err, *reason +
                                             ": two inputs need --output-dir DIR (to write "
                                             "the output there all the same, give --replace)");
            }
        }
        m_settings.mayReadCsv = MayReadCsv();
        if (m_options.keepSpelling && !m_options.keepFrom && m_settings.mayReadCsv) {
            // A workbook holds its earlier texts on its second worksheet; a CSV file none.
            return UsageError(m_err,
                              "--keep-spelling is for --keep-from, or for workbooks, which hold "
                              "their earlier texts");
        }
        if (m_settings.mayReadCsv) {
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
            m_settings.separators = choice.separators();
        }
        if (m_options.keepFrom) {
            ConversionReport report;
            auto extras = std::make_shared<SheetExtras>();
            ConvStatus status = ReadSheetExtras(m_options.keepFrom->c_str(), *extras, &report);
            if (status != kStatusOk) {
                m_err << ConversionFailure(status, report, *m_options.keepFrom, "") << "\n";
                return kExitFailure;
            }
            m_settings.keepFrom = std::move(extras);
            SheetDbInfo kept;
            InspectSheetDb(m_options.keepFrom->c_str(), kept);
            m_settings.keepFromName = kept.name;
        }
        const std::vector<std::string>& operands = m_options.operands;
        if (!m_options.outputDir) {
            return ConvertItem(m_settings, operands[1], operands[2], m_err) ? kExitSuccess
                                                                            : kExitFailure;
        }
        const std::string& folder = *m_options.outputDir;
        if (auto problem = MakeOutputFolder(folder)) {
            m_err << folder << ": " << *problem << "\n";
            return kExitFailure;
        }
        return ConvertBatch(m_settings, folder, std::span(operands).subspan(1), m_err)
                   ? kExitSuccess
                   : kExitFailure;
    }

private:
    // Whether the run may read or write a CSV file, and so needs the separators: to-csv, and
    // to-pdb unless every input is a file that starts as a workbook.
    bool MayReadCsv() const {
        if (m_settings.command != Command::kToPdb) {
            return m_settings.command == Command::kToCsv;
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

    const Options& m_options;
    RunSettings m_settings;
    std::ostream& m_err;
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
                 std::ostream& err, const FindingsObserver& observer) {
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
        if (command == Command::kInfo) {
            return FinishOutput(out, err, RunInfo(options, in, out, err));
        }
        return ConversionRun(options, command, in, out, err, observer).Run();
    } catch (const std::exception& error) {
        err << kProgram << ": " << error.what() << "\n";
        return kExitFailure;
    }
}

int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    return RunTabrelCsv(args, std::cin, out, err);
}

}  // namespace tabrel
