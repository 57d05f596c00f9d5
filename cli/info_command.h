// The info command: what a sheet database holds, or a workbook as to-pdb would read it, as text
// lines or JSON on standard output (info_format.h).
#pragma once

#include <istream>
#include <ostream>

#include "cli/options.h"

namespace tabrel {

// Runs info on options.operands[1] ("-": standard input, through a scratch copy). Returns the
// exit status; what went to out is left to the caller to flush.
int RunInfo(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tabrel
