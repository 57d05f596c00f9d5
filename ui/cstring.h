// CString: the dialog program's single-byte string, a small value class over std::string with
// the operations the dialog code uses. Positions count from 0 and a search that finds nothing
// gives -1. Where it differs from other string classes of that name:
//   - Left and Mid clamp their counts: a negative count gives an empty string, a count past the
//     end takes what is there.
//   - A CString cannot travel through "..." (printf, wsprintf): pass c_str().
//   - MakeLower lowers only A to Z among single-byte characters (see below).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tabrel::ui {

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit by design
    CString(std::string text) : m_text(std::move(text)) {}   // NOLINT: implicit by design

    CString& operator=(const char* text) {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& more) {
        m_text += more.m_text;
        return *this;
    }
    CString& operator+=(const char* more) {
        m_text += more ? more : "";
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) = default;
    friend bool operator==(const CString& a, const char* b) { return a.m_text == b; }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: implicit by design
    const std::string& str() const { return m_text; }

    // Returns the position of the first c, or -1.
    int Find(char c) const;
    // Returns the position of the first occurrence of text, or -1; an empty text is found at 0.
    int Find(const char* text) const;
    // Returns the first count characters.
    CString Left(int count) const;
    // Returns count characters from first on.
    CString Mid(int first, int count) const;
    // Lowers the letters A to Z; other single-byte characters stay as they are. On Windows, a
    // double-byte character of the system's code page is lowered as one character through the
    // system's mapping, so its second byte is never taken for a letter of its own.
    void MakeLower();

private:
    std::string m_text;
};

}  // namespace tabrel::ui
