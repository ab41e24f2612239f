/*
 * Checks which arrangement slot a dragged rectangle would land in and which panels qualify as
 * targets at all. Slots are registered with y counted from the top of the screen, while the
 * rectangles asked about count y from the bottom, so the answer depends on the main display as
 * well as on the registered slots, their visibility and the arrangement count.
 */
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"

#include "PlacementTest.h"

namespace quorvane::placement {
namespace {

class BestPanelTest : public PlacementTest {
protected:
    // On a screen 900 high the flip gives 900 - 100 - 600 = 200 as the lower edge of both slots.
    void SetUp() override {
        PlacementTest::SetUp();
        // In the bottom-left space: slot 1 spans x 100 ... 500, slot 2 x 522 ... 922, both
        // y 200 ... 800.
        makeArrangement({Rect(100, 100, 400, 600), Rect(522, 100, 400, 600)});
    }
};

TEST_F(BestPanelTest, PanelOverlappedMost) {
    struct Case {
        CGRect rect;
        std::optional<uint64_t> expected;
        const char* what;
    };
    // The slots lie 22 apart, so a width of 222 starting at 400 covers 100 of each and makes a
    // tie. Touching an edge or having no area does not count as overlap.
    const Case cases[] = {
        {{200, 300, 100, 100}, slot(1), "inside slot 1"},
        {{450, 300, 200, 100}, slot(2), "50 over slot 1, 128 over slot 2"},
        {{400, 300, 222, 100}, slot(1), "100 over each: the lower slot wins"},
        {{500, 300, 22, 100}, std::nullopt, "in the gap, touching both edges"},
        {{1000, 300, 100, 100}, std::nullopt, "over no panel"},
        {{200, 300, 0, 100}, std::nullopt, "no width"},
        {{200, 300, 100, -10}, std::nullopt, "negative height"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetachedWindowManager::bestPanelID(c.rect), c.expected) << c.what;
    }
}

TEST_F(BestPanelTest, OnlyPanelsThatTakeADropCompete) {
    // 50 over slot 1 and 128 over the hidden slot 2: slot 1 is still a valid target.
    PanInfo(0, 0, 2, false, true, Rect(522, 100, 400, 600));
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(450, 300, 200, 100)), slot(1));
    // This rectangle lies over the hidden slot alone, so nothing is left to choose.
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(600, 300, 100, 100)), std::nullopt);

    EXPECT_TRUE(DetachedWindowManager::canDropIntoPanel(slot(1)));
    EXPECT_FALSE(DetachedWindowManager::canDropIntoPanel(slot(2))) << "hidden";
    EXPECT_FALSE(DetachedWindowManager::canDropIntoPanel(slot(3))) << "unregistered";
    startApp(4200, "com.example.viewer");
    const uint32_t window = trackWindow(4200, CGRect(0, 0, 100, 100));
    // Registered and visible, so being a window's own panel is what rules it out.
    PanInfo(window, 0, 0, true, true, Rect(0, 0, 100, 100));
    EXPECT_FALSE(DetachedWindowManager::canDropIntoPanel(PanInfo::panelIDFromWindowID(window)))
        << "a window's own panel";
}

TEST_F(BestPanelTest, OnlyTheCountedSlotsTakePart) {
    // Slot 2 stays registered but falls outside the count, so a rectangle well inside it finds
    // nothing.
    PanInfo::setArrangementCount(1);
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(600, 300, 100, 100)), std::nullopt);
    PanInfo::setArrangementCount(0);
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(200, 300, 100, 100)), std::nullopt);
}

TEST_F(BestPanelTest, WithoutAMainScreenPanelsLieBelowTheOrigin) {
    // With no screen height to flip against, the lower edge becomes 0 - 100 - 600 = -700.
    desktop().setMainDisplay(std::nullopt);
    // Slot 1 flips to (100, -700, 400, 600).
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(200, -500, 100, 100)), slot(1));
    EXPECT_EQ(DetachedWindowManager::bestPanelID(CGRect(200, 300, 100, 100)), std::nullopt);
}

TEST_F(BestPanelTest, TrayPanel) {
    startApp(4200, "com.example.viewer");
    const uint32_t listed = trackWindow(4200, CGRect(0, 0, 100, 100));
    const uint32_t loose = trackWindow(4200, CGRect(0, 0, 100, 100));
    PanInfo::addWindowID(slot(2), listed);
    EXPECT_EQ(DetachedWindowManager::trayPanelID(listed), slot(2));
    EXPECT_EQ(DetachedWindowManager::trayPanelID(loose), std::nullopt);
}

TEST_F(BestPanelTest, CardsAreKnownByTheirSourceWindow) {
    auto& cards = DetachedWindowManager::shared();
    EXPECT_FALSE(cards.isDetached(0x51));
    // The key alone decides: a null card still marks its window as detached.
    cards.detachedWindows[0x51] = nullptr;
    EXPECT_TRUE(cards.isDetached(0x51));
    EXPECT_FALSE(cards.isDetached(0x52));
}

} // namespace
} // namespace quorvane::placement
