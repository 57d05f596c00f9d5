/*
 * Converts text between Windows-1252 and UTF-8 with the engine's table and explains the characters
 * that do not convert. A conversion stops at the first bad character and gives its byte offset;
 * ClassifyBadCharacter and DescribeBadCharacter take the same direction, text and offset and
 * decode that place again to tell what is wrong. Output is appended, so a failed conversion leaves
 * the part before the bad character in out.
 */
#include "cli/text_encoding.h"

#include <cstdint>
#include <cstdio>

namespace tabrel {
namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// Sets badOffset only on failure, as an offset in bytes, not characters.
bool ConvertWindows1252ByTable(TextDirection direction, std::string_view text, std::string& out,
                               size_t* badOffset) {
    if (direction == TextDirection::kWindows1252ToUtf8) {
        out.reserve(out.size() + text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t codePoint = 0;
            if (!Windows1252ToCodePoint(static_cast<unsigned char>(text[i]), codePoint)) {
                *badOffset = i;
                return false;
            }
            AppendUtf8(codePoint, out);
        }
        return true;
    }
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8(text, i, codePoint) || !CodePointToWindows1252(codePoint, byte)) {
            *badOffset = i;
            return false;
        }
        out.push_back(static_cast<char>(byte));
        // Only a sequence that has just decoded is stepped over, so i stands at the start of a
        // character each time round.
        i += Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    }
    return true;
}

namespace {

std::string Hex(const char* format, uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(value));
    return buffer;
}

}  // namespace

// Returns how many bytes can be converted without cutting a character: for "a" followed by E2 82,
// the lead byte wants 3 bytes and 2 are there, so the result is 1.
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
    // Empty text, or four continuation bytes at the end: nothing is held back, and the conversion
    // reports the bad bytes.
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
    // U+FFFD has no Windows-1252 form either, so it is told apart here. The offset must be one
    // where a conversion failed, since a character that does convert would also be given
    // kNoWindows1252Form.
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

// By the engine's own table, so that a name needs no iconv (whose tables a process that has
// run out of open files cannot load, and then never loads).
std::string Utf8FileNameToWindows1252(std::string_view name, std::string& out) {
    // An empty result means success, so an empty name succeeds and adds nothing to out.
    for (size_t at = 0; at < name.size();) {
        uint32_t codePoint = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8(name, at, codePoint) || !CodePointToWindows1252(codePoint, byte)) {
            return DescribeBadCharacter(TextDirection::kUtf8ToWindows1252, name, at);
        }
        out.push_back(static_cast<char>(byte));
        at += Utf8SequenceLength(static_cast<unsigned char>(name[at]));
    }
    return {};
}

}  // namespace tabrel
