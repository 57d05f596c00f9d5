// Long words of a message box's text cut to fit a width: the system's boxes break lines only
// at blanks, so that a long path, which has none, makes a box wider than the screen with its
// text cut on both sides. Only such words are broken; the system wraps the rest of the text as
// it does. The breaks that this adds are CR LF, the text's own line ends LF alone, so that the
// text without them is the text given.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tabrel::ui {

// The line break that FitBoxText adds.
inline constexpr std::string_view kAddedBreak = "\r\n";

// Breaks each word of text (a run of characters without blanks or line ends) whose width, as
// width measures it, exceeds maxWidth, into pieces that fit: each after its last "\" or "/"
// that fits, else after as many characters as fit (at least one). width must grow with the
// text.
std::string FitBoxText(std::string_view text, long maxWidth,
                       const std::function<long(std::string_view)>& width);

// The text that FitBoxText was given: its added breaks taken out.
std::string WithoutAddedBreaks(std::string_view text);

// The widest word that a box may hold on a work area of this width: two thirds of it, which
// leaves room for the box's icon, margins and frame.
long BoxTextWidthFor(long workAreaWidth);

}  // namespace tabrel::ui
