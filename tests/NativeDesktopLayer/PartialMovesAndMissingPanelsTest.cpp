// Moves that only partly happen, moves that name a panel that is gone, and slots registered
// beyond the arrangement count: the registry must keep naming where windows really are.

#include "WindowTrackingTest.h"

#include "NativeDesktopLayer/DesktopControl/PanelArrangementPlan.h"
#include "platform/LogFormat.h"

#include <gmock/gmock.h>

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using qvnshared::Rect;

class PartialMovesTest : public WindowTrackingTest {
protected:
    void SetUp() override {
        WindowTrackingTest::SetUp();
        launch(501);
        makeArrangement({kSlot1, kSlot2});
    }

    static void post(const char* name, QVariantMap userInfo) {
        platform::NotificationCenter::workspaceCenter().post(name, {}, std::move(userInfo));
        runUntilIdle();
    }
    static QVariant panel(uint64_t id) { return QVariant::fromValue<qlonglong>(id); }

    static inline const Rect kSlot1{40, 60, 600, 700};
    static inline const Rect kSlot2{680, 60, 600, 700};
};

// A window that takes one half of a move has moved: it is recorded in the panel it went to, and
// quitting puts it back where it was. One that refuses the position is not moved at all (the
// size is only asked after the position).
TEST_F(PartialMovesTest, WindowThatRefusesOneAttributeIsRecordedWhereItReallyIs) {
    struct Case {
        const char* refused;
        bool moved;
        CGRect landed;
    };
    const CGRect original(10, 20, 300, 200);
    for (const Case& c :
         {Case{"AXSize", true, CGRect(680, 60, 300, 200)}, Case{"AXPosition", false, original}}) {
        SCOPED_TRACE(c.refused);
        const uint32_t window = open(501, original);
        desktop().setRefusedAttribute(window, c.refused);

        EXPECT_EQ(
            accessibility().movePanel(ownPanel(window), slot(2), std::nullopt, true, true, false),
            c.moved);
        runUntilIdle();
        EXPECT_EQ(liveFrame(window), c.landed);
        EXPECT_EQ(PanInfo::getWindowID(slot(2)), c.moved ? window : 0u);
        EXPECT_EQ(WinInfo::getPanelID(window), c.moved ? slot(2) : ownPanel(window));
        EXPECT_EQ(WinInfo::getOriginalRect(window), original);
        EXPECT_EQ(log().contains("[AX] Window " + platform::formatWindowNumber(window) +
                                 " took part of the move and is now at " +
                                 platform::formatRect(c.landed)),
                  c.moved);

        post(names::restoreOriginalNotification, {});
        EXPECT_EQ(liveFrame(window), original);
        if (c.moved) {
            EXPECT_EQ(WinInfo::getPanelID(window), 0u);
        }
        desktop().closeWindow(window);
        runUntilIdle();
        PanInfo::setWindowID(slot(2), 0);
    }
}

TEST_F(PartialMovesTest, MoveToOrFromAPanelThatDoesNotExistDoesNothing) {
    const uint32_t window = open(501, CGRect(10, 20, 300, 200));
    const uint32_t arranged = open(501, CGRect(30, 40, 300, 200));
    accessibility().movePanel(ownPanel(arranged), slot(1), std::nullopt, true, true, false);
    runUntilIdle();
    const uint64_t removed = slot(7);
    bus().clear();

    post(names::movePanelToPanelNotification, {{"srcPanelID", panel(ownPanel(window))},
                                               {"destPanelID", panel(removed)},
                                               {"kickRect", QVariant::fromValue(CGRect())},
                                               {"doPosition", true},
                                               {"doSize", true},
                                               {"doRebuild", false}});
    EXPECT_FALSE(accessibility().movePanel(removed, slot(1), CGRect(), true, true, false));
    EXPECT_FALSE(
        accessibility().movePanel(removed, CGRect(0, 0, 100, 100), true, true, true, true, false));

    EXPECT_EQ(liveFrame(window), CGRect(10, 20, 300, 200));
    EXPECT_EQ(WinInfo::getPanelID(window), ownPanel(window));
    EXPECT_EQ(liveFrame(arranged), CGRect(kSlot1));
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), arranged);
    EXPECT_FALSE(PanInfo::doesExist(removed));
    EXPECT_EQ(bus().count(names::panelChangedNotification), 0);
    EXPECT_TRUE(log().contains("[AX] Not moving panel " + std::to_string(ownPanel(window)) +
                               " to panel " + std::to_string(removed) + ": panel " +
                               std::to_string(removed) + " does not exist"));
}

// ArrangementRects::add() registers a slot before the count is raised to it; such a slot is
// part of the arrangement all the same.
TEST_F(PartialMovesTest, SlotsRegisteredBeyondTheCountAreWalkedToo) {
    PanInfo(0, 0, 3, true, true, Rect(1320, 60, 100, 700));
    ASSERT_EQ(PanInfo::getArrangementCount(), 2);

    // A title change of a window in the third slot's tray redraws the panels.
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    PanInfo::addWindowID(slot(3), window);
    background().calls.clear();
    desktop().setTitle(window, "Renamed");
    runUntilIdle();
    EXPECT_EQ(background().count("requestPanelRedraw"), 1);

    // The arrangement plan holds all three.
    PanelArrangementPlan::shared().rebuildArrangement();
    EXPECT_EQ(PanelArrangementPlan::shared().arrangement.getAdjusted().size(), 3u);
}

} // namespace
} // namespace quorvane::testing
