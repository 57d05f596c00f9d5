// tabrel-csv: the command-line converter. A thin layer over the engine: it reads the options,
// runs the conversions or the inspection, and reports their outcome.
//
//   tabrel-csv [OPTIONS] to-pdb INPUT.csv OUTPUT.pdb
//   tabrel-csv [OPTIONS] to-csv INPUT.pdb OUTPUT.csv
//   tabrel-csv [OPTIONS] to-pdb|to-csv INPUT... --output-dir DIR
//   tabrel-csv [OPTIONS] info FILE.pdb
//
// "-" as a file stands for standard input or output. Exit status: 0 success; 1 a conversion
// failure ("INPUT: message", the dialog's own text), a file error ("path: reason") or, for
// info, a database that breaks a rule; 2 bad usage. docs/tabrel-csv.1 is the full reference.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/findings.h"

namespace tabrel {

inline constexpr std::string_view kProgram = "tabrel-csv";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The findings of one conversion of a run, for an embedding that words them itself (the page):
// the input and output as the command line named them ("-" for standard input or output),
// which conversion it was and what it found (engine/findings.h). The tool's own messages are
// its wording of the same findings.
struct ItemFindings {
    std::string input;
    std::string output;
    FindingContext context;
    std::vector<Finding> findings;
};

// Receives the findings of each conversion of a run: of each that converted, once its output
// is in place, in the order of the inputs and on the calling thread, also with --quiet; and of
// a conversion that failed with a status of the engine (its one failure finding), outside
// --output-dir. The observer takes the findings over. Failures that the tool finds itself (usage,
// files it cannot resolve, a character that does not convert) are its messages alone. A run
// given an observer leaves the words of what the observer receives to it, and those of the
// checks of a CSV file that the observer can make again (its character set, its list
// separator: cli/input_checks.h): the tool's messages hold the rest.
using FindingsObserver = std::function<void(ItemFindings&&)>;

// Runs the tool with args, the command line without the program's name; in is what "-" reads.
// observer, when given, receives the findings of each conversion.
int RunTabrelCsv(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                 std::ostream& err, const FindingsObserver& observer = {});
// The same with the process's standard input.
int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace tabrel
