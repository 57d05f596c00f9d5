// Files and folders that the process removes when it is interrupted or told to end: the file
// layer lists each temporary file of a replacement while it exists, the tool its scratch
// folder and the files in it. RemoveListedOnInterruption makes the signals that end a process
// (see native::CallOnInterruption) remove them first. Nothing here allocates once a path is
// listed, so the removal may run inside a signal handler.
//
// Several threads may list, unlist and make files at once. The removal runs on one thread
// while the others go on, so a thread that makes a listed file or folder, or renames a file
// into a listed name, does so under a RemovalHold: the removal waits until no hold is in
// progress and lets no new one begin, so that nothing is made or moved into place behind it.
#pragma once

#include <string>

namespace tabrel {

// How many paths the list holds at once. Each conversion of the tool lists at most four at a
// time (its scratch folder, two scratch files and one temporary file).
inline constexpr int kRemovalEntries = 512;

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

// Held while the calling thread makes a file or folder and lists it, or renames a file into a
// listed name: the signals that end the process are held back on this thread meanwhile
// (native::HoldInterruptions), and a removal waits for the hold to end. Once the process is
// ending, a new hold waits for that end instead and never returns. Holds do not nest. What a
// hold covers should not allocate memory: the removal runs in a signal handler and may have
// interrupted the allocator, whose locks the hold would then wait for (the removal waits at
// most a second, then goes on without that hold's file).
class RemovalHold {
public:
    RemovalHold();
    ~RemovalHold();
    RemovalHold(const RemovalHold&) = delete;
    RemovalHold& operator=(const RemovalHold&) = delete;
};

}  // namespace tabrel
