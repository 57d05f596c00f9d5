// Windows compares file names without regard to case, by the upper case of the ANSI code page.
#include <windows.h>

#include "cli/output_names.h"

namespace tabrel {

std::string OutputNameKey(const std::string& path) {
    std::string key = path;
    if (!key.empty()) {
        ::CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    }
    for (char& c : key) {
        if (c == '/') {
            c = '\\';
        }
    }
    return key;
}

}  // namespace tabrel
