// Where a pop-up window opens: centred over its owner, as far as the screen's work area allows.
#pragma once

namespace tabrel::ui {

// A rectangle in screen coordinates, right and bottom exclusive (as RECT).
struct ScreenBox {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

struct ScreenPoint {
    long x = 0;
    long y = 0;
};

// The top-left corner that puts window's centre on owner's centre, then moves it into work
// where it would stand out of it (its top-left corner staying inside when it is larger).
ScreenPoint CentredOver(const ScreenBox& window, const ScreenBox& owner, const ScreenBox& work);

}  // namespace tabrel::ui
