// Narrow text on Windows: the ANSI code page, or UTF-8 for a program that asks for it.
#include <windows.h>

#include <atomic>
#include <climits>

#include "platform/path_text.h"
#include "platform/wide_text_win32.h"

namespace tabrel {
namespace {

std::atomic<UINT> g_codePage{CP_ACP};

}  // namespace

void UseUtf8NarrowText() {
    g_codePage.store(CP_UTF8);
}

bool FileNamesAreText() {
    return true;
}

bool NarrowTextIsUtf8() {
    return g_codePage.load() == CP_UTF8;
}

namespace native {

bool ToWide(std::string_view text, std::wstring* wide) {
    wide->clear();
    if (text.empty()) {
        return true;
    }
    if (text.size() > INT_MAX) {
        return false;
    }
    const UINT codePage = g_codePage.load();
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(text.size());
    // Each byte gives at most one UTF-16 unit.
    wide->resize(text.size());
    int got = ::MultiByteToWideChar(codePage, flags, text.data(), length, wide->data(), length);
    if (got <= 0) {
        wide->clear();
        return false;
    }
    wide->resize(static_cast<size_t>(got));
    return true;
}

std::string ToNarrow(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX / 4) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    // A UTF-16 unit gives at most three bytes of UTF-8 (a pair of them four).
    std::string narrow(3 * wide.size(), '\0');
    int got = ::WideCharToMultiByte(g_codePage.load(), 0, wide.data(), length, narrow.data(),
                                    static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return narrow;
}

}  // namespace native

std::filesystem::path FsPath(std::string_view path) {
    std::wstring wide;
    if (!native::ToWide(path, &wide)) {
        // A name no file has: the calls fail as for a missing file.
        return std::filesystem::path(L"\\\\?\\invalid\\name");
    }
    return std::filesystem::path(wide);
}

std::string NarrowPath(const std::filesystem::path& path) {
    return native::ToNarrow(path.native());
}

}  // namespace tabrel
