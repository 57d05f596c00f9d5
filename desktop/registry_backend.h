// The registry operations that RegPathValue and RegDeletePath are built on, one session per
// call. registry_win32.cc implements them over the Win32 registry, registry_store.cc over the
// file store; CMake builds one of the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tabrel {

// An open key of a session. The two roots are predefined and never opened or closed.
using RegKey = uintptr_t;
inline constexpr RegKey kRegRootCurrentUser = 1;
inline constexpr RegKey kRegRootLocalMachine = 2;

inline constexpr uint32_t kRegTypeString = 1;  // REG_SZ
inline constexpr uint32_t kRegTypeDword = 4;   // REG_DWORD

class RegistrySession {
public:
    virtual ~RegistrySession() = default;
    // Creates the subkey name of parent, or opens it when it exists.
    virtual int32_t CreateKey(RegKey parent, const char* name, RegKey* key) = 0;
    // Opens the existing subkey name of parent.
    virtual int32_t OpenKey(RegKey parent, const char* name, RegKey* key) = 0;
    virtual int32_t SetValue(RegKey key, const char* name, uint32_t type, const void* data,
                             uint32_t size) = 0;
    // Copies the value's data, whatever its type, into data. *size holds the capacity on entry
    // and the data's size on return; data that does not fit gives kRegMoreData.
    virtual int32_t QueryValue(RegKey key, const char* name, void* data, uint32_t* size) = 0;
    // QueryValue with the characters of a string value whole: the Win32 registry holds them in
    // UTF-16, which QueryValue narrows to the ANSI code page ("?" for a character that the code
    // page lacks) and this gives in UTF-8, *size counting its bytes. The file store's texts are
    // the bytes of its file, which QueryValue gives as they are.
    virtual int32_t QueryValueText(RegKey key, const char* name, void* data, uint32_t* size) {
        return QueryValue(key, name, data, size);
    }
    // Deletes the subkey name of parent.
    virtual int32_t DeleteKey(RegKey parent, const char* name) = 0;
    virtual void CloseKey(RegKey key) = 0;
    // Ends the session, making its changes lasting; returns a status for a failure to do so.
    virtual int32_t Finish() = 0;
};

// Starts a session of the platform's registry.
std::unique_ptr<RegistrySession> OpenRegistrySession();

// What keeps the platform's registry from being read, naming its file ("PATH: it is a folder"),
// so that a user learns why the settings in it are not used; empty when it can be read (or is
// missing), and always for the Win32 registry.
std::string RegistryProblem();

}  // namespace tabrel
