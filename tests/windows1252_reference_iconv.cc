/*
 * Converts one byte per iconv call, so that a byte iconv rejects can be replaced by its own number
 * without touching its neighbours.
 */
#include <iconv.h>

#include <stdexcept>

#include "tests/windows1252_reference.h"

namespace tabrel::testing {

std::vector<uint32_t> SystemWindows1252Characters(const std::string& text) {
    std::vector<uint32_t> out;
    // Naming the byte order keeps iconv from writing a byte order mark, for which u has no room.
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv knows no WINDOWS-1252");
    }
    for (char c : text) {
        char in[1] = {c};
        uint32_t u = 0;
        char* inp = in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(&u);
        size_t outLeft = sizeof u;
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
            // Puts the descriptor back in its initial state before the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            u = static_cast<unsigned char>(c);  // one of the five undefined bytes
        }
        out.push_back(u);
    }
    iconv_close(cd);
    return out;
}

}  // namespace tabrel::testing
