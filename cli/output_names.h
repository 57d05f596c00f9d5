// When two output paths of one run name the same file. Where file names are case-sensitive
// (Linux), only equal paths do; on Windows, whose file systems ignore case, "Report.pdb" and
// "REPORT.pdb" do too, so that the second output of --output-dir does not replace the first.
// CMake builds output_names_posix.cc or output_names_win32.cc.
#pragma once

#include <string>

namespace tabrel {

// Returns the key under which paths that name the same file compare equal.
std::string OutputNameKey(const std::string& path);

}  // namespace tabrel
