#include "QvnShared/WinInfo.h"

#include "ModelTest.h"
#include "QvnShared/ModelState.h"
#include "platform/AXUIElement.h"
#include "platform/sim/SimulatedDesktop.h"

#include <cstdint>
#include <limits>

namespace qvnshared {
namespace {

using platform::AXError;
using testing::ModelTest;

constexpr int kPid = 400;

class WinInfoTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        startApp(kPid, "com.example.editor", "Editor");
    }

    CGRect liveFrame(uint32_t window) { return desktop().window(window)->frame; }
};

TEST_F(WinInfoTest, NewWindowFindsItsElementThroughItsApplication) {
    const uint32_t window = openWindow(kPid, CGRect(10, 20, 300, 200));
    const WinInfo info(window, "Notes", 0, kPid, "com.example.editor", "Editor",
                       CGRect(10, 20, 300, 200));
    EXPECT_EQ(info.key, window);
    EXPECT_EQ(info.axElement, desktop().windowElement(window));
    EXPECT_EQ(WinInfo::getWinInfo(window).axElement, desktop().windowElement(window));
    EXPECT_EQ(WinInfo::getTitle(window), "Notes");
    EXPECT_EQ(WinInfo::getName(window), "Editor");
    EXPECT_EQ(WinInfo::getProcessID(window), kPid);
    EXPECT_EQ(WinInfo::getRect(window), CGRect(10, 20, 300, 200));
    EXPECT_EQ(WinInfo::getOriginalRect(window), CGRect(10, 20, 300, 200));
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
    EXPECT_EQ(WinInfo::getZOrder(window), 0u);
}

TEST_F(WinInfoTest, ReconstructingUpdatesTitleLayerAndFramesButKeepsTheRest) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    makeArrangement({Rect(0, 0, 500, 500)});
    PanInfo::addWindowID(slot(1), window);
    WinInfo::setPanelID(window, slot(1));
    const WinInfo before = WinInfo::getWinInfo(window);

    const WinInfo again(window, "Renamed", 3, 999, "other.bundle", "Other", CGRect(50, 60, 70, 80));

    const WinInfo after = WinInfo::getWinInfo(window);
    EXPECT_EQ(after.title, "Renamed");
    EXPECT_EQ(after.windowLayer, 3);
    EXPECT_EQ(after.rect, CGRect(50, 60, 70, 80));
    EXPECT_EQ(after.previousRect, CGRect(50, 60, 70, 80));
    EXPECT_EQ(after.originalRect, CGRect(0, 0, 100, 100));
    EXPECT_EQ(after.processID, kPid);
    EXPECT_EQ(after.name, "App");
    EXPECT_EQ(after.bundle, before.bundle);
    EXPECT_EQ(after.panelID, slot(1));
    EXPECT_EQ(after.trayID, slot(1));
    EXPECT_EQ(after.zOrder, before.zOrder);
    EXPECT_NE(after.zOrder, 0u);
    EXPECT_EQ(after.axElement, before.axElement);
    EXPECT_EQ(after.uniqueID, before.uniqueID);
    // The new object is built from its own arguments.
    EXPECT_FALSE(again.axElement);
    EXPECT_EQ(again.processID, 999);
    // Member reads follow the registry, not the object.
    EXPECT_EQ(again.getProcessID(), kPid);
}

TEST_F(WinInfoTest, WindowRegisteredBeforeItsApplicationNeverGetsAnElement) {
    desktop().addApplication({500, "late.app", "Late"});
    const uint32_t window = openWindow(500, CGRect(0, 0, 100, 100));
    WinInfo(window, "t", 0, 500, "late.app", "Late", CGRect(0, 0, 100, 100));
    AppInfo(500, "late.app", "Late");
    WinInfo(window, "t", 0, 500, "late.app", "Late", CGRect(0, 0, 100, 100));

    EXPECT_FALSE(WinInfo::getWinInfo(window).axElement);
    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(5, 5, 50, 50), true, true),
              AXError::invalidUIElement);
    EXPECT_FALSE(WinInfo::getWinInfo(window).isOnScreen());
    EXPECT_EQ(WinInfo::getAXUIRect(window), CGRect());
}

