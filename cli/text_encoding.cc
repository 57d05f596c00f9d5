#include "cli/text_encoding.h"

#include <cstdint>
#include <cstdio>

namespace tabrel {
namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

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
    codePoint = byte(offset) & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byte(offset + i))) {
            return false;
        }
        codePoint = (codePoint << 6) | (byte(offset + i) & 0x3Fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return codePoint >= kSmallest[length] && codePoint <= 0x10FFFF &&
           (codePoint < 0xD800 || codePoint > 0xDFFF);
}

namespace {

std::string Hex(const char* format, uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(value));
    return buffer;
}

}  // namespace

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

size_t CompleteUtf8Prefix(std::string_view text) {
    // Back up over at most three continuation bytes to the lead byte of the last sequence.
    size_t start = text.size();
    for (size_t back = 0; back < 4 && start > 0; ++back) {
        --start;
        auto byte = static_cast<unsigned char>(text[start]);
        if (!IsContinuation(byte)) {
            size_t length = Utf8SequenceLength(byte);
            return length > text.size() - start ? start : text.size();
        }
    }
    return text.size();
}

CharacterFault ClassifyBadCharacter(TextDirection direction, std::string_view text, size_t offset) {
    constexpr uint32_t kReplacementCharacter = 0xFFFD;
    if (direction == TextDirection::kWindows1252ToUtf8) {
        return CharacterFault::kUndefinedByte;
    }
    uint32_t codePoint = 0;
    if (offset >= text.size() || !DecodeUtf8(text, offset, codePoint)) {
        return CharacterFault::kInvalidUtf8;
    }
    return codePoint == kReplacementCharacter ? CharacterFault::kReplacementCharacter
                                              : CharacterFault::kNoWindows1252Form;
}

std::string DescribeBadCharacter(TextDirection direction, std::string_view text, size_t offset) {
    if (offset >= text.size()) {
        return "unexpected end of the text";
    }
    auto byte = static_cast<unsigned char>(text[offset]);
    if (direction == TextDirection::kWindows1252ToUtf8) {
        return Hex("byte 0x%02X is no Windows-1252 character", byte);
    }
    uint32_t codePoint = 0;
    if (!DecodeUtf8(text, offset, codePoint)) {
        return Hex("invalid UTF-8 (byte 0x%02X)", byte);
    }
    return Hex("U+%04X has no Windows-1252 form", codePoint);
}

}  // namespace tabrel
