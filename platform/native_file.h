// The operating system's side of the file layer: a handful of calls, each returning 0 or the
// system's error code. file_posix.cc and file_win32.cc implement them; CMake builds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
int FileSize(NativeHandle handle, uint64_t* size);
int Identify(NativeHandle handle, FileIdentity* identity);
int IdentifyPath(const char* path, FileIdentity* identity);
bool IsNotFound(int error);
// Returns 0 when the file at path does not exist or could be opened for writing.
int ProbeWritable(const char* path);
// Creates a new, empty file with a unique name in the folder of target and opens it for
// writing. Where target exists, the new file gets its permissions.
int CreateTemporaryBeside(const std::string& target, NativeHandle* handle, std::string* path);
int WriteAll(NativeHandle handle, const void* data, size_t n);
// Makes what was written to the file durable.
int Sync(NativeHandle handle);
int Close(NativeHandle handle);
// Renames from over to, replacing it in one step: to is either the old file or the new one.
int Rename(const std::string& from, const std::string& to);
// Makes a rename to path durable by flushing its folder, where the system needs that.
int SyncFolderOf(const std::string& path);
void Remove(const std::string& path);
// The system's text for an error code.
std::string ErrorText(int error);
// The system's codes for a full disk and for a device that failed to read or write.
int DiskFullError();
int DeviceError();
// The system's code for a path that names no file.
int NotFoundError();

}  // namespace native
}  // namespace tabrel