TEST_F(WinInfoTest, MoveToRectDrivesTheRealWindowOnly) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 300, 200));

    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(40, 50, 600, 400), false, false),
              AXError::success);
    EXPECT_EQ(liveFrame(window), CGRect(0, 0, 300, 200));

    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(40, 50, 600, 400), true, false), AXError::success);
    EXPECT_EQ(liveFrame(window), CGRect(40, 50, 300, 200));

    EXPECT_EQ(WinInfo::getWinInfo(window).moveToRect(CGRect(1, 2, 600, 400), true, true),
              AXError::success);
    EXPECT_EQ(liveFrame(window), CGRect(1, 2, 600, 400));
    EXPECT_EQ(WinInfo::getRect(window), CGRect(0, 0, 300, 200));
    EXPECT_EQ(WinInfo::getAXUIRect(window), CGRect(1, 2, 600, 400));
}

TEST_F(WinInfoTest, MoveToRectStopsAtAFailedPosition) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 300, 200));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(nan, 0, 600, 400), true, true),
              AXError::illegalArgument);
    EXPECT_EQ(liveFrame(window), CGRect(0, 0, 300, 200));

    desktop().setAccessibilityTrusted(false);
    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(5, 5, 600, 400), true, true),
              AXError::apiDisabled);
    EXPECT_EQ(WinInfo::getAXUIRect(window), CGRect());
    desktop().setAccessibilityTrusted(true);

    // An application that keeps a minimum size accepts the request and keeps its size.
    desktop().setMinimumWindowSize(kPid, CGSize(250, 150));
    EXPECT_EQ(WinInfo::moveToRect(window, CGRect(5, 5, 100, 100), true, true), AXError::success);
    EXPECT_EQ(liveFrame(window), CGRect(5, 5, 250, 150));
}

TEST_F(WinInfoTest, UnknownWindowsAnswerEmptyValuesAndIgnoreSetters) {
    const WinInfo value(0, "t", 1, kPid, "b", "n", CGRect(1, 1, 1, 1));
    EXPECT_EQ(value.key, 0u);
    EXPECT_EQ(value.moveToRect(CGRect(), true, true), AXError::illegalArgument);
    EXPECT_EQ(value.getTitle(), "");
    EXPECT_FALSE(value.isOnScreen());
    for (unsigned int id : {0u, 12345u}) {
        WinInfo::setTitle(id, "x");
        WinInfo::setRect(id, CGRect(1, 2, 3, 4));
        WinInfo::setPosition(id, CGPoint(1, 2));
        WinInfo::setSize(id, CGSize(1, 2));
        WinInfo::setPanelID(id, 7);
        WinInfo::setZOrder(id, 7);
        WinInfo::eraseContainerEntry(id);
        EXPECT_FALSE(WinInfo::doesExist(id));
        EXPECT_EQ(WinInfo::getTitle(id), "");
        EXPECT_EQ(WinInfo::getRect(id), CGRect());
        EXPECT_EQ(WinInfo::getPanelID(id), 0u);
        EXPECT_EQ(WinInfo::getZOrder(id), 0u);
        EXPECT_EQ(WinInfo::getProcessID(id), 0);
        EXPECT_EQ(WinInfo::moveToRect(id, CGRect(), true, true), AXError::illegalArgument);
        EXPECT_EQ(WinInfo::getAXUIRect(id), CGRect());
    }
    EXPECT_TRUE(WinInfo::getAllKeys().empty());
}

