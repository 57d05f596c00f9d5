/*
 * Searches, cuts and lowers the dialog's strings by byte position, turning npos into -1 and
 * clamping positions before substr sees them.
 */
#include "ui/cstring.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/text.h"

namespace tabrel::ui {

int CString::Find(char c) const {
    size_t at = m_text.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text) const {
    size_t at = m_text.find(text ? text : "");
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
    if (count <= 0) {
        return CString();
    }
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first, int count) const {
    if (first < 0) {
        first = 0;
    }
    // substr throws for a start past the end, so such a start is answered here with an empty
    // string.
    if (count <= 0 || static_cast<size_t>(first) >= m_text.size()) {
        return CString();
    }
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

void CString::MakeLower() {
    for (size_t i = 0; i < m_text.size(); ++i) {
        char& c = m_text[i];
#ifdef _WIN32
        // A lead byte that ends the text has no second byte to lower with it, so it falls through
        // to LowerAscii.
        if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < m_text.size()) {
            ::CharLowerBuffA(&c, 2);
            ++i;
            continue;
        }
#endif
        c = LowerAscii(c);
    }
}

}  // namespace tabrel::ui
