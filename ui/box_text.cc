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

// Where a line that fits up to fitting characters is broken: after its last blank there or
// right after it (a blank at the end of a line takes no room), else after its last path
// separator there, else at fitting.
size_t BreakAt(std::string_view line, size_t fitting) {
    size_t at = line.substr(0, fitting + 1).find_last_of(' ');
    if (at == std::string_view::npos || at + 1 >= line.size()) {
        at = line.substr(0, fitting).find_last_of("\\/");
    }
    return at != std::string_view::npos && at + 1 < line.size() ? at + 1 : fitting;
}

}  // namespace

std::string FitBoxText(std::string_view text, long maxWidth,
                       const std::function<long(std::string_view)>& width) {
    std::string fitted;
    fitted.reserve(text.size() + text.size() / 16);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (line.size() > 1 && width(line) > maxWidth) {
            size_t at = BreakAt(line, FittingLength(line, maxWidth, width));
            fitted.append(line.substr(0, at));
            fitted.append(kAddedBreak);
            line.remove_prefix(at);
        }
        fitted.append(line);
        if (end == std::string_view::npos) {
            break;
        }
        fitted.push_back('\n');
        start = end + 1;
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
