// The file layer's system calls on Windows. Paths are single-byte strings in the system's
// code page, as everywhere in the converter.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/native_file.h"

namespace tabrel::native {
namespace {

HANDLE H(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

int LastError() {
    DWORD error = ::GetLastError();
    return error == 0 ? static_cast<int>(ERROR_GEN_FAILURE) : static_cast<int>(error);
}

}  // namespace

int OpenForReading(const char* path, NativeHandle* handle) {
    HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    *handle = reinterpret_cast<NativeHandle>(h);
    return 0;
}

int ReadSome(NativeHandle handle, void* dst, size_t n, size_t* got) {
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD read = 0;
    if (!::ReadFile(H(handle), dst, want, &read, nullptr)) {
        return LastError();
    }
    *got = read;
    return 0;
}

int FileSize(NativeHandle handle, uint64_t* size) {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(H(handle), &value)) {
        return LastError();
    }
    *size = static_cast<uint64_t>(value.QuadPart);
    return 0;
}

int Identify(NativeHandle handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(H(handle), &info)) {
        return LastError();
    }
    identity->valid = true;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

int IdentifyPath(const char* path, FileIdentity* identity) {
    HANDLE h = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    int error = Identify(reinterpret_cast<NativeHandle>(h), identity);
    ::CloseHandle(h);
    return error;
}

bool IsNotFound(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int ProbeWritable(const char* path) {
    HANDLE h = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    ::CloseHandle(h);
    return 0;
}

int CreateTemporaryBeside(const std::string& target, NativeHandle* handle, std::string* path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%u",
                      static_cast<unsigned long>(::GetCurrentProcessId()), counter.fetch_add(1));
        std::string candidate = target + suffix;
        HANDLE h = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            int error = LastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return error;
        }
        *handle = reinterpret_cast<NativeHandle>(h);
        *path = candidate;
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

int WriteAll(NativeHandle handle, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!::WriteFile(H(handle), p, chunk, &written, nullptr)) {
            return LastError();
        }
        if (written == 0) {
            return ERROR_DISK_FULL;
        }
        p += written;
        n -= written;
    }
    return 0;
}

int Sync(NativeHandle handle) {
    return ::FlushFileBuffers(H(handle)) ? 0 : LastError();
}

int Close(NativeHandle handle) {
    return ::CloseHandle(H(handle)) ? 0 : LastError();
}

int Rename(const std::string& from, const std::string& to) {
    // Write-through: the move is on the disk when the call returns.
    if (!::MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return 0;
}

int SyncFolderOf(const std::string&) {
    return 0;  // the write-through move needs no flush of the folder
}

void Remove(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

std::string ErrorText(int error) {
    char text[512] = {};
    DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    if (length == 0) {
        std::snprintf(text, sizeof text, "system error %d", error);
    }
    return text;
}

int DiskFullError() {
    return ERROR_DISK_FULL;
}

int NotFoundError() {
    return ERROR_PATH_NOT_FOUND;
}

int DeviceError() {
    return ERROR_IO_DEVICE;
}

}  // namespace tabrel::native
