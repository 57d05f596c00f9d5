// The file layer's system calls on Windows: the wide calls, with the narrow paths of the
// converter converted from the process's code page (path_text.h).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/native_file.h"
#include "platform/shortage.h"
#include "platform/wide_text_win32.h"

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
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
        int error = LastError();
        if (error == ERROR_BROKEN_PIPE) {
            *got = 0;  // the writing end of a pipe was closed: the end of the input
            return 0;
        }
        return error;
    }
    *got = read;
    return 0;
}

int ReadSomeAt(NativeHandle handle, uint64_t offset, void* dst, size_t n, size_t* got) {
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD read = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!::ReadFile(H(handle), dst, want, &read, &at)) {
        int error = LastError();
        if (error == ERROR_HANDLE_EOF) {
            *got = 0;
            return 0;
        }
        return error;
    }
    *got = read;
    return 0;
}

int FileSize(NativeHandle handle, uint64_t* size, bool* known) {
    *known = ::GetFileType(H(handle)) == FILE_TYPE_DISK;
    *size = 0;
    if (!*known) {
        return 0;  // a pipe or a console
    }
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
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    HANDLE h =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

bool IsRefused(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

bool IsInUse(int error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsTemporaryNameCharacter(char c) {
    // CreateTemporaryBeside's letters: digits and lower-case letters only.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

int InspectTarget(const std::string& target, TargetKind* kind, std::string* final) {
    *final = target;
    WidePath wide(target);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        int error = LastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            *kind = TargetKind::kMissing;
            return 0;
        }
        // Devices such as NUL or CON have no attributes: open them to see what they are.
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return error;
        }
        DWORD type = ::GetFileType(h);
        ::CloseHandle(h);
        *kind = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? TargetKind::kInPlace
                                                                 : TargetKind::kUnsupported;
        return 0;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *kind = TargetKind::kFolder;
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A rename would replace a symbolic link or junction rather than its file.
        *kind = TargetKind::kUnsupported;
    } else {
        // Device names (NUL, CON, COM1) may show attributes of a file: ask the handle.
        HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD type = h == INVALID_HANDLE_VALUE ? FILE_TYPE_DISK : ::GetFileType(h);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
        }
        *kind = type == FILE_TYPE_DISK ? TargetKind::kRegular : TargetKind::kInPlace;
    }
    return 0;
}

int IsMarkedReadOnly(const std::string& path, bool* marked) {
    *marked = false;
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        int error = LastError();
        return IsNotFound(error) ? 0 : error;
    }
    // Windows refuses to write or replace such a file; Wine lets a privileged user do both.
    *marked = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
              FILE_ATTRIBUTE_READONLY;
    return 0;
}

int ProbeWritable(const char* path) {
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    // The rename that replaces the file fails while any other handle to it is open, whatever
    // that handle shares (Windows' own rule; Wine's too): opened here for writing and deletion
    // and sharing nothing, so that such a handle gives a sharing violation now, before
    // anything is made.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    ::CloseHandle(h);
    return 0;
}

int OpenInPlace(const std::string& path, NativeHandle* handle) {
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    *handle = reinterpret_cast<NativeHandle>(h);
    return 0;
}

// ".tabrel-" and six letters or digits.
constexpr size_t kTemporaryNameLength = 14;