TEST_F(WinInfoTest, PositionAndSizeKeepTheOtherHalfAndCarryTheWindowPanel) {
    const uint32_t window = trackWindow(kPid, CGRect(10, 20, 300, 200));
    const uint64_t own = PanInfo::panelIDFromWindowID(window);

    WinInfo::setPosition(window, CGPoint(100.5, 200.25));
    EXPECT_EQ(WinInfo::getRect(window), CGRect(100.5, 200.25, 300, 200));
    // The panel takes the integral frame.
    EXPECT_EQ(PanInfo::getWindowRect(own), Rect(100, 200, 301, 201));
    EXPECT_EQ(PanInfo::getPanInfo(own).getPanelRect(), Rect(90, 190, 321, 221));

    WinInfo::setSize(desktop().windowElement(window), CGSize(640, 480));
    EXPECT_EQ(WinInfo::getRect(window), CGRect(100.5, 200.25, 640, 480));
    EXPECT_EQ(PanInfo::getWindowRect(own), Rect(100, 200, 641, 481));

    // setRect leaves the panel alone.
    WinInfo::setRect(window, CGRect(0, 0, 10, 10));
    EXPECT_EQ(PanInfo::getWindowRect(own), Rect(100, 200, 641, 481));
}

TEST_F(WinInfoTest, PositionOfAWindowWithoutPanelCreatesNone) {
    const uint32_t window = openWindow(kPid, CGRect(10, 20, 300, 200));
    WinInfo(window, "t", 0, kPid, "b", "n", CGRect(10, 20, 300, 200));
    WinInfo::setPosition(desktop().windowElement(window), CGPoint(1, 1));
    WinInfo::setTitle(desktop().windowElement(window), "Via element");
    EXPECT_EQ(WinInfo::getRect(window), CGRect(1, 1, 300, 200));
    EXPECT_EQ(WinInfo::getTitle(window), "Via element");
    EXPECT_FALSE(PanInfo::doesExist(PanInfo::panelIDFromWindowID(window)));
}

TEST_F(WinInfoTest, WindowIDOfElements) {
    const uint32_t window = openWindow(kPid, CGRect(0, 0, 10, 10));
    EXPECT_EQ(WinInfo::getWindowID(desktop().windowElement(window)), window);
    EXPECT_EQ(WinInfo::getWindowID(AXUIElementRef()), 0u);
    EXPECT_EQ(WinInfo::getWindowID(platform::AXUIElementCreateApplication(kPid)), 0u);
    desktop().closeWindow(window);
    EXPECT_EQ(WinInfo::getWindowID(platform::AXUIElement::window(kPid, window)), 0u);
}

TEST_F(WinInfoTest, BringToFrontStampsInOrderAndConsumesStampsForUnknownWindows) {
    const uint32_t a = trackWindow(kPid, CGRect(0, 0, 10, 10));
    const uint32_t b = trackWindow(kPid, CGRect(0, 0, 10, 10));
    WinInfo::bringToFront(a);
    WinInfo::bringToFront(b);
    WinInfo::bringToFront(424242);
    WinInfo::bringToFront(0);
    WinInfo::bringToFront(a);
    EXPECT_EQ(WinInfo::getZOrder(b), 2u);
    EXPECT_EQ(WinInfo::getZOrder(a), 5u);
}

TEST_F(WinInfoTest, BringToFrontRenumbersAtTheLimit) {
    constexpr uint64_t kLimit = 0x7fffffffffffffffULL;
    const uint32_t first = trackWindow(kPid, CGRect(0, 0, 10, 10));
    const uint32_t second = trackWindow(kPid, CGRect(0, 0, 10, 10));
    const uint32_t third = trackWindow(kPid, CGRect(0, 0, 10, 10));
    const uint32_t unstamped = trackWindow(kPid, CGRect(0, 0, 10, 10));
    WinInfo::setZOrder(first, 5);
    WinInfo::setZOrder(second, 9);
    WinInfo::setZOrder(third, kLimit);
    detail::modelState().globalZOrderCounter = kLimit;

    WinInfo::bringToFront(first);

    EXPECT_EQ(WinInfo::getZOrder(second), 2u);
    EXPECT_EQ(WinInfo::getZOrder(third), 3u);
    EXPECT_EQ(WinInfo::getZOrder(first), 4u);
    EXPECT_EQ(WinInfo::getZOrder(unstamped), 0u);
    EXPECT_EQ(detail::modelState().globalZOrderCounter, 4u);
}

