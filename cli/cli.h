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

#include <istream>
#include <ostream>
#include <span>
#include <string_view>

namespace tabrel {

inline constexpr std::string_view kProgram = "tabrel-csv";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the tool with args, the command line without the program's name; in is what "-" reads.
int RunTabrelCsv(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                 std::ostream& err);
// The same with the process's standard input.
int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace tabrel
