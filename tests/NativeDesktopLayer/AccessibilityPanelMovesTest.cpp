#include "WindowTrackingTest.h"

#include "platform/LogFormat.h"

#include <gmock/gmock.h>

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using qvnshared::Rect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two arrangement slots side by side and an editor application with its windows tracked.
class PanelMovesTest : public WindowTrackingTest {
protected:
    void SetUp() override {
        WindowTrackingTest::SetUp();
        launch(501);
        makeArrangement({kSlot1, kSlot2});
    }

    static void post(const char* name, QVariantMap userInfo) {
        platform::NotificationCenter::workspaceCenter().post(name, {}, std::move(userInfo));
    }

    static QVariant panel(uint64_t id) { return QVariant::fromValue<qlonglong>(id); }
    static QVariant rect(CGRect r) { return QVariant::fromValue(r); }

    static QVariantMap toPanelRequest(uint64_t src, uint64_t dest, CGRect kick) {
        return {{"srcPanelID", panel(src)}, {"destPanelID", panel(dest)},
                {"kickRect", rect(kick)},   {"doPosition", true},
                {"doSize", true},           {"doRebuild", false}};
    }

    static QVariantMap toRectRequest(uint64_t src, CGRect to, bool doPosition, bool doSize) {
        return {{"srcPanelID", panel(src)}, {"toRect", rect(to)},       {"isVisible", true},
                {"isResizable", false},     {"doPosition", doPosition}, {"doSize", doSize},
                {"doRebuild", false}};
    }

    static inline const Rect kSlot1{40, 60, 600, 700};
    static inline const Rect kSlot2{680, 60, 600, 700};
};

TEST_F(PanelMovesTest, WindowMovesFromItsOwnPanelIntoASlotWithoutTurningOutTheSlotsWindow) {
    const uint32_t resident = open(501, CGRect(0, 0, 300, 300));
    ASSERT_TRUE(
        accessibility().movePanel(ownPanel(resident), slot(1), std::nullopt, true, true, false));
    const uint32_t newcomer = open(501, CGRect(100, 100, 300, 300));
    bus().clear();

    EXPECT_TRUE(
        accessibility().movePanel(ownPanel(newcomer), slot(1), std::nullopt, true, true, false));
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), newcomer);
    EXPECT_EQ(WinInfo::getPanelID(newcomer), slot(1));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(newcomer)));
    EXPECT_EQ(liveFrame(newcomer), CGRect(kSlot1));
    // The resident stays in the tray, where it was.
    EXPECT_THAT(PanInfo::getTray(slot(1)), ElementsAre(resident, newcomer));
    EXPECT_EQ(liveFrame(resident), CGRect(kSlot1));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 1);
}

TEST_F(PanelMovesTest, OccupiedDestinationTurnsItsWindowOutToItsPreviousFrame) {
    const uint32_t resident = open(501, CGRect(10, 20, 300, 200));
    accessibility().movePanel(ownPanel(resident), slot(2), std::nullopt, true, true, false);
    const uint32_t mover = open(501, CGRect(100, 100, 300, 300));
    accessibility().movePanel(ownPanel(mover), slot(1), std::nullopt, true, true, false);
    runUntilIdle();
    bus().clear();

    post(names::movePanelToPanelNotification, toPanelRequest(slot(1), slot(2), CGRect()));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), resident) << "the move waits for the main queue";
    runUntilIdle();

    EXPECT_EQ(liveFrame(resident), CGRect(10, 20, 300, 200));
    EXPECT_TRUE(PanInfo::doesExist(ownPanel(resident)));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), mover);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    EXPECT_EQ(liveFrame(mover), CGRect(kSlot2));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 2);
}

TEST_F(PanelMovesTest, KickedWindowWithoutEarlierFramesMovesTwoHundredPointsUpAndLeft) {
    // A window the model knew only at an empty frame: it has no previous or original frame.
    const uint32_t resident = open(501, CGRect(500, 400, 300, 200));
    WinInfo::eraseContainerEntry(resident);
    WinInfo(resident, "Kept", 0, 501, "com.example.editor", "Editor", CGRect());
    WinInfo::setRect(resident, CGRect(500, 400, 300, 200));
    PanInfo::setWindowID(slot(2), resident);
    const uint32_t mover = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(mover), slot(1), std::nullopt, true, true, false);
    runUntilIdle();

    accessibility().movePanel(slot(1), slot(2), CGRect(), true, true, false);
    runUntilIdle();

    EXPECT_EQ(liveFrame(resident), CGRect(300, 200, 300, 200));
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(resident)), Rect(300, 200, 300, 200));
}

TEST_F(PanelMovesTest, SamePanelRefitsItsWindowAndPostsOnce) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false);
    desktop().moveWindow(window, CGPoint(5, 5));
    desktop().resizeWindow(window, CGSize(100, 100));
    runUntilIdle();
    bus().clear();
    background().calls.clear();

    post(names::movePanelToPanelNotification, toPanelRequest(slot(1), slot(1), CGRect()));
    runUntilIdle();

    EXPECT_EQ(liveFrame(window), CGRect(kSlot1));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 1);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
}

