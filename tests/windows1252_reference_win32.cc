#include <windows.h>

#include "tests/windows1252_reference.h"

namespace tabrel::testing {

std::vector<uint32_t> SystemWindows1252Characters(const std::string& text) {
    std::vector<uint32_t> out;
    for (char c : text) {
        wchar_t wide = 0;
        // Code page 1252 has no character outside the Basic Multilingual Plane.
        if (MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) != 1) {
            wide = static_cast<wchar_t>(static_cast<unsigned char>(c));
        }
        out.push_back(static_cast<uint32_t>(wide));
    }
    return out;
}

}  // namespace tabrel::testing
