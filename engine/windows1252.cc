#include "engine/windows1252.h"

#include <array>

namespace tabrel {
namespace {

// The characters of the bytes 0x80 to 0x9F; 0 for the undefined ones. Every other byte is the
// character of its own number (ISO 8859-1).
constexpr std::array<uint16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

}  // namespace

void AppendUtf8(uint32_t codePoint, std::string& out) {
    auto put = [&out](uint32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else {
        // Windows-1252 has nothing beyond the Basic Multilingual Plane.
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

bool Windows1252ToCodePoint(unsigned char byte, uint32_t& codePoint) {
    if (byte < 0x80 || byte > 0x9F) {
        codePoint = byte;
        return true;
    }
    codePoint = kHighControls[byte - 0x80u];
    return codePoint != 0;
}

bool CodePointToWindows1252(uint32_t codePoint, unsigned char& byte) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace tabrel
