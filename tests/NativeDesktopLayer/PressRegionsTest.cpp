// The press regions the tap gets from the handlers: the X11 tap passes every press outside them
// on without asking the main thread, so a point any handler would take must lie in one of
// them, and they must follow the panels as they change.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"

#include "MouseTest.h"
#include "support/PanelRegistration.h"

#include <algorithm>
#include <vector>

namespace quorvane::mouse {
namespace {

const Rect kFirstPanel(277, 135, 432, 540);
const Rect kSecondPanel(731, 135, 432, 540);

class PressRegionsTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        DimmerSliderHandler::shared();
        runUntilIdle();
    }

    static std::vector<CGRect> published() {
        return input().publishedPressRegions().value_or(std::vector<CGRect>());
    }

    static bool inPublished(CGPoint point) {
        const std::vector<CGRect> regions = published();
        return std::any_of(regions.begin(), regions.end(),
                           [&](const CGRect& region) { return region.contains(point); });
    }

    static bool anyHandlerTakes(CGPoint point) {
        return std::any_of(tap().handlers().begin(), tap().handlers().end(),
                           [&](MouseEventHandler* handler) { return handler->canHandle(point); });
    }

    static MouseEventTapManager& tap() { return MouseEventTapManager::shared(); }
};

TEST_F(PressRegionsTest, EveryPointAHandlerWouldTakeLiesInThemAndTheWindowsDoNot) {
    makeArrangement({kFirstPanel, kSecondPanel});
    startApp(501, "com.example.editor");
    const uint32_t window = trackWindow(501, CGRect(kFirstPanel));
    quorvane::testing::putWindowInPanel(slot(1), window);
    background().BackgroundWindow::createPanelLayer();
    background().BackgroundWindow::redrawPanelLayer(false);
    runUntilIdle();
    ASSERT_EQ(PanInfo::getWindowsInTray(slot(1)).size(), 1u) << "the tray entry is drawn";

    int taken = 0;
    for (int x = 0; x < 1440; x += 2) {
        for (int y = 0; y < 900; y += 2) {
            const CGPoint point(x + 0.5, y + 0.5);
            if (anyHandlerTakes(point)) {
                ++taken;
                EXPECT_TRUE(inPublished(point)) << point.x << ", " << point.y;
            }
        }
    }
    EXPECT_GT(taken, 1000) << "the buttons, the dim strip, the tray entry and the edges";
    for (const uint64_t panel : {slot(1), slot(2)}) {
        EXPECT_FALSE(inPublished(middleOf(panel, TrackingAreas::windowArea)))
            << "a press on a panel's window is never held for the main thread";
    }
    EXPECT_FALSE(inPublished(at(20, 20))) << "nor one on the empty desktop";
}

// At once, without a turn of the main thread: it may stall before the next one.
TEST_F(PressRegionsTest, TheyFollowTheArrangementAtOnce) {
    makeArrangement({kFirstPanel, kSecondPanel});
    const CGPoint plus = middleOf(slot(2), TrackingAreas::splitButton);
    EXPECT_TRUE(inPublished(plus));

    PanInfo::setArrangementCount(1);
    PanInfo::eraseContainerEntry(slot(2));
    PanInfo::getPanInfo(slot(1)).calcTrackingAreas();
    EXPECT_FALSE(inPublished(plus)) << "the removed panel's button is gone";
    EXPECT_TRUE(inPublished(middleOf(slot(1), TrackingAreas::splitButton)));
    EXPECT_TRUE(inPublished(middleOf(slot(1), TrackingAreas::rightEdge)));
}

} // namespace
} // namespace quorvane::mouse
