#include "ui/box_text.h"

namespace tabrel::ui {
namespace {

// How many characters of line, from its start, fit into maxWidth (at least one).
size_t FittingLength(std::string_view line, long maxWidth,
                     const std::function<long(std::string_view)>& width) {
    size_t low = 1;  // fits, or is taken all the same
    size_t high = line.size();
    while (low < high) {
        size_t middle = low + (high - low + 1) / 2;
        if (width(line.substr(0, middle)) <= maxWidth) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Where a word that fits up to fitting characters is broken: after its last path separator
// there, else at fitting.
size_t BreakAt(std::string_view word, size_t fitting) {
    size_t at = word.substr(0, fitting).find_last_of("\\/");
    return at != std::string_view::npos && at + 1 < word.size() ? at + 1 : fitting;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string FitBoxText(std::string_view text, long maxWidth,
                       const std::function<long(std::string_view)>& width) {
    std::string fitted;
    fitted.reserve(text.size() + text.size() / 16);
    size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            fitted.push_back(text[at++]);
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        std::string_view word = text.substr(at, end - at);
        while (word.size() > 1 && width(word) > maxWidth) {
            size_t cut = BreakAt(word, FittingLength(word, maxWidth, width));
            fitted.append(word.substr(0, cut));
            fitted.append(kAddedBreak);
            word.remove_prefix(cut);
        }
        fitted.append(word);
        at = end;
    }
    return fitted;
}

std::string WithoutAddedBreaks(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text.substr(at, kAddedBreak.size()) == kAddedBreak) {
            at += kAddedBreak.size();
        } else {
            plain.push_back(text[at++]);
        }
    }
    return plain;
}

long BoxTextWidthFor(long workAreaWidth) {
    return workAreaWidth * 2 / 3;
}

}  // namespace tabrel::ui
