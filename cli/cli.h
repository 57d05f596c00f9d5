// tabrel-csv: the command-line converter. A thin layer over the engine: it reads the options,
// runs one conversion and reports its outcome.
//
//   tabrel-csv [--list-separator C] [--decimal-symbol C] to-pdb INPUT.csv OUTPUT.pdb
//   tabrel-csv [--list-separator C] [--decimal-symbol C] to-csv INPUT.pdb OUTPUT.csv
//
// Exit status: 0 success; 1 a conversion failure ("INPUT: message", the dialog's own text) or a
// file error ("path: reason"); 2 bad usage.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace tabrel {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the tool with args, the command line without the program's name.
int RunTabrelCsv(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace tabrel
