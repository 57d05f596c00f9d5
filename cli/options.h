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

// One option: its names, the name of its value (empty for a flag), its help, and what it does
// to the options. take returns an error text, empty when the value fits.
struct OptionSpec {
    std::string_view longName;   // "--quiet"
    std::string_view shortName;  // "-q", or empty
    std::string_view valueName;  // "C", "DIR", "N", or empty for a flag
    std::string_view help;       // its lines in --help, "\n" between them
    std::string (*take)(Options& options, std::string_view value);
};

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
