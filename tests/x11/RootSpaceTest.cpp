// Root pixels and Qt's device-independent pixels, on screens of different scales side by side:
// a HiDPI laptop screen at scale 2 left of a monitor at scale 1. Qt keeps each screen's corner
// where the X server has it and divides the rest by that screen's own scale.

#include "platform/x11/RootSpace.h"

#include <gtest/gtest.h>

#include <vector>

using platform::x11::RootSpace;

namespace {

RootSpace laptopAndMonitor() {
    return RootSpace({
        {QRectF(0, 0, 3200, 2000), QRectF(0, 0, 1600, 1000), 2.0},
        {QRectF(3200, 0, 1920, 1080), QRectF(3200, 0, 1920, 1080), 1.0},
    });
}

struct PointCase {
    const char* where;
    QPointF root;
    QPointF qt;
};

TEST(RootSpaceTest, APointGoesByTheScaleOfItsOwnScreen) {
    const RootSpace space = laptopAndMonitor();
    const std::vector<PointCase> cases = {
        {"the laptop's corner", QPointF(0, 0), QPointF(0, 0)},
        {"inside the laptop", QPointF(1000, 600), QPointF(500, 300)},
        {"the laptop's far corner", QPointF(3199, 1999), QPointF(1599.5, 999.5)},
        {"the monitor's corner", QPointF(3200, 0), QPointF(3200, 0)},
        {"inside the monitor", QPointF(4000, 500), QPointF(4000, 500)},
        // Off every screen (a window dragged above the top): the nearest screen's scale.
        {"above the laptop", QPointF(400, -100), QPointF(200, -50)},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(space.toQt(c.root), c.qt) << c.where;
        EXPECT_EQ(space.toRoot(c.qt), c.root) << c.where;
    }
}

TEST(RootSpaceTest, ARectangleGoesByTheScreenOfItsCentre) {
    const RootSpace space = laptopAndMonitor();
    // On the laptop: halved, corner and size.
    EXPECT_EQ(space.toQt(QRectF(1624, 340, 956, 1150)), QRectF(812, 170, 478, 575));
    EXPECT_EQ(space.toRoot(QRectF(812, 170, 478, 575)), QRectF(1624, 340, 956, 1150));
    // Reaching from the monitor onto the laptop, its centre on the monitor: unscaled.
    EXPECT_EQ(space.toQt(QRectF(3000, 100, 800, 600)), QRectF(3000, 100, 800, 600));
}

TEST(RootSpaceTest, WithoutScreensBothSpacesAreTheSame) {
    const RootSpace space;
    EXPECT_EQ(space.toQt(QPointF(1281, 787)), QPointF(1281, 787));
    EXPECT_EQ(space.toRoot(QRectF(601, 620, 800, 600)), QRectF(601, 620, 800, 600));
}

} // namespace
