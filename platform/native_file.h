// The operating system's side of the file layer: a handful of calls, each returning 0 or the
// system's error code. file_posix.cc and file_win32.cc implement them; CMake builds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrel {

using NativeHandle = intptr_t;
inline constexpr NativeHandle kInvalidNativeHandle = -1;

// Tells whether two paths name the same file: the volume and the file's number on it.
struct FileIdentity {
    bool valid = false;
    uint64_t volume = 0;
    uint64_t index = 0;
    bool SameFileAs(const FileIdentity& other) const {
        return valid && other.valid && volume == other.volume && index == other.index;
    }
};

namespace native {

// Opens an existing file for reading, denying other programs write access where the system
// can. A folder is refused.
int OpenForReading(const char* path, NativeHandle* handle);
// Reads up to n bytes; *got is 0 at the end of the file.
int ReadSome(NativeHandle handle, void* dst, size_t n, size_t* got);
// Reads up to n bytes at offset of a file of known size (0 at its end), whatever the position
// of the sequential reads, which it may move.
int ReadSomeAt(NativeHandle handle, uint64_t offset, void* dst, size_t n, size_t* got);
// The length of an open file. *known is false for what has no length before it is read to
// its end (a pipe, a terminal, a character device); *size is then 0.
int FileSize(NativeHandle handle, uint64_t* size, bool* known);
int Identify(NativeHandle handle, FileIdentity* identity);
int IdentifyPath(const char* path, FileIdentity* identity);
bool IsNotFound(int error);
// True for the errors of a step that the folder's permissions forbid (or a read-only volume).
bool IsRefused(int error);
// True for the errors of a file that another program holds open in a way that keeps it from
// being written or replaced (Windows' sharing violations; never on POSIX systems).
bool IsInUse(int error);
// Whether c may stand in the six characters after ".tabrel-" of the names that
// CreateTemporaryBeside makes: the letters and digits that this system's generator uses.
bool IsTemporaryNameCharacter(char c);
// What an output path names, once every symbolic link on the way has been followed.
enum class TargetKind {
    kMissing,      // nothing yet: a new file is made at the final path
    kRegular,      // a regular file, replaced by a new one renamed over it
    kInPlace,      // a character device or a FIFO, opened and written as it is
    kFolder,       // refused
    kBlockDevice,  // refused
    kSocket,       // refused
    kUnsupported,  // refused: what this system's file layer cannot replace safely
};

// Finds what target names. *final becomes the path to write: the end of the chain of symbolic
// links that starts at target (target itself when it is no link), so that the link stays a
// link and its file gets the new version.
int InspectTarget(const std::string& target, TargetKind* kind, std::string* final);
// Whether the regular file at path is marked read-only: Windows' read-only attribute, or on
// POSIX systems no write permission for its owner (as chmod a-w leaves it). The mark alone
// decides, not whether this process could write the file anyway (root, or Wine, which keeps
// the attribute in the Unix permissions, could).
int IsMarkedReadOnly(const std::string& path, bool* marked);
// Returns 0 when the file at path does not exist or could be opened for writing and then
// replaced (Windows: opened for writing and deletion and sharing nothing, so that a file that
// another program holds open, which the rename could not replace, gives a sharing violation,
// IsInUse).
int ProbeWritable(const char* path);
// Opens an existing character device or FIFO for writing as it is.
int OpenInPlace(const std::string& path, NativeHandle* handle);
// Creates a new, empty file with a short unique name of its own in the folder of target and
// opens it for writing. Where target exists, the new file gets its permissions, and its owner
// and group where the process may give them; a new file gets the usual permissions, or only
// the owner's where privateFile is set.
int CreateTemporaryBeside(const std::string& target, bool privateFile, NativeHandle* handle,
                          std::string* path);
// A regular file in the folder of a target, as ListFilesBeside finds it.
struct FolderFile {
    std::string path;
    std::string name;
    uint64_t ageSeconds = 0;  // since it was last written; 0 for a time in the future
    bool ours = false;        // the process's user owns it (Windows: the folder is the user's)
};
// Appends the regular files of the folder of target whose names begin with prefix.
int ListFilesBeside(const std::string& target, const std::string& prefix,
                    std::vector<FolderFile>* files);
int WriteAll(NativeHandle handle, const void* data, size_t n);
// Makes what was written to the file durable.
int Sync(NativeHandle handle);
// Starts putting what was written to the file at path, open as handle, on the disk without
// waiting for it, so that a SyncClosed of it later has little left to wait for. Returns 0 when
// SyncClosed can make the file durable once the handle is closed, else the reason it cannot (the
// process could not open the file again); the caller then syncs the open file itself.
int StartWriteBack(NativeHandle handle, const std::string& path);
// Opens the closed file at path again and makes what was written to it durable.
int SyncClosed(const std::string& path);
int Close(NativeHandle handle);
// Renames from over to, replacing it in one step: to is either the old file or the new one.
int Rename(const std::string& from, const std::string& to);
// Makes a rename to path durable by flushing its folder, where the system needs that.
int SyncFolderOf(const std::string& path);
void Remove(const std::string& path);
// Makes a folder that only its owner may enter.
int CreatePrivateFolder(const std::string& path);
// Removes a file or an empty folder; both may run in a signal handler.
void RemoveFileNow(const char* path) noexcept;
void RemoveFolderNow(const char* path) noexcept;
// Calls cleanup, from a signal handler, when the process is interrupted or told to end
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE; Ctrl+C and closing the console on Windows), then ends it
// as that signal would have. A file that grows past the system's size limit for the process
// fails its write instead of ending the process.
void CallOnInterruption(void (*cleanup)());
// Holds back those signals on the calling thread while a file or folder is made and listed for
// removal, so that none comes between the two and leaves it behind; Release lets them in again,
// and one that came meanwhile is then delivered. Holds do not nest; each thread has its own.
// Used through RemovalHold (removal.h). (Windows: nothing to hold.)
void HoldInterruptions();
void ReleaseInterruptions();
// The handle of the process's standard input, and makes sure that the three standard handles
// stay taken: a closed one is given a handle on which reading or writing fails, so that no file
// opened later takes its place and is mistaken for it.
NativeHandle StandardInput();
void ReserveStandardHandles();
// The system's text for an error code. An error that tells of a shortage (IsShortage) is
// noted for the calling thread (shortage.h).
std::string ErrorText(int error);
// Whether error tells that the process or the system ran short of open files or memory.
bool IsShortage(int error);
// The system's codes for a full disk and for a device that failed to read or write.
int DiskFullError();
int DeviceError();
// The system's code for a path that names no file.
int NotFoundError();

}  // namespace native
}  // namespace tabrel
