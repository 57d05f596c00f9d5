// The file layer: buffered sequential reading, and writing a file's new version beside it so
// that the old version stays in place until the new one is complete.
//
// Everything that touches the operating system's files goes through here; the system calls
// themselves sit behind the small interface in native_file.h, whose implementation CMake picks
// for the platform. A read or write error after a file was opened is thrown as FileError,
// which names the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/native_file.h"

namespace tabrel {

// A read or write error of the file layer. what() is "path: reason".
class FileError : public std::runtime_error {
public:
    FileError(std::string path, std::string reason);
    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// Returns the identity of the file at path; an invalid identity when there is none.
FileIdentity IdentifyPath(const char* path);

// A file read from start to end through a buffer.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path for reading; other programs may not write it meanwhile. Returns false, and
    // stays closed, when the file cannot be opened or is a folder.
    bool Open(const char* path);
    // Why the last Open failed, in the system's words ("No such file or directory"); empty
    // after a successful Open.
    const std::string& openFailure() const { return m_openFailure; }

    // Reads up to n bytes into dst and returns how many it read: fewer than n only at the end
    // of the file. Throws FileError on a read error.
    size_t Read(void* dst, size_t n);

    // Reads one byte into b; returns false at the end of the file.
    bool ReadByte(uint8_t& b) {
        if (m_next == m_end && !Refill()) {
            return false;
        }
        b = m_buffer[m_next++];
        return true;
    }

    // Returns the next byte without consuming it, or -1 at the end of the file.
    int PeekByte() {
        if (m_next == m_end && !Refill()) {
            return -1;
        }
        return m_buffer[m_next];
    }

    // Skips up to n bytes and returns how many were skipped (fewer only at the end).
    uint64_t Skip(uint64_t n);

    // The file's length in bytes when it was opened.
    uint64_t Size() const { return m_size; }
    // Bytes consumed so far.
    uint64_t Position() const { return m_position - (m_end - m_next); }
    FileIdentity Identity() const { return m_identity; }
    const std::string& path() const { return m_path; }

    // Closes the file; reading it afterwards is an error. Closing twice is harmless.
    void Close();

private:
    bool Refill();

    NativeHandle m_handle = kInvalidNativeHandle;
    std::string m_path;
    std::vector<uint8_t> m_buffer;
    size_t m_next = 0;
    size_t m_end = 0;
    uint64_t m_position = 0;  // bytes taken from the system so far
    uint64_t m_size = 0;
    FileIdentity m_identity;
    std::string m_openFailure;
};

// The new version of a file, written to a temporary file in the target's folder and renamed
// over the target by Commit. Destroyed without Commit, it removes the temporary file and leaves
// the target exactly as it was.
//
// Commit flushes the temporary file to the disk before the rename and the folder after it, so
// that after a crash or a power loss the target is either the old file or the complete new one.
// A process that is killed cannot remove its temporary file: it stays beside the target, named
// after it with the suffix ".tmp-<process id>-<number>". Such a file is never read and never
// taken for the target, and later replacements leave it alone (it may belong to a replacement
// still under way in another process); the user may delete it.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Prepares to replace target. Returns false when the target cannot be created or emptied:
    // an existing target that cannot be opened for writing (a folder, a read-only file), or a
    // folder that refuses the temporary file.
    bool Create(const char* targetPath);
    // Why the last Create failed, in the system's words; empty after a successful Create.
    const std::string& createFailure() const { return m_createFailure; }

    // Appends n bytes. Throws FileError, naming the target, on a write error.
    void Write(const void* data, size_t n);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void WriteByte(uint8_t b) {
        if (m_buffer.size() == m_buffer.capacity()) {
            Flush();
        }
        m_buffer.push_back(b);
    }

    // Writes out the buffer, makes the temporary file durable and renames it over the target.
    // Throws FileError on failure, in which case the target is unchanged.
    void Commit();

    const std::string& targetPath() const { return m_target; }

private:
    void Flush();
    void Discard() noexcept;

    NativeHandle m_handle = kInvalidNativeHandle;
    std::string m_target;
    std::string m_temporary;
    std::vector<uint8_t> m_buffer;
    std::string m_createFailure;
};

}  // namespace tabrel
