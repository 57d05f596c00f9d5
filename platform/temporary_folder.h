// The system's temporary folder, for the scratch folders of the tool. CMake builds
// temporary_folder_posix.cc or temporary_folder_win32.cc.
#pragma once

#include <filesystem>
#include <system_error>

namespace tabrel {

// Returns the temporary folder, or sets error when it is no folder. On POSIX systems the first
// of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty names it, else /tmp: a variable
// set to nothing (TMPDIR=) counts as unset, as the convention has it. On Windows, what the
// system gives (TMP, TEMP, the user's profile).
std::filesystem::path TemporaryFolder(std::error_code& error);

}  // namespace tabrel
