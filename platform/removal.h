// Files and folders that the process removes when it is interrupted or told to end: the file
// layer lists each temporary file of a replacement while it exists, the tool its scratch
// folder and the files in it. RemoveListedOnInterruption makes the signals that end a process
// (see native::CallOnInterruption) remove them first. Nothing here allocates once a path is
// listed, so the removal may run inside a signal handler.
#pragma once

#include <string>

namespace tabrel {

// Lists path for removal on interruption and returns its entry, or -1 when the list is full
// or the path too long (it is then only removed as usual). A folder is removed after every
// file, and only when empty by then.
int ListForRemoval(const std::string& path, bool folder);
// Takes the entry off the list: the path was removed, or is kept, as usual.
void UnlistForRemoval(int entry);
// Whether path lies directly in a folder on the list. Files made there are the owner's only.
bool InListedFolder(const std::string& path);
// Installs the removal for the signals that end the process.
void RemoveListedOnInterruption();
// Removes everything listed now, as an interruption would; for tests.
void RemoveListedNow();

}  // namespace tabrel