TEST_F(PanelMovesTest, MoveBetweenPanelsThatDoNotExistDoesNothing) {
    bus().clear();
    EXPECT_FALSE(accessibility().movePanel(12345, 67890, std::nullopt, true, true, true));
    runUntilIdle();
    EXPECT_EQ(bus().count(names::panelChangedNotification), 0);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
}

TEST_F(PanelMovesTest, RebuildingMoveAsksForExactlyOneFullRedraw) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    background().calls.clear();
    accessibility().movePanel(ownPanel(window), slot(2), std::nullopt, true, true, true);
    runUntilIdle();
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
}

struct TurnOutCase {
    const char* label;
    bool doPosition;
    bool doSize;
    CGRect expectedFrame;
    // Once the window's own notifications are in; a window that did not move sends none.
    Rect expectedPanel;
};

void PrintTo(const TurnOutCase& c, std::ostream* os) {
    *os << c.label;
}

class TurnOutTest : public PanelMovesTest, public ::testing::WithParamInterface<TurnOutCase> {};

TEST_P(TurnOutTest, WindowOfASlotGetsAPanelOfItsOwnAtTheIntegralRectangle) {
    const TurnOutCase& c = GetParam();
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(window), slot(2), std::nullopt, true, true, false);
    runUntilIdle();
    bus().clear();

    EXPECT_TRUE(accessibility().movePanel(slot(2), CGRect(100.5, 200.25, 400, 300.5), true, false,
                                          c.doPosition, c.doSize, false));

    EXPECT_TRUE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    ASSERT_TRUE(PanInfo::doesExist(ownPanel(window)));
    EXPECT_EQ(WinInfo::getPanelID(window), ownPanel(window));
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(window)), Rect(100, 200, 401, 301));
    EXPECT_TRUE(PanInfo::isVisible(ownPanel(window)));
    EXPECT_FALSE(PanInfo::isResizable(ownPanel(window)));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 1);
    runUntilIdle();
    EXPECT_EQ(liveFrame(window), c.expectedFrame);
    // From here on the panel follows the real window.
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(window)), c.expectedPanel);
}

TEST_F(PanelMovesTest, TurnOutRequestRunsOnTheMainQueue) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(window), slot(2), std::nullopt, true, true, false);
    runUntilIdle();

    post(names::movePanelToRectNotification,
         toRectRequest(slot(2), CGRect(100, 200, 400, 300), true, true));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_EQ(liveFrame(window), CGRect(100, 200, 400, 300));
    EXPECT_TRUE(PanInfo::isVisible(ownPanel(window)));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, TurnOutTest,
    ::testing::Values(
        TurnOutCase{"MoveAndSize", true, true, CGRect(100, 200, 401, 301),
                    Rect(100, 200, 401, 301)},
        TurnOutCase{"MoveOnly", true, false, CGRect(100, 200, 600, 700), Rect(100, 200, 600, 700)},
        TurnOutCase{"SizeOnly", false, true, CGRect(680, 60, 401, 301), Rect(680, 60, 401, 301)},
        TurnOutCase{"Neither", false, false, CGRect(680, 60, 600, 700), Rect(100, 200, 401, 301)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PanelMovesTest, RequestsWithAMissingOrMistypedValueAreIgnored) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(window), slot(2), std::nullopt, true, true, false);
    runUntilIdle();
    bus().clear();

    const QVariantMap good = toRectRequest(slot(2), CGRect(0, 0, 200, 200), true, true);
    std::vector<QVariantMap> bad;
    for (const QString& key : good.keys()) {
        QVariantMap missing = good;
        missing.remove(key);
        bad.push_back(missing);
        QVariantMap mistyped = good;
        mistyped[key] = QStringLiteral("1");
        bad.push_back(mistyped);
    }
    for (const QVariantMap& request : bad) {
        post(names::movePanelToRectNotification, request);
    }
    QVariantMap toPanel = toPanelRequest(slot(2), slot(1), CGRect());
    toPanel.remove("kickRect");
    post(names::movePanelToPanelNotification, toPanel);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    EXPECT_EQ(liveFrame(window), CGRect(kSlot2));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 0);
}

TEST_F(PanelMovesTest, TrayRequestsAddAndRemoveWindows) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));

    post(names::addWindowToTrayNotification, {{"panelID", panel(slot(1))}, {"windowID", window}});
    EXPECT_THAT(PanInfo::getTray(slot(1)), ElementsAre(window));
    // A window number must fit in 32 bits; a negative one names no window.
    post(names::delWindowFromTrayNotification,
         {{"panelID", panel(slot(1))}, {"windowID", QVariant::fromValue<qlonglong>(-1)}});
    EXPECT_THAT(PanInfo::getTray(slot(1)), ElementsAre(window));
    post(names::delWindowFromTrayNotification,
         {{"panelID", panel(slot(1))}, {"windowID", QVariant::fromValue<qlonglong>(window)}});
    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
    EXPECT_EQ(bus().count(names::panelChangedNotification), 0);
}

