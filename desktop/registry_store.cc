#include "desktop/registry_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "desktop/registry_path.h"
#include "platform/file.h"

namespace tabrel {
namespace {

constexpr char kPathVariable[] = "TABREL_REGISTRY";
constexpr char kConfigHomeVariable[] = "XDG_CONFIG_HOME";
constexpr char kHomeVariable[] = "HOME";
constexpr char kFileBelowConfigHome[] = "/tabrel-csv/registry.reg";
constexpr char kConfigBelowHome[] = "/.config";
// Folders made for the registry file are the user's own, as the XDG base directories are.
constexpr mode_t kFolderMode = 0700;
constexpr size_t kReadChunk = 64 * 1024;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Reads the file at path into text; kRegSuccess with an empty text when there is no file.
// What keeps a file that is there from being read goes to problem.
int32_t ReadRegistryFile(const std::string& path, std::string* text, std::string* problem) {
    // Looked at before it is opened: opening a FIFO that no program writes would wait for one.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Whatever cannot even be looked at counts as missing; writing it will then fail.
        return kRegSuccess;
    }
    if (!S_ISREG(st.st_mode)) {
        *problem = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return kRegCantRead;
    }
    InputFile in;
    if (!in.Open(path.c_str())) {
        *problem = in.openFailure();
        return kRegCantRead;
    }
    try {
        char chunk[kReadChunk];
        for (;;) {
            size_t got = in.Read(chunk, sizeof chunk);
            text->append(chunk, got);
            if (text->size() > kRegMaxFileSize) {
                *problem = "it is larger than " + std::to_string(kRegMaxFileSize >> 20) +
                           " MiB, which no registry file of the tool is";
                return kRegCorrupt;
            }
            if (got < sizeof chunk) {
                return kRegSuccess;
            }
        }
    } catch (const FileError& error) {
        *problem = error.reason();
        return kRegCantRead;
    }
}

// Makes the folders above path that are missing; failures show when the file is written.
void MakeParentFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return;
        }
    }
}

int32_t WriteRegistryFile(const std::string& path, const std::string& text) {
    MakeParentFolders(path);
    try {
        ReplacementFile out;
        if (!out.Create(path.c_str())) {
            return kRegCantWrite;
        }
        out.Write(text);
        out.Commit();
        return kRegSuccess;
    } catch (const std::exception&) {
        return kRegCantWrite;
    }
}

std::string_view NameOrEmpty(const char* name) {
    return name != nullptr ? name : "";
}

}  // namespace

