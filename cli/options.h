// The command line of tabrel-csv: one table of options drives the parsing, the help text and
// the test that keeps both in step with the manual page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabrel {

struct Options {
    std::optional<char> listSeparator;
    std::optional<char> decimalSymbol;
    std::optional<std::string> outputDir;
    std::optional<std::string> keepFrom;
    std::optional<unsigned> jobs;  // how many conversions of --output-dir run at once
    bool keepSpelling = false;
    bool replace = false;  // OUTPUT is meant even where it looks like a second input
    bool cellsOnly = false;
    bool utf8 = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    // diff: colour the findings (--color=WHEN): always, never, or on a terminal (auto: the
    // default, unless NO_COLOR is set).
    enum class Colour { kAuto, kAlways, kNever };
    std::optional<Colour> colour;
    std::vector<std::string> operands;
};

// The commands that convert or inspect files one at a time (diff and show check their own
// options: CheckDiffUsage).
enum class Command { kToPdb, kToCsv, kToXlsx, kInfo };

// A set of commands, as a column of the option table holds it.
using CommandSet = unsigned;
constexpr CommandSet CommandBit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
inline constexpr CommandSet kNoCommand = 0;
inline constexpr CommandSet kConversions =
    CommandBit(Command::kToPdb) | CommandBit(Command::kToCsv) | CommandBit(Command::kToXlsx);
inline constexpr CommandSet kEveryCommand = kConversions | CommandBit(Command::kInfo);
constexpr bool Takes(CommandSet commands, Command command) {
    return (commands & CommandBit(command)) != 0;
}

// How an option stands to --output-dir.
enum class Batching {
    kEither,
    kOneToOne,  // for a conversion of INPUT to OUTPUT, not with --output-dir
    kBatch,     // with --output-dir only
    kOneInput,  // with --output-dir, for one input only
};

// One option: its names, the name of its value (empty for a flag), its help, and what it does
// to the options. take returns an error text, empty when the value fits. The last columns say
// where the option applies, which CheckUsage reads: the commands, how it stands to
// --output-dir, the words of the usage error elsewhere ("is for to-pdb"), and, for an option
// that a workbook has no use for, why. An option of the CSV text (one for to-pdb with such a
// reason: CsvTextOption) is left out with a note for a workbook that to-pdb reads.
struct OptionSpec {
    std::string_view longName = {};   // "--quiet"
    std::string_view shortName = {};  // "-q", or empty
    std::string_view valueName = {};  // "C", "DIR", "N", or empty for a flag
    std::string_view help = {};       // its lines in --help, "\n" between them
    std::string (*take)(Options& options, std::string_view value) = nullptr;
    bool (*given)(const Options& options) = nullptr;
    CommandSet commands = kEveryCommand;
    Batching batching = Batching::kEither;
    std::string_view misplaced = {};  // "is for to-pdb"
    std::string_view workbook = {};   // "means nothing for a workbook, which holds its texts ..."
};

// Whether option is one of the CSV text, which a workbook leaves out.
constexpr bool CsvTextOption(const OptionSpec& option) {
    return !option.workbook.empty() && Takes(option.commands, Command::kToPdb);
}

// Every option, in the order --help lists them.
std::span<const OptionSpec> OptionTable();

// Reads the command line into options. Returns an error text, empty on success.
std::string ParseOptions(std::span<const std::string_view> args, Options& options);

// " (did you mean 'NAME'?)" for the one of names that given most likely misspells ("--utf-8",
// "--output_dir", "to-pdf", "topdb"); empty when none comes close.
std::string DidYouMean(std::string_view given, std::span<const std::string_view> names);

// The "Options:" part of --help, from the table.
std::string OptionHelp();

}  // namespace tabrel
