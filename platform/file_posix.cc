// The file layer's system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/native_file.h"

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

int FileSize(NativeHandle handle, uint64_t* size) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) {
        return errno;
    }
    *size = static_cast<uint64_t>(st.st_size);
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

int ProbeWritable(const char* path) {
    // Non-blocking, so that a pipe without a reader does not hang the probe.
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    ::close(fd);
    return 0;
}

int CreateTemporaryBeside(const std::string& target, NativeHandle* handle, std::string* path) {
    static std::atomic<unsigned> counter{0};
    mode_t mode = 0666;
    struct stat st {};
    bool keepMode = ::stat(target.c_str(), &st) == 0;
    if (keepMode) {
        mode = st.st_mode & 07777;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        std::string candidate = target + suffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        // Without an existing target the new file gets the usual permissions under the umask.
        if (!keepMode) {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        *handle = fd;
        *path = candidate;
        return 0;
    }
    return EEXIST;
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

std::string ErrorText(int error) {
    return std::strerror(error);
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