int CreateTemporaryBeside(const std::string& target, bool, NativeHandle* handle,
                          std::string* path) {
    // A short name of its own in the target's folder: ".tabrel-" and six letters or digits
    // taken from the process and a counter, so that a path that fits the system's limit for
    // the target fits it nearly as well for the temporary file.
    static std::atomic<unsigned> counter{0};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    size_t slash = target.find_last_of("\\/:");
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    WidePath wideFolder(folder);
    if (!wideFolder.valid()) {
        return ERROR_INVALID_NAME;
    }
    std::wstring wide = wideFolder.text();
    // MAX_PATH counts UTF-16 units.
    if (wide.size() + kTemporaryNameLength >= MAX_PATH) {
        // The folder's short (8.3) form, where the system keeps one, leaves room for the name
        // beside a long target; the rename then takes the target its own long path.
        wchar_t shortFolder[MAX_PATH];
        DWORD length = ::GetShortPathNameW(wide.c_str(), shortFolder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH || length + kTemporaryNameLength >= MAX_PATH) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
        wide.assign(shortFolder, length);
        if (wide.back() != L'\\' && wide.back() != L'/') {
            wide += L'\\';
        }
        folder = ToNarrow(wide);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long seed = ::GetCurrentProcessId() * 2654435761u + counter.fetch_add(1) * 40503u +
                             ::GetTickCount();
        char name[16] = ".tabrel-";
        for (int i = 0; i < 6; ++i) {
            name[8 + i] = kDigits[seed % 36];
            seed /= 36;
        }
        name[14] = '\0';
        std::wstring candidate = wide;
        candidate.append(name, name + kTemporaryNameLength);
        std::string narrowCandidate = folder + name;
        HANDLE h = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            int error = LastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return error;
        }
        *handle = reinterpret_cast<NativeHandle>(h);
        *path = std::move(narrowCandidate);  // no allocation, which could leave the file behind
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

int ListFilesBeside(const std::string& target, const std::string& prefix,
                    std::vector<FolderFile>* files) {
    size_t slash = target.find_last_of("\\/:");
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    WidePath pattern(folder + prefix + "*");
    if (!pattern.valid()) {
        return ERROR_INVALID_NAME;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : error;
    }
    FILETIME nowTime;
    ::GetSystemTimeAsFileTime(&nowTime);
    auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr uint64_t kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
    do {
        std::string name = ToNarrow(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) != 0 ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        uint64_t now = ticks(nowTime);
        uint64_t written = ticks(found.ftLastWriteTime);
        uint64_t age = written < now ? (now - written) / kTicksPerSecond : 0;
        files->push_back({folder + name, name, age, true});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return 0;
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

int StartWriteBack(NativeHandle, const std::string&) {
    return 0;  // nothing to start: SyncClosed writes the file when it flushes it
}

int SyncClosed(const std::string& path) {
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    int error = ::FlushFileBuffers(h) ? 0 : LastError();
    ::CloseHandle(h);
    return error;
}

int Rename(const std::string& from, const std::string& to) {
    // Write-through: the move is on the disk when the call returns.
    WidePath wideFrom(from);
    WidePath wideTo(to);
    if (!wideFrom.valid() || !wideTo.valid()) {
        return ERROR_INVALID_NAME;
    }
    if (!::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return 0;
}

int SyncFolderOf(const std::string&) {
    return 0;  // the write-through move needs no flush of the folder
}

void Remove(const std::string& path) {
    if (WidePath wide(path); wide.valid()) {
        ::DeleteFileW(wide.c_str());
    }
}

int CreatePrivateFolder(const std::string& path) {
    // The user's temporary folder is already the user's own.
    WidePath wide(path);
    if (!wide.valid()) {
        return ERROR_INVALID_NAME;
    }
    return ::CreateDirectoryW(wide.c_str(), nullptr) ? 0 : LastError();
}

// The console handler that calls these runs on a thread of its own, where converting the name
// may allocate.
void RemoveFileNow(const char* path) noexcept {
    try {
        if (WidePath wide(path); wide.valid()) {
            ::DeleteFileW(wide.c_str());
        }
    } catch (...) {
        // Out of memory: the file stays.
    }
}

void RemoveFolderNow(const char* path) noexcept {
    try {
        if (WidePath wide(path); wide.valid()) {
            ::RemoveDirectoryW(wide.c_str());
        }
    } catch (...) {
        // Out of memory: the folder stays.
    }
}

namespace {

void (*g_cleanup)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
    if (g_cleanup != nullptr) {
        g_cleanup();
    }
    return FALSE;  // then the system's own handling ends the process
}

}  // namespace

void CallOnInterruption(void (*cleanup)()) {
    g_cleanup = cleanup;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The console handler runs on a thread of its own: there is no signal to hold back on the
// thread that makes a file, and the removal waits for its RemovalHold instead (removal.h).
void HoldInterruptions() {}
void ReleaseInterruptions() {}

NativeHandle StandardInput() {
    return reinterpret_cast<NativeHandle>(::GetStdHandle(STD_INPUT_HANDLE));
}

void ReserveStandardHandles() {
    // A closed standard handle is null or invalid and fails every call: nothing to reserve.
}

bool IsShortage(int error) {
    switch (error) {
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_COMMITMENT_LIMIT:
            return true;
        default:
            return false;
    }
}

std::string ErrorText(int error) {
    if (IsShortage(error)) {
        NoteShortage();
    }
    wchar_t text[512] = {};
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' ||
                          text[length - 1] == L' ' || text[length - 1] == L'.')) {
        text[--length] = L'\0';
    }
    if (length == 0) {
        char number[64];
        std::snprintf(number, sizeof number, "system error %d", error);
        return number;
    }
    return ToNarrow(std::wstring_view(text, length));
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