// A window is shown in one arrangement panel at most.
TEST_F(PanelMovesTest, WindowAddedToAnotherSlotsTrayLeavesTheSlotThatHeldIt) {
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false);
    runUntilIdle();

    post(names::addWindowToTrayNotification, {{"panelID", panel(slot(2))}, {"windowID", window}});

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
    EXPECT_THAT(PanInfo::getTray(slot(2)), ElementsAre(window));
}

TEST_F(PanelMovesTest, RestoreReturnsArrangedWindowsToTheirOriginalFrames) {
    const uint32_t arranged = open(501, CGRect(10, 20, 300, 200));
    const uint32_t loose = open(501, CGRect(900, 20, 300, 200));
    accessibility().movePanel(ownPanel(arranged), slot(1), std::nullopt, true, true, false);
    runUntilIdle();
    desktop().moveWindow(loose, CGPoint(950, 30));
    runUntilIdle();
    ASSERT_EQ(liveFrame(arranged), CGRect(kSlot1));
    background().calls.clear();

    post(names::restoreOriginalNotification, {});
    // Done before the post returns, so the program can quit right after it.
    EXPECT_EQ(liveFrame(arranged), CGRect(10, 20, 300, 200));
    EXPECT_EQ(WinInfo::getPanelID(arranged), 0u);
    // A loose window's own panel is invisible and fixed: it stays where the user put it.
    EXPECT_EQ(liveFrame(loose), CGRect(950, 30, 300, 200));
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
    runUntilIdle();
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
}

TEST_F(PanelMovesTest, RestoreLeavesWindowsOfFixedInvisibleSlotsInPlaceButUnlinksThem) {
    PanInfo(0, 0, 1, false, false, kSlot1);
    const uint32_t window = open(501, CGRect(10, 20, 300, 200));
    accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false);
    runUntilIdle();

    post(names::restoreOriginalNotification, {});

    EXPECT_EQ(liveFrame(window), CGRect(kSlot1));
    EXPECT_EQ(WinInfo::getPanelID(window), 0u);
}

TEST_F(PanelMovesTest, RestoreThatCannotMoveAWindowLogsItAndKeepsItsSlot) {
    const uint32_t gone = open(501, CGRect(10, 20, 300, 200));
    const uint32_t kept = open(501, CGRect(30, 40, 300, 200));
    accessibility().movePanel(ownPanel(gone), slot(1), std::nullopt, true, true, false);
    accessibility().movePanel(ownPanel(kept), slot(2), std::nullopt, true, true, false);
    runUntilIdle();
    desktop().closeWindow(gone);

    post(names::restoreOriginalNotification, {});

    EXPECT_EQ(WinInfo::getPanelID(gone), slot(1));
    EXPECT_TRUE(log().contains("[AX] Failed to move window " + platform::formatWindowNumber(gone) +
                               " to (10.0, 20.0, 300.0, 200.0) (position: true, size: true): "
                               "error -25202"));
    // The others are restored all the same.
    EXPECT_EQ(liveFrame(kept), CGRect(30, 40, 300, 200));
    EXPECT_EQ(WinInfo::getPanelID(kept), 0u);
}

// A window that refuses to move must not be recorded where it never went.
TEST_F(PanelMovesTest, RefusedMoveIsLoggedAndLeavesTheRegistryAsItWas) {
    const uint32_t window = open(501, CGRect(10, 20, 300, 200));
    // Gone from the desktop; the model learns of it only when the notification is delivered.
    desktop().closeWindow(window);
    bus().clear();

    EXPECT_FALSE(
        accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, true));

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
    EXPECT_TRUE(PanInfo::doesExist(ownPanel(window)));
    EXPECT_EQ(WinInfo::getPanelID(window), ownPanel(window));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 0);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
    EXPECT_TRUE(log().contains("[AX] Failed to move window " +
                               platform::formatWindowNumber(window) +
                               " to (40.0, 60.0, 600.0, 700.0) (position: true, size: true): "
                               "error -25202"));
}

TEST_F(PanelMovesTest, RefusedTurnOutKeepsTheWindowInItsSlot) {
    const uint32_t window = open(501, CGRect(10, 20, 300, 200));
    accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false);
    runUntilIdle();
    desktop().closeWindow(window);

    EXPECT_FALSE(
        accessibility().movePanel(slot(1), CGRect(0, 0, 100, 100), true, true, true, true, false));

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), window);
    EXPECT_EQ(WinInfo::getPanelID(window), slot(1));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(window)));
}

TEST_F(PanelMovesTest, RefusedKickKeepsTheDestinationOccupied) {
    const uint32_t resident = open(501, CGRect(10, 20, 300, 200));
    accessibility().movePanel(ownPanel(resident), slot(2), std::nullopt, true, true, false);
    const uint32_t mover = open(501, CGRect(0, 0, 300, 300));
    accessibility().movePanel(ownPanel(mover), slot(1), std::nullopt, true, true, false);
    runUntilIdle();
    desktop().closeWindow(resident);

    EXPECT_FALSE(
        accessibility().movePanel(slot(1), slot(2), CGRect(0, 0, 50, 50), true, true, false));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), resident);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), mover);
}

} // namespace
} // namespace quorvane::testing
