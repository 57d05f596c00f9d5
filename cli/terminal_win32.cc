/*
 * Compares the stream by address, then asks _isatty about stdout's descriptor.
 */
#include <io.h>

#include <cstdio>
#include <iostream>

#include "cli/terminal.h"

namespace tabrel {

bool IsTerminalOutput(const std::ostream& out) {
    return &out == &std::cout && _isatty(_fileno(stdout)) != 0;
}

}  // namespace tabrel
