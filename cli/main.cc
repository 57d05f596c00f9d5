// tabrel-csv's start: the process's handles and streams, then the tool (cli.cc). The entry
// point that gives it the command line is the platform's: entry_posix.cc or entry_win32.cc.
#include "cli/main.h"

#include <iostream>

#include "cli/binary_stdio.h"
#include "cli/cli.h"
#include "platform/removal.h"
#include "platform/standard_input.h"

namespace tabrel {

int StartTabrelCsv(std::span<const std::string_view> args) {
    // First the standard handles, so that no file opened later can take a closed one's place;
    // then the removal of temporary files and scratch folders when a signal ends the process.
    UseStandardInputBuffer();
    RemoveListedOnInterruption();
    UseBinaryStandardStreams();
    return RunTabrelCsv(args, std::cin, std::cout, std::cerr);
}

}  // namespace tabrel
