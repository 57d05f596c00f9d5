// Where a pop-up opens over its owner.
#include "ui/placement.h"

#include <gtest/gtest.h>

namespace tabrel::ui {
namespace {

TEST(PlacementTest, CentredOverTheOwnerInsideTheWorkArea) {
    const ScreenBox work{0, 0, 1024, 740};
    struct Case {
        const char* what;
        ScreenBox owner;
        long x;
        long y;
    } cases[] = {
        {"centred", {300, 200, 700, 400}, 400, 250},
        {"owner near the left and top edges", {-100, -50, 100, 50}, 0, 0},
        {"owner near the right and bottom edges", {900, 700, 1100, 800}, 824, 640},
    };
    const ScreenBox window{0, 0, 200, 100};
    for (const Case& c : cases) {
        ScreenPoint corner = CentredOver(window, c.owner, work);
        EXPECT_EQ(corner.x, c.x) << c.what;
        EXPECT_EQ(corner.y, c.y) << c.what;
    }
    // A window larger than the work area keeps its top-left corner inside.
    ScreenPoint corner = CentredOver({0, 0, 2000, 1000}, {300, 200, 700, 400}, work);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
}

}  // namespace
}  // namespace tabrel::ui
