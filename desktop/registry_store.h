// The registry of systems without Windows: the two roots' keys and values kept in one text
// file in the .reg export format (reg_file.h), offered with the operations and statuses of the
// Win32 registry. A session loads the whole file when it starts and, when something changed,
// writes the file anew when it finishes, replacing the old version only once the new one is
// complete. A file that cannot be read back is never overwritten: every operation of a session
// over it fails, so nothing the user had in it is lost.
#pragma once

#include <map>
#include <string>

#include "desktop/reg_file.h"
#include "desktop/registry_backend.h"

namespace tabrel {

// Statuses of operations on handles, as the Win32 registry reports them.
inline constexpr int32_t kRegInvalidHandle = 6;  // ERROR_INVALID_HANDLE
inline constexpr int32_t kRegKeyDeleted = 1018;  // ERROR_KEY_DELETED

// Files larger than this are not taken for a registry file.
inline constexpr uint64_t kRegMaxFileSize = 8 * 1024 * 1024;

// Returns the registry file's path: $TABREL_REGISTRY, else
// $XDG_CONFIG_HOME/tabrel-csv/registry.reg, else $HOME/.config/tabrel-csv/registry.reg; empty
// when none of them is set. Empty variables count as unset, a relative XDG_CONFIG_HOME too.
std::string RegistryFilePath();

// A session of the registry kept in one file.
class FileRegistrySession : public RegistrySession {
public:
    // Loads the file at path: a missing file is an empty registry. A path that is empty or
    // unreadable (kRegCantRead) or a file that is not a registry file (kRegCorrupt) makes every
    // operation return that status.
    explicit FileRegistrySession(std::string path);

    int32_t CreateKey(RegKey parent, const char* name, RegKey* key) override;
    int32_t OpenKey(RegKey parent, const char* name, RegKey* key) override;
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const void* data,
                     uint32_t size) override;
    int32_t QueryValue(RegKey key, const char* name, void* data, uint32_t* size) override;
    // Fails with kRegAccessDenied for a key that has subkeys, as the Win32 registry does.
    int32_t DeleteKey(RegKey parent, const char* name) override;
    void CloseKey(RegKey key) override;
    // Writes the file when a value was set or a key deleted; kRegCantWrite when that fails,
    // the old file then being left as it was. Keys that were only made (as a lookup makes the
    // keys of its path) are saved with such a change, never alone: a lookup creates neither
    // the file nor its folders. A symbolic link to the file stays a link; its file is replaced.
    int32_t Finish() override;

    // kRegSuccess, or the status that every operation returns.
    int32_t loadStatus() const { return m_loadStatus; }
    // For a file that is there and could not be loaded: what is wrong with it ("it is a folder",
    // "its line 3 is no key, ..."); empty otherwise.
    const std::string& loadProblem() const { return m_loadProblem; }

private:
    struct Handle {
        RegTreeKey* key = nullptr;  // null once the key was deleted
        uint32_t depth = 0;
    };

    // Finds the handle's key; null with *status set when there is none or the file could not
    // be loaded.
    Handle* Resolve(RegKey key, int32_t* status);
    int32_t Open(RegKey parent, const char* name, bool create, RegKey* key);

    std::string m_path;
    RegTree m_tree;
    int32_t m_loadStatus = 0;
    std::string m_loadProblem;
    bool m_changed = false;
    Handle m_roots[2];
    std::map<RegKey, Handle> m_handles;
    RegKey m_nextHandle = 16;
};

}  // namespace tabrel
