// tabrel-csv diff OLD NEW: what changed between two sheets, each a sheet database, a CSV file
// or a workbook (.xlsx, .ods), told by content. A CSV file and a workbook are read as to-pdb
// reads them, into the database they would give, and the two sheets are compared by the
// engine (CompareSheets); this unit words what it finds, as lines of text or as one JSON
// object.
//
// Exit status, as diff(1) and cmp(1): kDiffSame, kDiffDifferent, kDiffTrouble (a file that
// cannot be read or converted, bad usage).
#pragma once

#include <ostream>
#include <string>

#include "cli/options.h"

namespace tabrel {

inline constexpr int kDiffSame = 0;
inline constexpr int kDiffDifferent = 1;
inline constexpr int kDiffTrouble = 2;

// What is wrong with the operands and options of diff or show; empty when they fit.
std::string CheckDiffUsage(const Options& options);

// tabrel-csv show FILE: the sheet of options.operands[1], read as diff reads a side, as text
// lines for a line diff (git's textconv): the name, the version, a line for each cell with its
// text and attribute, and the numbers, as far as its form holds them. Returns kDiffSame, or
// kDiffTrouble.
int RunShow(const Options& options, std::ostream& out, std::ostream& err);

// Compares the sheets of options.operands[1] and [2]; returns the exit status. Standard output
// receives the findings (nothing with --quiet), standard error the messages of the files.
int RunDiff(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tabrel
