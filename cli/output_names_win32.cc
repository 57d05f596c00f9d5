// Windows compares file names without regard to case, by the upper case of their UTF-16
// characters.
#include <windows.h>

#include "cli/output_names.h"
#include "platform/wide_text_win32.h"

namespace tabrel {

std::string OutputNameKey(const std::string& path) {
    std::wstring wide;
    if (!native::ToWide(path, &wide)) {
        return path;  // names no file (WidePath): compared as it is
    }
    if (!wide.empty()) {
        ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    }
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return native::ToNarrow(wide);
}

}  // namespace tabrel
