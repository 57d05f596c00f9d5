// The rules of the Transfer command that need no window.
#pragma once

#include <cstddef>

namespace tabrel::ui {

inline constexpr char kHotSyncKey[] =
    "HKEY_CURRENT_USER\\SOFTWARE\\U.S. Robotics\\Pilot Desktop\\HotSync Manager";

// Returns whether output names a sheet database directly in installFolder, so that the next
// HotSync carries it to the handheld: the text before its last "\" equals installFolder in any
// letter case (A to Z), and the text after it is longer than 4 characters and ends in exactly
// ".pdb".
bool IsInstallFolderTarget(const char* output, const char* installFolder);

// Forms the HotSync install flag's value name, "Install" followed by userId, into name, which
// holds size bytes.
void FormInstallFlagName(char* name, size_t size, const char* userId);

}  // namespace tabrel::ui
