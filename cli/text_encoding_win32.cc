// ConvertText through the Win32 code page functions: Windows-1252 is code page 1252.
#include <windows.h>

#include <climits>
#include <cstdio>

#include "cli/text_encoding.h"
#include "platform/path_text.h"

namespace tabrel {
namespace {

constexpr UINT kWindows1252 = 1252;

// Converts a piece of at most INT_MAX bytes; false when any character fails.
bool ConvertPiece(TextDirection direction, std::string_view text, std::string& out) {
    if (text.empty()) {
        return true;
    }
    if (text.size() > INT_MAX / 4) {
        return false;
    }
    bool toUtf8 = direction == TextDirection::kWindows1252ToUtf8;
    const int length = static_cast<int>(text.size());
    std::wstring wide(text.size(), L'\0');
    if (toUtf8) {
        for (char c : text) {
            if (IsUndefinedInWindows1252(static_cast<unsigned char>(c))) {
                return false;
            }
        }
    }
    int wideLength =
        MultiByteToWideChar(toUtf8 ? kWindows1252 : CP_UTF8, toUtf8 ? 0 : MB_ERR_INVALID_CHARS,
                            text.data(), length, wide.data(), length);
    if (wideLength <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(wideLength));
    if (!toUtf8) {
        // Windows gives the undefined bytes to the C1 controls U+0081 and so on; they are no
        // characters of Windows-1252.
        for (wchar_t w : wide) {
            if (w < 0x100 && IsUndefinedInWindows1252(static_cast<unsigned char>(w))) {
                return false;
            }
        }
    }
    std::string narrow(3 * wide.size(), '\0');
    BOOL usedDefault = FALSE;
    int narrowLength = WideCharToMultiByte(
        toUtf8 ? CP_UTF8 : kWindows1252, toUtf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
        narrow.data(), static_cast<int>(narrow.size()), nullptr, toUtf8 ? nullptr : &usedDefault);
    if (narrowLength <= 0 || usedDefault) {
        return false;
    }
    out.append(narrow.data(), static_cast<size_t>(narrowLength));
    return true;
}

}  // namespace

void KeepTextConversions() {
    // Nothing to load: the conversion needs no file.
}

bool ConvertText(TextDirection direction, std::string_view text, std::string& out,
                 size_t* badOffset) {
    const size_t start = out.size();
    if (ConvertPiece(direction, text, out)) {
        return true;
    }
    // Find the character that failed, one character at a time: a Windows-1252 character is
    // one byte, a UTF-8 one runs up to the next byte that is no continuation byte.
    out.resize(start);
    size_t at = 0;
    while (at < text.size()) {
        size_t next = at + 1;
        if (direction == TextDirection::kUtf8ToWindows1252) {
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                ++next;
            }
        }
        if (!ConvertPiece(direction, text.substr(at, next - at), out)) {
            break;
        }
        at = next;
    }
    *badOffset = at;
    return false;
}

std::string FileNameToWindows1252(std::string_view name, std::string& out) {
    if (NarrowTextIsUtf8()) {
        return Utf8FileNameToWindows1252(name, out);  // the command-line tool's names
    }
    if (name.empty()) {
        return {};
    }
    if (name.size() > INT_MAX / 4) {
        return "the name is too long";
    }
    const int length = static_cast<int>(name.size());
    std::wstring wide(name.size(), L'\0');
    int wideLength = MultiByteToWideChar(CP_ACP, 0, name.data(), length, wide.data(), length);
    if (wideLength <= 0) {
        return "the name is not text of the ANSI code page";
    }
    for (int i = 0; i < wideLength; ++i) {
        wchar_t w = wide[static_cast<size_t>(i)];
        char narrow[8];
        BOOL usedDefault = FALSE;
        int got = WideCharToMultiByte(kWindows1252, WC_NO_BEST_FIT_CHARS, &w, 1, narrow,
                                      sizeof narrow, nullptr, &usedDefault);
        if (got != 1 || usedDefault ||
            (w < 0x100 && IsUndefinedInWindows1252(static_cast<unsigned char>(w)))) {
            char text[64];
            std::snprintf(text, sizeof text, "U+%04X has no Windows-1252 form",
                          static_cast<unsigned>(w));
            return text;
        }
        out.push_back(narrow[0]);
    }
    return {};
}

}  // namespace tabrel
