// Whether a stream of the tool is the process's standard output on a terminal, where the bytes
// of a database or a workbook would show as junk (and could drive the terminal). CMake builds
// terminal_posix.cc or terminal_win32.cc.
#pragma once

#include <ostream>

namespace tabrel {

// True when out is std::cout and the process's standard output is a terminal (a console).
bool IsTerminalOutput(const std::ostream& out);

}  // namespace tabrel
