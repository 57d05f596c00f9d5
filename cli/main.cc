// tabrel-csv's entry point; everything else is in cli.cc.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/binary_stdio.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    tabrel::UseBinaryStandardStreams();
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tabrel::RunTabrelCsv(args, std::cin, std::cout, std::cerr);
}
