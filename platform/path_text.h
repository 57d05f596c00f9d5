// The text of paths and of the system's messages. The converter holds paths as narrow strings
// throughout. On POSIX they are the bytes the system names files with. On Windows, whose file
// names are UTF-16, they are text of one code page for the whole process: the ANSI code page by
// default (the dialog program, whose windows give it ANSI text), or UTF-8 once a program calls
// UseUtf8NarrowText (the command-line tool, which takes its command line in UTF-16 and so can
// name every file). The file layer converts them for the wide API at the system's edge.
// CMake builds path_text_posix.cc or path_text_win32.cc.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tabrel {

// Windows: narrow text is UTF-8 from now on. Called once, before anything else runs. Does
// nothing elsewhere.
void UseUtf8NarrowText();
// Whether narrow text is UTF-8 (always so on POSIX, where paths are taken as they come).
bool NarrowTextIsUtf8();
// Whether the system names files in characters (Windows), so that a narrow path is text of its
// code page, rather than in bytes that a program takes as they come (POSIX).
bool FileNamesAreText();

// A narrow path for std::filesystem, and back. Where a name cannot be converted (text that the
// code page does not hold), the result names no file, and calls with it fail as for a missing
// one.
std::filesystem::path FsPath(std::string_view path);
std::string NarrowPath(const std::filesystem::path& path);

}  // namespace tabrel
