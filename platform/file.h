// The file layer: buffered sequential reading, and writing a file's new version beside it so
// that the old version stays in place until the new one is complete.
//
// The conversions and the registry file store read and write their files through here; the
// system calls themselves sit behind the small interface in native_file.h, whose implementation
// CMake picks for the platform. (Asking what a path is, and making or removing folders, is done
// with std::filesystem or mkdir by the callers that need it.) A read or write error after a file
// was opened is thrown as FileError, which names the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_file.h"

namespace tabrel {

struct CommitPolicy;  // batch_commit.h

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

// An allocator that leaves the bytes of a growing buffer uninitialized, as the system's reads
// fill them before anything reads them.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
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

    // Reads up to n bytes into dst and returns how many it read, 0 only at the end of the file
    // (or for n 0). Bytes still in the buffer come first; otherwise they go from the system
    // straight into dst, without passing through the buffer: for a reader that keeps a large
    // buffer of its own. Throws FileError on a read error.
    size_t ReadAvailable(void* dst, size_t n);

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

    // For a file of known size (SizeKnown), reads up to n bytes at offset into dst and returns
    // how many it read: fewer than n only at the end of the file. For a reader that takes the
    // file in its own order (a zip archive's directory first); it does not mix with the
    // sequential reads above. Throws FileError on a read error.
    size_t ReadAt(uint64_t offset, void* dst, size_t n);

    // The bytes taken from the system and not yet consumed, without reading any more: those
    // that Read would return next without a system call. The view stays valid until the next
    // Read, ReadByte, PeekByte, Skip, MeasureToEnd or Close. For a reader that parses records
    // in place and reads the rare record that straddles the buffer's end with Read.
    const uint8_t* buffered() const { return m_buffer.data() + m_next; }
    size_t bufferedSize() const { return m_end - m_next; }
    // Consumes n of the buffered bytes, as a Read of them would; n at most bufferedSize().
    void Consume(size_t n) { m_next += n; }

    // The file's length in bytes when it was opened; 0 while SizeKnown is false.
    uint64_t Size() const { return m_size; }
    // False for an input that has no length before it is read to its end: a pipe, a FIFO, a
    // terminal, a character device.
    bool SizeKnown() const { return m_sizeKnown; }
    // For such an input, reads ahead to its end, keeping the next `keep` bytes for Read and
    // only counting the rest, which Skip can still pass but Read no longer returns; Size then
    // gives the input's length. Returns false, having read maxSize bytes in all, when the input
    // goes on beyond maxSize bytes. Does nothing for an input of known size.
    bool MeasureToEnd(size_t keep, uint64_t maxSize);
    // Bytes consumed so far.
    uint64_t Position() const { return m_position - (m_end - m_next) - m_counted; }
    FileIdentity Identity() const { return m_identity; }
    const std::string& path() const { return m_path; }

    // Closes the file; reading it afterwards is an error. Closing twice is harmless.
    void Close();

private:
    bool Refill();

    NativeHandle m_handle = kInvalidNativeHandle;
    std::string m_path;
    std::vector<uint8_t, UninitializedAllocator<uint8_t>> m_buffer;  // filled by reads only
    size_t m_next = 0;
    size_t m_end = 0;
    uint64_t m_position = 0;  // bytes taken from the system so far
    uint64_t m_size = 0;
    bool m_sizeKnown = false;
    bool m_atEnd = false;    // everything was taken from the system
    uint64_t m_counted = 0;  // bytes past the buffer counted by MeasureToEnd, not kept
    FileIdentity m_identity;
    std::string m_openFailure;
};

