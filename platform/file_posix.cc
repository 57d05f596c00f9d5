// The file layer's system calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/native_file.h"
#include "platform/shortage.h"

namespace tabrel::native {
namespace {

int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's umask. The system tells it only by setting another one for a moment, so the
// threads take turns; the files and folders the layer makes meanwhile are the owner's only
// (0600, 0700), which a cleared umask leaves as they are.
mode_t ProcessUmask() {
    static std::mutex turn;
    std::lock_guard<std::mutex> lock(turn);
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// strerror_r's text: the GNU form returns it, the POSIX form fills the buffer.
[[maybe_unused]] const char* StrerrorText(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* StrerrorText(int failed, const char* buffer) {
    return failed == 0 ? buffer : "unknown error";
}

}  // namespace

int OpenForReading(const char* path, NativeHandle* handle) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    *handle = fd;
    return 0;
}

int ReadSome(NativeHandle handle, void* dst, size_t n, size_t* got) {
    for (;;) {
        ssize_t r = ::read(Fd(handle), dst, n);
        if (r >= 0) {
            *got = static_cast<size_t>(r);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int ReadSomeAt(NativeHandle handle, uint64_t offset, void* dst, size_t n, size_t* got) {
    for (;;) {
        ssize_t r = ::pread(Fd(handle), dst, n, static_cast<off_t>(offset));
        if (r >= 0) {
            *got = static_cast<size_t>(r);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int FileSize(NativeHandle handle, uint64_t* size, bool* known) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) {
        return errno;
    }
    *known = S_ISREG(st.st_mode);
    *size = *known ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

int Identify(NativeHandle handle, FileIdentity* identity) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) {
        return errno;
    }
    *identity =
        FileIdentity{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
}

int IdentifyPath(const char* path, FileIdentity* identity) {
    struct stat st {};
    if (::stat(path, &st) != 0) {
        return errno;
    }
    *identity =
        FileIdentity{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
}

bool IsNotFound(int error) {
    return error == ENOENT;
}

bool IsRefused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

bool IsInUse(int) {
    return false;  // an open file never keeps another process from writing or renaming
}

bool IsTemporaryNameCharacter(char c) {
    // mkostemp's letters: digits and the letters of both cases.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

namespace {

// Links followed before a chain counts as a loop, as the kernel's own limit.
constexpr int kMaxLinks = 40;

TargetKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return TargetKind::kRegular;
    }
    if (S_ISCHR(mode) || S_ISFIFO(mode)) {
        return TargetKind::kInPlace;
    }
    if (S_ISDIR(mode)) {
        return TargetKind::kFolder;
    }
    if (S_ISBLK(mode)) {
        return TargetKind::kBlockDevice;
    }
    return S_ISSOCK(mode) ? TargetKind::kSocket : TargetKind::kUnsupported;
}

// Follows the chain of symbolic links from path to the name that is no link (or names
// nothing). A relative link is read from the folder of the link.
int FollowLinks(const std::string& path, std::string* final) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            break;
        }
        if (links == kMaxLinks) {
            return ELOOP;
        }
        std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<size_t>(length) >= text.size()) {
            return ENAMETOOLONG;  // the link changed while it was read
        }
        std::string to(text.data(), static_cast<size_t>(length));
        if (to.empty()) {
            return ENOENT;
        }
        if (to[0] != '/' && current.find('/') != std::string::npos) {
            to = FolderOf(current) + "/" + to;
        }
        current = std::move(to);
    }
    *final = std::move(current);
    return 0;
}

}  // namespace

int InspectTarget(const std::string& target, TargetKind* kind, std::string* final) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return errno;
        }
        // Nothing there, or a dangling link: the new file is made where the chain ends.
        *kind = TargetKind::kMissing;
        return FollowLinks(target, final);
    }
    *kind = KindOf(st.st_mode);
    *final = target;
    if (*kind != TargetKind::kRegular) {
        return 0;  // devices and FIFOs are opened through the links as they stand
    }
    if (int error = FollowLinks(target, final); error != 0) {
        return error;
    }
    // A link whose text does not lead to the file it opens (the descriptors of /proc, a file
    // already deleted) leaves no name to rename over: such a file is written in place.
    struct stat end {};
    if (::lstat(final->c_str(), &end) != 0 || end.st_dev != st.st_dev || end.st_ino != st.st_ino) {
        *kind = TargetKind::kInPlace;
        *final = target;
    }
    return 0;
}

int IsMarkedReadOnly(const std::string& path, bool* marked) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *marked = false;
        return errno == ENOENT ? 0 : errno;
    }
    *marked = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    return 0;
}

