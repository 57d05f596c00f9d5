// The registry session over the Win32 registry of ADVAPI32. Changes are lasting as soon as
// each call returns, so finishing a session has nothing left to do.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "desktop/registry_backend.h"

namespace tabrel {
namespace {

// Every key is created or opened for reading as well as writing, whatever the call needs.
constexpr REGSAM kKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
static_assert(kKeyAccess == 0x2001f);

// Opened keys travel as their handle's value. Kernel handles are multiples of four, so they
// never collide with the two root markers.
HKEY ToHkey(RegKey key) {
    if (key == kRegRootCurrentUser) {
        return HKEY_CURRENT_USER;
    }
    if (key == kRegRootLocalMachine) {
        return HKEY_LOCAL_MACHINE;
    }
    return reinterpret_cast<HKEY>(key);
}

RegKey FromHkey(HKEY key) {
    return reinterpret_cast<RegKey>(key);
}

// A value name of the ANSI code page in UTF-16, for the wide functions.
bool Widen(const char* name, std::wstring& wide) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
    wide.pop_back();  // the NUL that the count included
    return true;
}

class Win32RegistrySession : public RegistrySession {
public:
    int32_t CreateKey(RegKey parent, const char* name, RegKey* key) override {
        // The handle is inheritable; the key gets the default security descriptor.
        SECURITY_ATTRIBUTES security{};
        security.nLength = sizeof security;
        security.lpSecurityDescriptor = nullptr;
        security.bInheritHandle = TRUE;
        HKEY created = nullptr;
        LONG status = ::RegCreateKeyExA(ToHkey(parent), name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        kKeyAccess, &security, &created, nullptr);
        if (status == ERROR_SUCCESS) {
            *key = FromHkey(created);
        }
        return status;
    }

    int32_t OpenKey(RegKey parent, const char* name, RegKey* key) override {
        HKEY opened = nullptr;
        LONG status = ::RegOpenKeyExA(ToHkey(parent), name, 0, kKeyAccess, &opened);
        if (status == ERROR_SUCCESS) {
            *key = FromHkey(opened);
        }
        return status;
    }

    int32_t SetValue(RegKey key, const char* name, uint32_t type, const void* data,
                     uint32_t size) override {
        return ::RegSetValueExA(ToHkey(key), name, 0, type, static_cast<const BYTE*>(data), size);
    }

    int32_t QueryValue(RegKey key, const char* name, void* data, uint32_t* size) override {
        DWORD length = *size;
        LONG status = ::RegQueryValueExA(ToHkey(key), name, nullptr, nullptr,
                                         static_cast<BYTE*>(data), &length);
        *size = length;
        return status;
    }

    int32_t QueryValueText(RegKey key, const char* name, void* data, uint32_t* size) override {
        std::wstring wideName;
        if (name != nullptr && !Widen(name, wideName)) {
            return ERROR_INVALID_PARAMETER;
        }
        const wchar_t* valueName = name != nullptr ? wideName.c_str() : nullptr;
        DWORD type = 0;
        DWORD bytes = 0;
        LONG status = ::RegQueryValueExW(ToHkey(key), valueName, nullptr, &type, nullptr, &bytes);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            return QueryValue(key, name, data, size);  // no characters to narrow
        }
        std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
        status = ::RegQueryValueExW(ToHkey(key), valueName, nullptr, &type,
                                    reinterpret_cast<BYTE*>(wide.data()), &bytes);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        wide.resize(bytes / sizeof(wchar_t));
        std::string text;
        if (!wide.empty()) {
            const int length = static_cast<int>(wide.size());
            const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0,
                                                     nullptr, nullptr);
            if (needed <= 0) {
                return ERROR_INVALID_DATA;
            }
            text.resize(static_cast<size_t>(needed));
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr,
                                  nullptr);
        }
        const uint32_t capacity = *size;
        *size = static_cast<uint32_t>(text.size());
        if (data == nullptr) {
            return ERROR_SUCCESS;
        }
        if (text.size() > capacity) {
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, text.data(), text.size());
        return ERROR_SUCCESS;
    }

    int32_t DeleteKey(RegKey parent, const char* name) override {
        return ::RegDeleteKeyA(ToHkey(parent), name);
    }

    void CloseKey(RegKey key) override {
        if (key != kRegRootCurrentUser && key != kRegRootLocalMachine) {
            ::RegCloseKey(ToHkey(key));
        }
    }

    int32_t Finish() override { return ERROR_SUCCESS; }
};

}  // namespace

std::unique_ptr<RegistrySession> OpenRegistrySession() {
    return std::make_unique<Win32RegistrySession>();
}

std::string RegistryProblem() {
    return {};
}

}  // namespace tabrel
