// The text of a message box cut into lines that fit a width: the system's boxes break lines
// only at blanks, so that a long path, which has none, makes a box wider than the screen with
// its text cut on both sides. The lines that this adds end in CR LF, the text's own in LF
// alone, so that the text without them is the text given.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tabrel::ui {

// The line break that FitBoxText adds.
inline constexpr std::string_view kAddedBreak = "\r\n";

// Breaks each line of text (lines end in LF) whose width, as width measures it, exceeds
// maxWidth: after the last blank that lets the line fit, else after the last "\" or "/", else
// after as many characters as fit (at least one). width must grow with the text.
std::string FitBoxText(std::string_view text, long maxWidth,
                       const std::function<long(std::string_view)>& width);

// The text that FitBoxText was given: its added breaks taken out.
std::string WithoutAddedBreaks(std::string_view text);

// The widest text line that a box may hold on a work area of this width: two thirds of it,
// which leaves room for the box's icon, margins and frame.
long BoxTextWidthFor(long workAreaWidth);

}  // namespace tabrel::ui