int ProbeWritable(const char* path) {
    // Non-blocking, so that a pipe without a reader does not hang the probe.
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    ::close(fd);
    return 0;
}

int OpenInPlace(const std::string& path, NativeHandle* handle) {
    // A regular file reached here (see InspectTarget) is emptied first, as a shell's > does.
    struct stat st {};
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        flags |= O_TRUNC;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return errno;
    }
    *handle = fd;
    return 0;
}

int CreateTemporaryBeside(const std::string& target, bool privateFile, NativeHandle* handle,
                          std::string* path) {
    std::string name = FolderOf(target) + "/.tabrel-XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // Owner and group first: a change of owner clears the set-user and set-group bits.
        // Only a privileged process may give a file away; for others the file stays theirs.
        // Else the group alone, which the owner may give to a group of its own; else the new
        // file stays the process's, as any file it creates.
        bool given = ::fchown(fd, st.st_uid, st.st_gid) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
        static_cast<void>(given);
        ::fchmod(fd, st.st_mode & 07777);
    } else if (!privateFile) {
        // A new file gets the usual permissions under the umask.
        ::fchmod(fd, 0666 & ~ProcessUmask());
    }
    *handle = fd;
    *path = std::move(name);
    return 0;
}

int ListFilesBeside(const std::string& target, const std::string& prefix,
                    std::vector<FolderFile>* files) {
    const std::string folder = FolderOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return errno;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string path = (folder == "/" ? "" : folder) + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        uint64_t age = st.st_mtime < now ? static_cast<uint64_t>(now - st.st_mtime) : 0;
        files->push_back({path, name, age, st.st_uid == ::geteuid()});
    }
    ::closedir(dir);
    return 0;
}

int WriteAll(NativeHandle handle, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(Fd(handle), p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

int Sync(NativeHandle handle) {
    return ::fsync(Fd(handle)) == 0 ? 0 : errno;
}

int StartWriteBack(NativeHandle handle, const std::string& path) {
    // SyncClosed opens the file for reading: a file whose owner may not read it (its mode
    // copied from such a target) is synced while still open.
    if (::access(path.c_str(), R_OK) != 0) {
        return errno;
    }
#ifdef __linux__
    // Best effort: what this leaves unwritten, SyncClosed writes.
    ::sync_file_range(Fd(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(handle);
#endif
    return 0;
}

int SyncClosed(const std::string& path) {
    // fsync makes a file's data and metadata durable through any descriptor of it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int Close(NativeHandle handle) {
    return ::close(Fd(handle)) == 0 ? 0 : errno;
}

int Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SyncFolderOf(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

void Remove(const std::string& path) {
    ::unlink(path.c_str());
}

int CreatePrivateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

void RemoveFileNow(const char* path) noexcept {
    ::unlink(path);
}

void RemoveFolderNow(const char* path) noexcept {
    ::rmdir(path);
}

namespace {

void (*g_cleanup)() = nullptr;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// The calling thread's signal mask before HoldInterruptions: each thread holds its own.
thread_local sigset_t t_heldBefore;

extern "C" void OnEndingSignal(int signal) {
    if (g_cleanup != nullptr) {
        g_cleanup();
    }
    // Then end as the signal itself would: its default action, now unblocked.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void CallOnInterruption(void (*cleanup)()) {
    g_cleanup = cleanup;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : kEndingSignals) {
        struct sigaction old {};
        // A signal that the caller ignores (nohup, a shell's trap '' PIPE) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void HoldInterruptions() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals) {
        sigaddset(&held, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &t_heldBefore);
}

void ReleaseInterruptions() {
    ::pthread_sigmask(SIG_SETMASK, &t_heldBefore, nullptr);
}

NativeHandle StandardInput() {
    return STDIN_FILENO;
}

void ReserveStandardHandles() {
    // In order, so that each open takes the lowest free descriptor: the closed one. Standard
    // input is opened for writing only, the two outputs for reading only, so that every use of
    // them fails with "Bad file descriptor" as it would on the closed descriptor.
    const int flags[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int taken = ::open("/dev/null", flags[fd]);
        if (taken >= 0 && taken != fd) {
            ::dup2(taken, fd);
            ::close(taken);
        }
    }
}

bool IsShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

std::string ErrorText(int error) {
    if (IsShortage(error)) {
        NoteShortage();
    }
    char text[256] = {};
    return StrerrorText(::strerror_r(error, text, sizeof text), text);
}

int DiskFullError() {
    return ENOSPC;
}

int NotFoundError() {
    return ENOENT;
}

int DeviceError() {
    return EIO;
}

}  // namespace tabrel::native
