/*
 * Reads the command line into an Options and prints the option part of the help, both from the
 * single table kOptions. ParseOptions walks the arguments once, looks each option up with Find,
 * and calls the setter in its table row; a setter checks the value, stores it and returns an empty
 * string, or returns the rest of an error sentence. Bundled short options go through
 * ParseShortGroup, which shares the argument index with its caller. Nothing here tests an option
 * against the command: the rows carry that information, and OptionTable hands them out.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "cli/separator_choice.h"
#include "platform/text.h"

namespace tabrel {
namespace {

// ParseOptions takes this as an operand, not an option, because it is shorter than two characters.
constexpr std::string_view kStdio = "-";

// The setters of the table: a flag sets its member, the options with a value check it.
template <bool Options::*Member>
std::string SetFlag(Options& options, std::string_view) {
    options.*Member = true;
    return {};
}

// Member is left as it was when the value is refused. That the two separators must differ can't be
// checked here, since each setter sees only its own value.
template <std::optional<char> Options::*Member>
std::string SetSeparator(Options& options, std::string_view value) {
    char separator = '\0';
    if (std::string problem = ParseSeparatorOption(value, separator); !problem.empty()) {
        return problem;
    }
    options.*Member = separator;
    return {};
}

// The problem text has no subject because ParseOptions puts the option before it: "--output-dir="
// ends as "option '--output-dir' needs a folder".
std::string SetOutputDir(Options& options, std::string_view value) {
    if (value.empty()) {
        return "needs a folder";
    }
    options.outputDir = std::string(value);
    return {};
}

// Standard input is refused as well as an empty name, so "--keep-from -" is an error although "-"
// may stand as an operand.
std::string SetKeepFrom(Options& options, std::string_view value) {
    if (value.empty() || value == kStdio) {
        return "needs a database file";
    }
    options.keepFrom = std::string(value);
    return {};
}

// A positive whole number; one too large for unsigned is held at its largest, as any number
// beyond the most conversions at once runs as that many.
std::string SetJobs(Options& options, std::string_view value) {
    unsigned jobs = 0;
    const char* end = value.data() + value.size();
    auto [stop, error] = std::from_chars(value.data(), end, jobs);
    // The digits are tested apart from the parse because from_chars also reports out of range for
    // a long number with junk after it, such as "99999999999x", which must be refused and not held
    // at the largest.
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    // This case comes first because from_chars leaves jobs at 0 on overflow, which the next test
    // would refuse. "99999999999" becomes the largest unsigned, while "0", "4x", "-1" and an empty
    // value are errors.
    if (digits && error == std::errc::result_out_of_range) {
        jobs = std::numeric_limits<unsigned>::max();
    } else if (!digits || error != std::errc() || stop != end || jobs == 0) {
        return "takes a positive whole number";
    }
    options.jobs = jobs;
    return {};
}

// The words are matched exactly, so "Always" is refused.
std::string SetColour(Options& options, std::string_view value) {
    if (value == "auto") {
        options.colour = Options::Colour::kAuto;
    } else if (value == "always") {
        options.colour = Options::Colour::kAlways;
    } else if (value == "never") {
        options.colour = Options::Colour::kNever;
    } else {
        return "takes auto, always or never";
    }
    return {};
}

// A flag counts as given once it is true, an optional member once it holds a value, whatever that
// value is.
template <auto Member>
bool Given(const Options& options) {
    return static_cast<bool>(options.*Member);
}

// The commands that take the CSV form's separators and --utf8 (info prints texts with --utf8,
// and leaves the separators alone).
constexpr CommandSet kCsvTextCommands = kEveryCommand & ~CommandBit(Command::kToXlsx);
constexpr CommandSet kToPdbOnly = CommandBit(Command::kToPdb);
constexpr std::string_view kNoSeparatorsInWorkbook =
    "means nothing for a workbook, which holds the database's texts as they are, with no "
    "separators";

// The order of the rows is the order of --help, and of two equally near names DidYouMean suggests
// the earlier. An empty valueName makes an option a flag, which refuses "=value"; a new valueName
// also needs its words in ValueWanted. A line break in help starts a new line that OptionHelp
// indents, so the texts carry no indentation of their own.
constexpr std::array kOptions = {
    OptionSpec{.longName = "--list-separator",
               .valueName = "C",
               .help = "the CSV file's list separator; \"tab\" or \"\\t\" for a tab",
               .take = SetSeparator<&Options::listSeparator>,
               .given = Given<&Options::listSeparator>,
               .commands = kCsvTextCommands,
               .workbook = kNoSeparatorsInWorkbook},
    OptionSpec{.longName = "--decimal-symbol",
               .valueName = "C",
               .help = "the CSV file's decimal symbol, in the same forms\n"
                       "(both default to the regional settings, else \",\" and \".\";\n"
                       "they must differ)",
               .take = SetSeparator<&Options::decimalSymbol>,
               .given = Given<&Options::decimalSymbol>,
               .commands = kCsvTextCommands,
               .workbook = kNoSeparatorsInWorkbook},
    OptionSpec{.longName = "--output-dir",
               .valueName = "DIR",
               .help = "convert every INPUT into DIR, named after it with the other\nextension",
               .take = SetOutputDir,
               .given = Given<&Options::outputDir>,
               .commands = kConversions,
               .misplaced = "is for to-pdb, to-csv and to-xlsx"},
    OptionSpec{.longName = "--replace",
               .help = "replace OUTPUT even where it looks like a second input: a file in\n"
                       "a form that the command reads, or with the input's extension",
               .take = SetFlag<&Options::replace>,
               .given = Given<&Options::replace>,
               .commands = kConversions,
               .batching = Batching::kOneToOne,
               .misplaced = "is for a conversion of INPUT to OUTPUT"},
    OptionSpec{.longName = "--jobs",
               .shortName = "-j",
               .valueName = "N",
               .help = "with --output-dir: convert up to N inputs at once (default: one\n"
                       "per processor); the outputs, messages and exit status are those\n"
                       "of -j 1",
               .take = SetJobs,
               .given = Given<&Options::jobs>,
               .commands = kConversions,
               .batching = Batching::kBatch,
               .misplaced = "is for --output-dir"},
    OptionSpec{.longName = "--utf8",
               .help = "the CSV side is UTF-8; the database holds Windows-1252 (to-pdb\n"
                       "takes a CSV file that starts with a UTF-8 byte order mark as UTF-8\n"
                       "without it)",
               .take = SetFlag<&Options::utf8>,
               .given = Given<&Options::utf8>,
               .commands = kCsvTextCommands,
               .workbook = "means nothing for a workbook, which holds its texts in Unicode"},
    OptionSpec{.longName = "--keep-from",
               .valueName = "OLD.pdb",
               .help = "to-pdb: take the attributes, the sheet's numbers and records 1\n"
                       "and 2 from OLD.pdb, the cells from the CSV file",
               .take = SetKeepFrom,
               .given = Given<&Options::keepFrom>,
               .commands = kToPdbOnly,
               .batching = Batching::kOneInput,
               .misplaced = "is for to-pdb"},
    OptionSpec{.longName = "--keep-spelling",
               .help = "with --keep-from, or for a workbook: cells whose text is the old\n"
                       "text's number, date, percentage or amount in another spelling get\n"
                       "the old text back",
               .take = SetFlag<&Options::keepSpelling>,
               .given = Given<&Options::keepSpelling>,
               .commands = kToPdbOnly,
               .misplaced = "is for --keep-from"},
    OptionSpec{.longName = "--cells-only",
               .help = "to-csv: write the cell lines alone, as a plain table",
               .take = SetFlag<&Options::cellsOnly>,
               .given = Given<&Options::cellsOnly>,
               .commands = CommandBit(Command::kToCsv),
               .misplaced = "is for to-csv",
               .workbook = "a workbook holds the whole sheet, its cells on the first worksheet"},
    OptionSpec{.longName = "--json",
               .help = "info, diff: print JSON",
               .take = SetFlag<&Options::json>,
               .given = Given<&Options::json>,
               .commands = CommandBit(Command::kInfo),
               .misplaced = "is for info"},
    OptionSpec{.longName = "--color",
               .valueName = "WHEN",
               .help = "diff: colour the findings: auto (on a terminal, unless NO_COLOR\n"
                       "is set; the default), always or never",
               .take = SetColour,
               .given = Given<&Options::colour>,
               .commands = kNoCommand,
               .misplaced = "is for diff"},
    OptionSpec{.longName = "--quiet",
               .shortName = "-q",
               .help = "print no warnings and no notes, only errors (not with -v); diff:\n"
                       "print nothing, only set the exit status",
               .take = SetFlag<&Options::quiet>,
               .given = Given<&Options::quiet>},
    OptionSpec{.longName = "--verbose",
               .shortName = "-v",
               .help = "print a summary line per file on standard error (not\nwith -q)",
               .take = SetFlag<&Options::verbose>,
               .given = Given<&Options::verbose>},
    OptionSpec{.longName = "--help",
               .shortName = "-h",
               .help = "show this help and exit",
               .take = SetFlag<&Options::help>,
               .given = Given<&Options::help>},
    OptionSpec{.longName = "--version",
               .help = "show the version and exit",
               .take = SetFlag<&Options::version>,
               .given = Given<&Options::version>},
};

// Where the help texts of --help begin, after the names.
constexpr size_t kNamesWidth = 23;

// Names must match in full; abbreviations are not accepted. The result points into kOptions and
// stays valid, and is null for an unknown name. An option without a short name is skipped in the
// second comparison, so that an empty name can't match it.
const OptionSpec* Find(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.longName || (!option.shortName.empty() && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// The edit distance of a and b: the fewest characters added, left out or changed that turn
// one into the other, counted a row at a time.
size_t EditDistance(std::string_view a, std::string_view b) {
    // After round i, row[j] is the distance between the first i characters of a and the first j of
    // b. It starts as the row for an empty a, where j characters have to be added.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's entry at j - 1, which the single row has already overwritten by
        // the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The cheapest of leaving out a character of a, adding one of b, or going on from the
            // diagonal, which is free where the characters agree. For "jbs" and "jobs" the rows
            // end in 4, 3, 2 and 1, so the distance is 1.
            row[j] = std::min(std::min(above, row[j - 1]) + 1,
                              diagonal + (a[i - 1] == b[j - 1] ? 0 : 1));
            diagonal = above;
        }
    }
    return row[b.size()];
}

// What the user gets for a missing value: "a character or tab", "a folder", ...
std::string_view ValueWanted(const OptionSpec& option) {
    if (option.valueName == "C") {
        return "a character or tab";
    }
    if (option.valueName == "DIR") {
        return "a folder";
    }
    if (option.valueName == "N") {
        return "a number";
    }
    if (option.valueName == "WHEN") {
        return "auto, always or never";
    }
    // What remains is "OLD.pdb", the value of --keep-from.
    return "a database file";
}

// Long names only, so a suggestion is never a short option.
std::vector<std::string_view> OptionNames() {
    std::vector<std::string_view> names;
    for (const OptionSpec& option : kOptions) {
        names.push_back(option.longName);
    }
    return names;
}

// Short options given together, args[i] ("-qv", "-vj4"): each a flag but perhaps the last,
// whose value follows it directly ("-j4") or is the next argument ("-vj 4"). Returns an error
// text, empty on success; i moves past a value taken from the next argument.
std::string ParseShortGroup(std::span<const std::string_view> args, size_t& i, Options& options) {
    const std::string_view group = args[i];
    for (size_t at = 1; at < group.size(); ++at) {
        const std::string name = {'-', group[at]};
        const OptionSpec* option = Find(name);
        if (option == nullptr) {
            // The whole group is compared, not the one letter, to catch a long option typed with a
            // single dash: "-verbose" takes "v" as a flag, fails at "e" and suggests "--verbose".
            // Flags set before the failure stay set.
            return "unknown option '" + std::string(group) + "'" +
                   DidYouMean(group.substr(0, group.find('=')), OptionNames());
        }
        std::string_view value;
        if (!option->valueName.empty()) {
            value = group.substr(at + 1);
            if (value.empty()) {
                if (i + 1 == args.size()) {
                    return "option '" + name + "' needs " + std::string(ValueWanted(*option));
                }
                // Moves the caller's index too, so that ParseOptions doesn't read the value again
                // as an operand.
                value = args[++i];
            }
            // The rest of the group was the value, so the loop must not read it as more options.
            at = group.size();
        }
        if (std::string problem = option->take(options, value); !problem.empty()) {
            return "option '" + name + "' " + problem;
        }
    }
    return {};
}

}  // namespace

std::string DidYouMean(std::string_view given, std::span<const std::string_view> names) {
    // Compared without case, "-" and "_", then by the fewest edits (a character added, left out
    // or changed), at most two and fewer than half the name.
    auto plain = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c != '-' && c != '_') {
                out += LowerAscii(c);
            }
        }
        return out;
    };
    const std::string wanted = plain(given);
    std::string_view best;
    // One more than the largest distance allowed. Only a smaller distance replaces the best, so
    // the first of equals stays.
    size_t bestDistance = 3;
    for (std::string_view name : names) {
        const std::string candidate = plain(name);
        const size_t distance = wanted == candidate ? 0 : EditDistance(wanted, candidate);
        // The second test keeps short names from matching nearly anything: "--qiet" is 1 from
        // "quiet" and 2 < 5, so it is suggested, but "--jo" is 2 from "jobs" and 4 < 4 fails.
        if (distance < bestDistance && 2 * distance < candidate.size()) {
            best = name;
            bestDistance = distance;
        }
    }
    return best.empty() ? std::string() : " (did you mean '" + std::string(best) + "'?)";
}

// The span views a constant table, so it stays valid for the whole run.
std::span<const OptionSpec> OptionTable() {
    return kOptions;
}

// Returns the first problem as an error text, empty on success; what was set before it stays in
// options. Options and operands may be mixed, and when an option with a value is repeated the last
// one wins.
std::string ParseOptions(std::span<const std::string_view> args, Options& options) {
    bool onlyOperands = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // The size test also keeps the reads of arg[0] and arg[1] within the text. After "--" even
        // "-q" is an operand.
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            options.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // Only the first "=" splits, so "--list-separator==" gives the value "=". Without one,
        // name is the whole argument, which is what the comparisons of name with arg below rely
        // on.
        std::string_view name = arg.substr(0, arg.find('='));
        const OptionSpec* option = Find(name);
        // The lookup goes first, so "-j 4" and "-j=4" are handled below like long options; only
        // what it doesn't know, such as "-j4" or "-qv", is read as a group.
        if (option == nullptr && arg[1] != '-') {
            if (std::string problem = ParseShortGroup(args, i, options); !problem.empty()) {
                return problem;
            }
            continue;
        }
        if (option == nullptr) {
            return "unknown option '" + std::string(arg) + "'" + DidYouMean(name, OptionNames());
        }
        const std::string quoted = "option '" + std::string(name) + "'";
        std::string_view value;
        if (option->valueName.empty()) {
            if (name != arg) {
                return quoted + " takes no value";
            }
        } else if (name != arg) {
            // May be empty, as in "--jobs="; the setter judges it, and the next argument is not
            // taken instead.
            value = arg.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            // Taken whatever it looks like: in "--jobs -q" the value is "-q", which SetJobs
            // refuses.
            value = args[++i];
        } else {
            return quoted + " needs " + std::string(ValueWanted(*option));
        }
        if (std::string problem = option->take(options, value); !problem.empty()) {
            return quoted + " " + problem;
        }
    }
    return {};
}

std::string OptionHelp() {
    std::string help = "Options:\n";
    for (const OptionSpec& option : kOptions) {
        std::string names;
        if (!option.shortName.empty()) {
            names += std::string(option.shortName) + ", ";
        }
        names += std::string(option.longName);
        if (!option.valueName.empty()) {
            names += " " + std::string(option.valueName);
        }
        std::string_view text = option.help;
        std::string line = "  " + names;
        // The first round runs even for an empty text, so that the option's names are printed
        // anyway.
        for (bool first = true; first || !text.empty(); first = false) {
            size_t end = text.find('\n');
            std::string_view piece = text.substr(0, end);
            // Pads to the help column but leaves at least one space after longer names: "  -j,
            // --jobs N" grows from 14 to 23 characters, and names of 25 would grow to 26. Later
            // pieces start from an empty line and get 23 spaces.
            line.resize(std::max(line.size() + 1, kNamesWidth), ' ');
            help += line + std::string(piece) + "\n";
            line.clear();
            // The last piece needs its own case, since npos + 1 wraps to 0 and would print the
            // same text forever.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    return help;
}

}  // namespace tabrel
