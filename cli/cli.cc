#include "cli/cli.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "platform/file.h"

#ifndef TABREL_VERSION
#define TABREL_VERSION "unknown"
#endif

namespace tabrel {
namespace {

constexpr std::string_view kProgram = "tabrel-csv";

constexpr std::string_view kUsage =
    "Usage: tabrel-csv [OPTIONS] to-pdb INPUT.csv OUTPUT.pdb\n"
    "       tabrel-csv [OPTIONS] to-csv INPUT.pdb OUTPUT.csv\n";

constexpr std::string_view kHelp =
    "Converts a CSV file into a Tabrel sheet database (to-pdb), or a sheet database into a\n"
    "CSV file (to-csv). The output replaces OUTPUT only when the conversion succeeds.\n"
    "\n"
    "Options:\n"
    "  --list-separator C   the CSV file's list separator\n"
    "  --decimal-symbol C   the CSV file's decimal symbol\n"
    "                       (both default to the regional settings, else \",\" and \".\")\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 conversion or file error, 2 bad usage.\n";

struct Options {
    std::optional<char> listSeparator;
    std::optional<char> decimalSymbol;
    bool help = false;
    bool version = false;
    std::vector<std::string> operands;
};

// Reads the command line into options. Returns an error text, empty on success.
std::string ParseOptions(std::span<const std::string_view> args, Options& options) {
    bool onlyOperands = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            options.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        std::string_view name = arg.substr(0, arg.find('='));
        std::optional<char>* target = nullptr;
        if (name == "--list-separator") {
            target = &options.listSeparator;
        } else if (name == "--decimal-symbol") {
            target = &options.decimalSymbol;
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
        std::string_view value;
        if (name.size() < arg.size()) {
            value = arg.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return "option '" + std::string(name) + "' needs a character";
        }
        if (value.size() != 1 || value[0] == '"' || value[0] == '\r' || value[0] == '\n') {
            return "option '" + std::string(name) +
                   "' takes one character other than a quotation mark or a line end";
        }
        *target = value[0];
    }
    return {};
}

// The separators to use: the options', the rest from the regional settings.
Separators ResolveSeparators(const Options& options) {
    Separators separators;
    if (!options.listSeparator || !options.decimalSymbol) {
        LoadLocaleSeparators();
        separators = CurrentSeparators();
    }
    separators.list = options.listSeparator.value_or(separators.list);
    separators.decimal = options.decimalSymbol.value_or(separators.decimal);
    return separators;
}

int UsageError(std::ostream& err, const std::string& problem) {
    err << kProgram << ": " << problem << "\n"
        << kUsage << "Try 'tabrel-csv --help' for more information.\n";
    return kExitUsage;
}

}  // namespace

int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    Options options;
    if (std::string problem = ParseOptions(args, options); !problem.empty()) {
        return UsageError(err, problem);
    }
    if (options.help) {
        out << kUsage << kHelp;
        return kExitSuccess;
    }
    if (options.version) {
        out << kProgram << " " << TABREL_VERSION << "\n";
        return kExitSuccess;
    }
    if (options.operands.empty()) {
        return UsageError(err, "missing command");
    }
    const std::string& command = options.operands[0];
    if (command != "to-pdb" && command != "to-csv") {
        return UsageError(err, "unknown command '" + command + "'");
    }
    if (options.operands.size() != 3) {
        return UsageError(err, command + " needs an input and an output file");
    }
    if (options.listSeparator && options.decimalSymbol &&
        *options.listSeparator == *options.decimalSymbol) {
        return UsageError(err, "the list separator and the decimal symbol must differ");
    }
    const std::string& input = options.operands[1];
    const std::string& output = options.operands[2];
    try {
        Separators separators = ResolveSeparators(options);
        ConvStatus status = command == "to-pdb"
                                ? ConvertCsvToPdb(input.c_str(), output.c_str(), separators)
                                : ConvertPdbToCsv(input.c_str(), output.c_str(), separators);
        if (status != kStatusOk) {
            err << input << ": " << StatusMessage(status) << "\n";
            return kExitFailure;
        }
    } catch (const FileError& error) {
        err << error.what() << "\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        err << kProgram << ": " << error.what() << "\n";
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace tabrel
