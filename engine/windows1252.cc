/*
 * Converts single characters between Windows-1252 bytes, code points and UTF-8 sequences, with no
 * state and no locale. Both Windows-1252 directions share one table for the bytes 0x80 to 0x9F, so
 * they stay inverse to each other when an entry changes. On the UTF-8 side the decoder takes its
 * length from the lead byte and then checks what the lead alone cannot show.
 */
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
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// offset must lie inside text, because the lead byte is read before any bound is checked. After a
// false return codePoint may hold a half-built value.
bool DecodeUtf8(std::string_view text, size_t offset, uint32_t& codePoint) {
    auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t length = Utf8SequenceLength(byte(offset));
    if (length == 0 || offset + length > text.size()) {
        return false;
    }
    if (length == 1) {
        codePoint = byte(offset);
        return true;
    }
    // The mask keeps the payload bits of the lead. E2 82 AC has length 3 and mask 0x0F, giving
    // 0x2, then 0x82, then 0x20AC.
    codePoint = byte(offset) & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(offset + i) & 0xC0) != 0x80) {
            return false;
        }
        codePoint = (codePoint << 6) | (byte(offset + i) & 0x3Fu);
    }
    // Indexed by length: E0 80 80 has a valid lead but decodes to 0, below 0x800, so it is refused
    // as overlong.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return codePoint >= kSmallest[length] && codePoint <= 0x10FFFF &&
           (codePoint < 0xD800 || codePoint > 0xDFFF);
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
    // Code points 0x80 to 0x9F also come here and fail, since the table holds none of them.
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace tabrel