TEST_F(WinInfoTest, BringToFrontJustBelowTheLimitStampsTheLimit) {
    constexpr uint64_t kLimit = 0x7fffffffffffffffULL;
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 10, 10));
    WinInfo::setZOrder(window, 3);
    detail::modelState().globalZOrderCounter = kLimit - 1;
    WinInfo::bringToFront(window);
    EXPECT_EQ(WinInfo::getZOrder(window), kLimit);
}

TEST_F(WinInfoTest, IsOnScreenReadsTheLiveWindowAgainstTheDisplays) {
    desktop().setDisplays({{1, CGRect(0, 0, 1440, 900), {}}, {2, CGRect(1440, 0, 1920, 1080), {}}});
    struct Case {
        const char* name;
        CGRect frame;
        bool minimized;
        bool expected;
    };
    const Case cases[] = {
        {"inside the first display", CGRect(100, 100, 400, 300), false, true},
        {"minimized on a display", CGRect(100, 100, 400, 300), true, false},
        {"on the second display", CGRect(2000, 100, 400, 300), false, true},
        {"partly off every display", CGRect(-200, -200, 400, 300), false, true},
        {"touching the bottom edge only", CGRect(100, 900, 400, 300), false, false},
        {"right of every display", CGRect(3360, 0, 400, 300), false, false},
        {"below every display", CGRect(0, 1080, 400, 300), false, false},
    };
    for (const Case& c : cases) {
        const uint32_t window = trackWindow(kPid, c.frame);
        desktop().setMinimized(window, c.minimized);
        EXPECT_EQ(WinInfo::getWinInfo(window).isOnScreen(), c.expected) << c.name;
    }

    const uint32_t window = trackWindow(kPid, CGRect(100, 100, 400, 300));
    desktop().setAccessibilityTrusted(false);
    EXPECT_FALSE(WinInfo::getWinInfo(window).isOnScreen());
    desktop().setAccessibilityTrusted(true);
    desktop().setDisplays({});
    EXPECT_FALSE(WinInfo::getWinInfo(window).isOnScreen());
}

TEST_F(WinInfoTest, ErasingTheMainWindowOfASlotDetachesItEverywhere) {
    makeArrangement({Rect(0, 100, 400, 500), Rect(422, 100, 400, 500)});
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint32_t other = trackWindow(kPid, CGRect(0, 0, 100, 100));
    PanInfo::setWindowID(slot(2), window);
    PanInfo::addWindowID(slot(2), other);

    WinInfo::eraseContainerEntry(window);

    EXPECT_FALSE(WinInfo::doesExist(window));
    EXPECT_FALSE(PanInfo::doesExist(PanInfo::panelIDFromWindowID(window)));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_EQ(PanInfo::getTray(slot(2)), std::vector<unsigned int>{other});
    EXPECT_TRUE(WinInfo::doesExist(other));
}

TEST_F(WinInfoTest, ErasingAWindowReachesSlotsBeyondTheArrangementCount) {
    makeArrangement({Rect(0, 100, 400, 500)});
    // Registered ahead of the count, as ArrangementRects::add() does.
    PanInfo(0, 0, 2, true, true, Rect(422, 100, 400, 500));
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));
    PanInfo::setWindowID(slot(2), window);

    WinInfo::eraseContainerEntry(window);

    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_TRUE(PanInfo::getTray(slot(2)).empty());
}

} // namespace
} // namespace qvnshared
