// Sets a value of the regional settings ("sList", "sDecimal") from UTF-8 text as the system
// holds it: in the Win32 registry in UTF-16, as the Control Panel writes it (the ANSI functions
// cannot write a character that their code page lacks); natively the text's bytes in the test's
// registry file (TestRegistry), as a .reg file saved in UTF-8 holds them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "desktop/registry_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tabrel::testing {

inline constexpr char kInternationalKey[] = "HKEY_CURRENT_USER\\Control Panel\\International";

inline void SetRegionalText(const char* name, const std::string& utf8) {
#ifdef _WIN32
    std::wstring wide(utf8.size() + 1, L'\0');
    const int length = utf8.empty()
                           ? 0
                           : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                   static_cast<int>(utf8.size()), wide.data(),
                                                   static_cast<int>(wide.size()));
    ASSERT_TRUE(utf8.empty() || length > 0) << "no UTF-8: " << utf8;
    wide.resize(static_cast<size_t>(length) + 1);
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\International", wideName.c_str(),
                          REG_SZ, wide.data(), static_cast<DWORD>(wide.size() * sizeof(wchar_t))),
        ERROR_SUCCESS);
#else
    std::string text = utf8;
    ASSERT_EQ(RegPathValue(kInternationalKey, name, text.data(), nullptr), kRegSuccess) << name;
#endif
}

}  // namespace tabrel::testing