std::string RegistryFilePath() {
    if (const char* path = Variable(kPathVariable)) {
        return path;
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directories ask.
    if (const char* configHome = Variable(kConfigHomeVariable);
        configHome && configHome[0] == '/') {
        return std::string(configHome) + kFileBelowConfigHome;
    }
    if (const char* home = Variable(kHomeVariable)) {
        return std::string(home) + kConfigBelowHome + kFileBelowConfigHome;
    }
    return {};
}

FileRegistrySession::FileRegistrySession(std::string path) : m_path(std::move(path)) {
    m_roots[0].key = &m_tree.currentUser;
    m_roots[1].key = &m_tree.localMachine;
    if (m_path.empty()) {
        m_loadStatus = kRegCantRead;
        return;
    }
    std::string text;
    m_loadStatus = ReadRegistryFile(m_path, &text, &m_loadProblem);
    if (m_loadStatus == kRegSuccess && !ParseRegFile(text, &m_tree, &m_loadProblem)) {
        m_loadStatus = kRegCorrupt;
    }
}

FileRegistrySession::Handle* FileRegistrySession::Resolve(RegKey key, int32_t* status) {
    if (m_loadStatus != kRegSuccess) {
        *status = m_loadStatus;  // a registry file that could not be read or parsed
        return nullptr;
    }
    Handle* handle = nullptr;
    if (key == kRegRootCurrentUser) {
        handle = &m_roots[0];
    } else if (key == kRegRootLocalMachine) {
        handle = &m_roots[1];
    } else if (auto found = m_handles.find(key); found != m_handles.end()) {
        handle = &found->second;
    }
    if (handle == nullptr) {
        *status = kRegInvalidHandle;
    } else if (handle->key == nullptr) {
        *status = kRegKeyDeleted;
        handle = nullptr;
    }
    return handle;
}

int32_t FileRegistrySession::Open(RegKey parent, const char* name, bool create, RegKey* key) {
    int32_t status = kRegSuccess;
    Handle* from = Resolve(parent, &status);
    if (from == nullptr) {
        return status;
    }
    std::string_view subkeyName = NameOrEmpty(name);
    Handle opened = *from;
    // An empty name opens the key itself, as in the Win32 registry.
    if (!subkeyName.empty()) {
        if (!IsValidRegKeyName(subkeyName)) {
            return kRegInvalidParameter;
        }
        auto found = from->key->subkeys.find(subkeyName);
        if (found == from->key->subkeys.end()) {
            if (!create) {
                return kRegNotFound;
            }
            if (from->depth == kRegMaxKeyDepth) {
                return kRegInvalidParameter;
            }
            found =
                from->key->subkeys.emplace(std::string(subkeyName), std::make_unique<RegTreeKey>())
                    .first;
            // Not a change by itself: a lookup makes the keys of its path, and a lookup writes
            // nothing. The keys are saved with the session's first real change.
        }
        opened = Handle{found->second.get(), from->depth + 1};
    }
    *key = m_nextHandle++;
    m_handles.emplace(*key, opened);
    return kRegSuccess;
}

int32_t FileRegistrySession::CreateKey(RegKey parent, const char* name, RegKey* key) {
    return Open(parent, name, true, key);
}

int32_t FileRegistrySession::OpenKey(RegKey parent, const char* name, RegKey* key) {
    return Open(parent, name, false, key);
}

int32_t FileRegistrySession::SetValue(RegKey key, const char* name, uint32_t type, const void* data,
                                      uint32_t size) {
    int32_t status = kRegSuccess;
    Handle* handle = Resolve(key, &status);
    if (handle == nullptr) {
        return status;
    }
    std::string_view valueName = NameOrEmpty(name);
    if (!IsValidRegValueName(valueName) || (data == nullptr && size != 0)) {
        return kRegInvalidParameter;
    }
    RegValue value{type, std::string(static_cast<const char*>(data), size)};
    auto& values = handle->key->values;
    auto found = values.find(valueName);
    if (found == values.end()) {
        values.emplace(std::string(valueName), std::move(value));
        m_changed = true;
    } else if (found->second.type != type || found->second.data != value.data) {
        found->second = std::move(value);
        m_changed = true;
    }
    return kRegSuccess;
}

int32_t FileRegistrySession::QueryValue(RegKey key, const char* name, void* data, uint32_t* size) {
    int32_t status = kRegSuccess;
    Handle* handle = Resolve(key, &status);
    if (handle == nullptr) {
        return status;
    }
    const auto& values = handle->key->values;
    auto found = values.find(NameOrEmpty(name));
    if (found == values.end()) {
        return kRegNotFound;
    }
    const std::string& stored = found->second.data;
    uint32_t capacity = *size;
    *size = static_cast<uint32_t>(stored.size());
    if (data == nullptr) {
        return kRegSuccess;  // asked for the size only
    }
    if (stored.size() > capacity) {
        return kRegMoreData;
    }
    std::memcpy(data, stored.data(), stored.size());
    return kRegSuccess;
}

int32_t FileRegistrySession::DeleteKey(RegKey parent, const char* name) {
    int32_t status = kRegSuccess;
    Handle* handle = Resolve(parent, &status);
    if (handle == nullptr) {
        return status;
    }
    std::string_view subkeyName = NameOrEmpty(name);
    if (subkeyName.empty()) {
        return kRegInvalidParameter;
    }
    auto& subkeys = handle->key->subkeys;
    auto found = subkeys.find(subkeyName);
    if (found == subkeys.end()) {
        return kRegNotFound;
    }
    if (!found->second->subkeys.empty()) {
        return kRegAccessDenied;
    }
    // Handles still open on the key stay valid as handles, but of a deleted key.
    for (auto& [id, open] : m_handles) {
        if (open.key == found->second.get()) {
            open.key = nullptr;
        }
    }
    subkeys.erase(found);
    m_changed = true;
    return kRegSuccess;
}

void FileRegistrySession::CloseKey(RegKey key) {
    m_handles.erase(key);
}

int32_t FileRegistrySession::Finish() {
    if (m_loadStatus != kRegSuccess || !m_changed) {
        return kRegSuccess;
    }
    int32_t status = WriteRegistryFile(m_path, FormatRegFile(m_tree));
    if (status == kRegSuccess) {
        m_changed = false;
    }
    return status;
}

std::unique_ptr<RegistrySession> OpenRegistrySession() {
    return std::make_unique<FileRegistrySession>(RegistryFilePath());
}

std::string RegistryProblem() {
    std::string path = RegistryFilePath();
    if (path.empty()) {
        return {};
    }
    FileRegistrySession session(path);
    return session.loadProblem().empty() ? std::string() : path + ": " + session.loadProblem();
}

}  // namespace tabrel
