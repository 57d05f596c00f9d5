#include "engine/text_rewrites.h"

#include <cstdint>

#include "engine/windows1252.h"
#include "engine/workbook_text.h"

namespace tabrel {
namespace {

// A line end, with a carriage return beside a line feed, or alone, as one line feed.
std::string LineEndsAsLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            const char pair = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == pair) {
                ++i;
            }
            out.push_back('\n');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The five bytes that Windows-1252 leaves undefined, which a workbook holds as the control
// characters of their numbers.
bool IsUndefinedByte(uint32_t byte) {
    uint32_t codePoint = 0;
    return byte >= 0x80 && byte <= 0x9F &&
           !Windows1252ToCodePoint(static_cast<unsigned char>(byte), codePoint);
}

// A control character that a spreadsheet may drop: U+0001-U+001F but tab and line feed, DEL,
// and the five undefined bytes.
bool MayBeDropped(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F || IsUndefinedByte(byte);
}

// now is recorded with some of its control characters left out.
bool ControlsDropped(std::string_view recorded, std::string_view now) {
    size_t at = 0;
    for (char c : recorded) {
        if (at < now.size() && now[at] == c) {
            ++at;
        } else if (!MayBeDropped(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return at == now.size();
}

// recorded with each _xHHHH_ read as the character it names, left to right, as a workbook
// reader reads a text; nothing when one names a character that no database text holds.
std::optional<std::string> EscapesUndone(std::string_view recorded) {
    std::string out;
    for (size_t i = 0; i < recorded.size(); ++i) {
        uint32_t codePoint = 0;
        if (!ReadEscape(recorded, i, codePoint)) {
            out.push_back(recorded[i]);
            continue;
        }
        unsigned char byte = 0;
        if (codePoint == 0 || !WorkbookByte(codePoint, byte)) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(byte));
        i += kWorkbookEscapeLength - 1;
    }
    return out;
}

std::optional<TextRewrite> KnownRewrite(std::string_view recorded, std::string_view now) {
    if (LineEndsAsLineFeeds(recorded) == LineEndsAsLineFeeds(now)) {
        return TextRewrite::kLineEnds;
    }
    if (ControlsDropped(recorded, now)) {
        return TextRewrite::kControlsDropped;
    }
    if (EscapesUndone(recorded) == now) {
        return TextRewrite::kEscapesUndone;
    }
    return std::nullopt;
}

}  // namespace

bool HoldsEscape(std::string_view text) {
    return EscapesUndone(text) != text;
}

std::optional<TextRewrite> RecognizeRewrite(std::string_view recorded,
                                            const std::optional<std::string>& copy,
                                            std::string_view now) {
    if (now == recorded) {
        return std::nullopt;
    }
    if (copy) {
        if (now != *copy) {
            return std::nullopt;
        }
        // An escape that names a character that no database text holds comes back as no
        // database text: the copy alone tells it.
        return KnownRewrite(recorded, now)
            .value_or(HoldsEscape(recorded) ? TextRewrite::kEscapesUndone : TextRewrite::kOther);
    }
    return KnownRewrite(recorded, now);
}

}  // namespace tabrel
