// Narrow text (path_text.h) and the UTF-16 of the wide Win32 calls, in the process's code page.
// Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tabrel::native {

// Converts narrow text to UTF-16. False when it is no text of the code page (bytes that are no
// UTF-8); *wide is then empty.
bool ToWide(std::string_view text, std::wstring* wide);
// Converts UTF-16 to narrow text. In UTF-8 every character converts; in the ANSI code page one
// that it lacks becomes "?", as the system's ANSI calls give it.
std::string ToNarrow(std::wstring_view wide);

// A narrow path as the wide calls take it: valid() is false when the text does not convert,
// and the calls then fail with ERROR_INVALID_NAME.
class WidePath {
public:
    explicit WidePath(std::string_view path) : m_valid(ToWide(path, &m_wide)) {}
    bool valid() const { return m_valid; }
    const wchar_t* c_str() const { return m_wide.c_str(); }
    const std::wstring& text() const { return m_wide; }

private:
    std::wstring m_wide;
    bool m_valid;
};

}  // namespace tabrel::native
