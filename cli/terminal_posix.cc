/*
 * Compares the stream by address, then asks isatty about standard output.
 */
#include <unistd.h>

#include <iostream>

#include "cli/terminal.h"

namespace tabrel {

bool IsTerminalOutput(const std::ostream& out) {
    return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace tabrel
