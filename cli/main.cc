// tabrel-csv's entry point; everything else is in cli.cc.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/binary_stdio.h"
#include "cli/cli.h"
#include "platform/removal.h"
#include "platform/standard_input.h"

int main(int argc, char** argv) {
    // First the standard handles, so that no file opened later can take a closed one's place;
    // then the removal of temporary files and scratch folders when a signal ends the process.
    tabrel::UseStandardInputBuffer();
    tabrel::RemoveListedOnInterruption();
    tabrel::UseBinaryStandardStreams();
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tabrel::RunTabrelCsv(args, std::cin, std::cout, std::cerr);
}