// The new version of a file, written to a temporary file in the target's folder and renamed
// over the target by Commit. Destroyed without Commit, it removes the temporary file and leaves
// the target exactly as it was.
//
// Commit flushes the temporary file to the disk before the rename and the folder after it, so
// that after a crash or a power loss the target is either the old file or the complete new one.
// The temporary file has a short name of its own, ".tabrel-" and six letters or digits, made
// exclusively, so that every target name that the file system accepts works. It is listed for
// removal when the process is interrupted (removal.h); a process that is killed (SIGKILL, a
// crash) cannot remove it, and it stays in the target's folder. Such a file is never read and
// never taken for the target, and later replacements leave it alone (it may belong to a
// replacement still under way in another process); RemoveStaleTemporaryFiles removes those old
// enough to be no one's, and the user may delete it. On Windows a target whose folder leaves no
// room for the name under MAX_PATH gets its temporary file through the folder's short (8.3)
// form, where the volume keeps one.
//
// What the target names decides the rest:
// - a symbolic link (or a chain of them, dangling or not) is followed: the temporary file is
//   made beside the file at the end of the chain and renamed over it, and the link stays;
// - a regular file is replaced as above; the new file gets the old one's permissions, and its
//   owner and group where the process may set them. Other hard links to the old file keep the
//   old contents. A file marked read-only (native::IsMarkedReadOnly: Windows' attribute, the
//   owner's write permission on POSIX) is refused, whoever runs, and so is one that another
//   program holds open so that it cannot be replaced (Windows), named as in use;
// - a character device or a FIFO is opened and written in place, with no temporary file,
//   rename or flush: what was written before a failure stays written;
// - a folder, a block device or a socket is refused.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Prepares to replace target. Returns false when the target cannot be created or emptied:
    // an existing target that cannot be opened for writing (a folder, a file marked read-only
    // or in use by another program, a block device or a socket), or a folder that refuses the
    // temporary file.
    bool Create(const char* targetPath);
    // Why the last Create failed, in the system's words; empty after a successful Create.
    const std::string& createFailure() const { return m_createFailure; }

    // Appends n bytes. Throws FileError, naming the target, on a write error.
    void Write(const void* data, size_t n);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void WriteByte(uint8_t b) {
        if (m_used == m_size) {
            Flush();
        }
        m_buffer[m_used++] = b;
    }

    // The most that Room gives at once: the buffer's size.
    static constexpr size_t kMaxRoom = 64 * 1024;
    // Returns room for n bytes (n at most kMaxRoom) at the end of the buffer, writing the
    // buffer out first when it has less; a writer puts its bytes there and appends them with
    // Produced, which must come before any other call. Throws FileError as Write does.
    uint8_t* Room(size_t n) {
        if (m_size - m_used < n) {
            Flush();
        }
        return m_buffer.get() + m_used;
    }
    // Appends the first n bytes of the room that Room last gave (n at most what was asked).
    void Produced(size_t n) { m_used += n; }

    // Writes out the buffer, makes the temporary file durable and renames it over the target,
    // then syncs the folder. Throws FileError on failure, in which case the target is unchanged.
    void Commit();
    // The same, or as policy says (batch_commit.h): only writes out and closes the temporary
    // file and hands it over to be renamed later, or leaves the folder's sync to a batch.
    void Commit(const CommitPolicy& policy);

    const std::string& targetPath() const { return m_target; }
    // Whether the target is written in place (a character device or a FIFO).
    bool inPlace() const { return m_inPlace; }
    // The temporary file's path; empty when written in place or after Commit.
    const std::string& temporaryPath() const { return m_temporary; }

private:
    void Flush();
    void CloseAfterWriting();
    void Discard() noexcept;

    NativeHandle m_handle = kInvalidNativeHandle;
    std::string m_target;
    std::string m_final;  // the file the target's links lead to
    std::string m_temporary;
    int m_removalEntry = -1;
    bool m_inPlace = false;
    // kMaxRoom bytes once created (m_size), the first m_used of them written; the rest is
    // uninitialized room.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_size = 0;
    size_t m_used = 0;
    std::string m_createFailure;
};

// The reasons (createFailure) for a target marked read-only, which is left as it is, and for
// one that another program holds open so that it cannot be replaced.
inline constexpr char kTargetReadOnly[] =
    "is marked read-only and is left as it is: choose another file, or make this one writable "
    "first";
inline constexpr char kTargetInUse[] =
    "is in use by another program: close the file in the other program (or close that program) "
    "and try again";

// Why ReplacementFile::Create would refuse the target itself (what it names, a read-only mark,
// a file that cannot be opened for writing or is in use by another program), in the words of
// createFailure, without making anything; empty when it would not. A caller that asks the
// user something before it converts checks this first.
std::string TargetRefusal(const char* targetPath);

// Whether name is one that ReplacementFile gives its temporary files: ".tabrel-" followed by
// six of the letters and digits that this system's generator uses (lower case only on
// Windows, both cases from POSIX's mkostemp), and nothing else.
bool IsTemporaryFileName(std::string_view name);

// Removes from the folder of target the temporary files that replacements of processes killed
// while they wrote (or while their result waited to be renamed, batch_commit.h) left behind:
// regular files with a temporary file's name (IsTemporaryFileName), owned by the process's user,
// last written at least minAgeSeconds ago, so that a replacement still under way in another process
// keeps its file. Returns how many it removed. Nothing else is touched, and a folder that
// cannot be listed is left alone.
size_t RemoveStaleTemporaryFiles(const std::string& target, uint64_t minAgeSeconds);

}  // namespace tabrel
