// A fixture for tests of the Palm user and the settings: a registry of their own, and helpers
// that seed and read it through the registry path layer. Natively the registry is a file store
// in a fresh folder (TestRegistry); under Windows it is the real registry, from which the
// product key is removed before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "desktop/registry_path.h"
#include "tests/test_registry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tabrel::testing {

// Whether a lookup leaves the keys of its path behind. The Win32 registry makes them; the file
// store writes nothing for a lookup, so they are gone when the lookup's session ends.
#ifdef _WIN32
inline constexpr bool kLookupsLeaveKeys = true;
#else
inline constexpr bool kLookupsLeaveKeys = false;
#endif

inline constexpr char kProductKey[] = "HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel";

class DesktopRegistryTest : public ::testing::Test {
protected:
#ifdef _WIN32
    void SetUp() override { ClearProductKey(); }
    void TearDown() override { ClearProductKey(); }
#endif

    static void Write(const std::string& key, const char* name, const std::string& text) {
        std::string buffer = text;
        ASSERT_EQ(RegPathValue(key.c_str(), name, buffer.data(), nullptr), kRegSuccess) << key;
    }

    // Returns the value's text, empty when missing; the read creates the key path.
    static std::string Read(const std::string& key, const char* name) {
        char buffer[512] = "";
        RegPathValue(key.c_str(), name, buffer, nullptr);
        return buffer;
    }

    // Returns whether the key exists, removing it when it does: RegDeletePath opens without
    // creating. Only for keys without subkeys at the end of a test.
    static bool ExistsRemoving(const std::string& key) {
        return RegDeletePath(key.c_str()) == kRegSuccess;
    }

    static std::string UserKey(int n) {
        return std::string(kProductKey) + "\\User" + std::to_string(n);
    }

private:
#ifdef _WIN32
    static void ClearProductKey() {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Marlowen");
    }
#endif
    TestRegistry m_registry;
};

}  // namespace tabrel::testing
