#include "ui/placement.h"

#include <algorithm>

namespace tabrel::ui {
namespace {

// The start of a span of size length centred on the span from ownerStart to ownerEnd, kept
// between workStart and workEnd.
long CentredStart(long length, long ownerStart, long ownerEnd, long workStart, long workEnd) {
    long start = ownerStart + (ownerEnd - ownerStart - length) / 2;
    start = std::min(start, workEnd - length);
    return std::max(start, workStart);
}

}  // namespace

ScreenPoint CentredOver(const ScreenBox& window, const ScreenBox& owner, const ScreenBox& work) {
    return {
        CentredStart(window.right - window.left, owner.left, owner.right, work.left, work.right),
        CentredStart(window.bottom - window.top, owner.top, owner.bottom, work.top, work.bottom)};
}

}  // namespace tabrel::ui
