#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "platform/Dispatch.h"
#include "platform/ManualClock.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedInput.h"
#include "support/QuorvaneTest.h"

#include <QWidget>

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvane::mouse {
namespace {

using platform::CGEventType;
using platform::CGPoint;
using platform::sim::SimulatedInput;
using Delivery = SimulatedInput::Delivery;

// A handler that writes every call it gets into a shared journal.
class ScriptedHandler : public MouseEventHandler, public MouseEventTapObserver {
public:
    ScriptedHandler(std::string name, int priority, std::vector<std::string>& journal)
        : name_(std::move(name))
        , priority_(priority)
        , journal_(journal) {}
    ~ScriptedHandler() override { MouseEventTapManager::shared().forget(this); }

    bool claims = true; // canHandle
    bool takes = true;  // handleMouseDown
    std::vector<CGPoint> moves;

    int priority() const override { return priority_; }
    bool canHandle(CGPoint) override {
        journal_.push_back(name_ + ".canHandle");
        return claims;
    }
    std::vector<platform::CGRect> pressRegions() override {
        return {platform::CGRect(-1e6, -1e6, 2e6, 2e6)};
    }
    bool handleMouseDown(CGPoint) override {
        journal_.push_back(name_ + ".down");
        return takes;
    }
    bool handleMouseDragged(CGPoint) override {
        journal_.push_back(name_ + ".drag");
        return false;
    }
    bool handleMouseUp(CGPoint) override {
        journal_.push_back(name_ + ".up");
        return false;
    }
    bool handleLostMouseUp(CGPoint) override {
        journal_.push_back(name_ + ".lostUp");
        return false;
    }
    bool handleMouseMoved(CGPoint point) override {
        moves.push_back(point);
        return false;
    }
    void mouseEventTapDidReceive(CGEventType type, CGPoint, const platform::CGEvent&) override {
        journal_.push_back(name_ + ".saw" + std::to_string(static_cast<int>(type)));
    }

private:
    std::string name_;
    int priority_;
    std::vector<std::string>& journal_;
};

class MouseEventTapManagerTest : public testing::QuorvaneTest {
protected:
    static SimulatedInput& input() { return SimulatedInput::shared(); }
    static MouseEventTapManager& tap() { return MouseEventTapManager::shared(); }

    std::unique_ptr<ScriptedHandler> handler(const std::string& name, int priority) {
        auto made = std::make_unique<ScriptedHandler>(name, priority, journal);
        tap().registerHandler(*made);
        return made;
    }

    std::vector<std::string> journal;
};

TEST_F(MouseEventTapManagerTest, WithoutHandlersEverythingPassesAndNothingIsDispatched) {
    tap();
    runUntilIdle();
    ASSERT_TRUE(log().contains("MouseEventTapManager: Installed CGEvent tap"));
    EXPECT_TRUE(input().pressLeft({10, 10}));
    EXPECT_TRUE(input().dragLeft({20, 10}));
    EXPECT_TRUE(input().releaseLeft({30, 10}));
    EXPECT_THAT(input().delivered,
                ::testing::ElementsAre(Delivery{CGEventType::leftMouseDown, {10, 10}, 1},
                                       Delivery{CGEventType::leftMouseDragged, {20, 10}, 1},
                                       Delivery{CGEventType::leftMouseUp, {30, 10}, 1}));
    input().movePointer({40, 40});
    runUntilIdle();
    EXPECT_EQ(platform::dispatch::ManualClock::pendingCount(), 0);
}

TEST_F(MouseEventTapManagerTest, AsksByPriorityThenRegistrationAndTheTakerOwnsThePress) {
    auto low = handler("low", 50);
    auto first = handler("first", 100);
    auto second = handler("second", 100);
    first->claims = false;
    second->takes = false;

    EXPECT_FALSE(input().pressLeft({5, 5})) << "the low handler took it";
    EXPECT_FALSE(input().dragLeft({6, 5}));
    EXPECT_FALSE(input().releaseLeft({7, 5}));
    EXPECT_THAT(journal,
                ::testing::ElementsAre("first.canHandle", "second.canHandle", "second.down",
                                       "low.canHandle", "low.down", "low.drag", "low.up"));
    EXPECT_TRUE(input().delivered.empty()) << "drags and release were swallowed with the press";
    EXPECT_EQ(tap().activeHandler(), nullptr);

    // Nobody takes the next press: it and its drag go through, no handler sees the drag.
    journal.clear();
    low->takes = false;
    second->claims = false;
    EXPECT_TRUE(input().pressLeft({5, 5}));
    EXPECT_TRUE(input().dragLeft({6, 5}));
    EXPECT_TRUE(input().releaseLeft({7, 5}));
    EXPECT_THAT(journal, ::testing::ElementsAre("first.canHandle", "second.canHandle",
                                                "low.canHandle", "low.down"));
    EXPECT_EQ(input().delivered.size(), 3u);
}

TEST_F(MouseEventTapManagerTest, DuplicateRegistrationsAreLoggedAndChangeNothing) {
    auto a = handler("a", 100);
    auto b = handler("b", 100);
    tap().registerHandler(*a);
    tap().registerObserver(*a);
    tap().registerObserver(*a);
    EXPECT_THAT(tap().handlers(), ::testing::ElementsAre(a.get(), b.get()));
    EXPECT_TRUE(log().contains("MouseEventTapManager: Registered handler ScriptedHandler "
                               "priority=100"));
    EXPECT_TRUE(log().contains(
        "MouseEventTapManager: Ignoring duplicate handler registration (ScriptedHandler)"));
    EXPECT_TRUE(log().contains(
        "MouseEventTapManager: Ignoring duplicate observer registration (ScriptedHandler)"));

    // The observer is told once per event, before the handlers decide.
    a->claims = false;
    b->claims = false;
    input().pressLeft({1, 1});
    EXPECT_THAT(journal, ::testing::ElementsAre("a.saw1", "a.canHandle", "b.canHandle"));
}

TEST_F(MouseEventTapManagerTest, PressesOverOwnWindowsAndUnderBlurPassButObserversSeeThem) {
    auto taker = handler("taker", 100);
    tap().registerObserver(*taker);

    QWidget dialog;
    dialog.setGeometry(100, 100, 200, 100); // top-left space: y 100 ... 200 from the top
    dialog.show();
    const double height = 900;
    const CGPoint overDialog(150, height - 150);
    EXPECT_TRUE(input().pressLeft(overDialog));
    EXPECT_TRUE(input().releaseLeft(overDialog));
    EXPECT_THAT(journal, ::testing::ElementsAre("taker.saw1", "taker.saw2"));

    dialog.hide();
    journal.clear();
    EXPECT_FALSE(input().pressLeft(overDialog)) << "a hidden window does not count";
    input().releaseLeft(overDialog);

    BlurWindowController::shared().show(0);
    journal.clear();
    EXPECT_TRUE(input().pressLeft({700, 700})) << "with the blur shown every press passes";
    EXPECT_THAT(journal, ::testing::ElementsAre("taker.saw1"));
}

TEST_F(MouseEventTapManagerTest, LostReleaseEndsThePressAtTheNextPress) {
    auto taker = handler("taker", 100);
    runUntilIdle();
    input().pressLeft({1, 1});
    input().loseRelease();
    input().pressLeft({2, 2});
    EXPECT_TRUE(
        log().contains("MouseEventTapManager: Clearing stale active handler on new mouseDown"));
    EXPECT_THAT(journal, ::testing::ElementsAre("taker.canHandle", "taker.down", "taker.lostUp",
                                                "taker.canHandle", "taker.down"));
}

// The pointer moves with the button up while the handler still owns the press. The release
// may still be on its way to the main thread (the pointer is read from another thread than
// the buttons' events): the press ends without it only when none came within the grace.
TEST_F(MouseEventTapManagerTest, ButtonUpWithoutReleaseEndsThePressOnlyAfterTheGrace) {
    constexpr double grace = MouseEventTapManager::lostReleaseGrace;
    struct Case {
        const char* name;
        bool releaseArrives;
        std::vector<std::string> journal;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"the release arrives late", true, {"taker.up"}, false},
        {"the release was lost", false, {"taker.lostUp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto taker = handler("taker", 100);
        runUntilIdle();
        ASSERT_FALSE(input().pressLeft({1, 1}));
        input().dragLeft({2, 2});
        journal.clear();
        taker->moves.clear();
        log().clear();

        input().loseRelease();
        input().movePointer({3, 3});
        runUntilIdle();
        advance(grace / 2);
        EXPECT_TRUE(journal.empty()) << "nothing ends within the grace";
        EXPECT_TRUE(taker->moves.empty()) << "the press still owns the pointer";
        if (c.releaseArrives) {
            EXPECT_FALSE(input().releaseLeft({3, 3})) << "the owner's release is swallowed";
        }
        advance(grace);
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(tap().activeHandler(), nullptr);
        EXPECT_EQ(log().contains("MouseEventTapManager: Left button is up without a mouseUp; "
                                 "ending the press"),
                  c.warned);
        EXPECT_TRUE(input().dragLeft({4, 4})) << "nothing owns the pointer any more";
        input().releaseLeft({4, 4});
        advance(1.0);
        journal.clear();
    }
}

// A check left from an earlier press never ends a later one, nor one whose button is down.
TEST_F(MouseEventTapManagerTest, TheGraceCheckLeavesALaterPressAlone) {
    constexpr double grace = MouseEventTapManager::lostReleaseGrace;
    auto taker = handler("taker", 100);
    runUntilIdle();
    input().pressLeft({1, 1});
    input().loseRelease();
    input().movePointer({2, 2});
    runUntilIdle();
    input().releaseLeft({2, 2});
    // Pressed again, and its button seen up while its release is on its way too.
    input().pressLeft({3, 3});
    advance(grace / 2);
    input().loseRelease();
    input().movePointer({4, 4});
    runUntilIdle();
    advance(grace / 2 + 0.01);
    EXPECT_EQ(tap().activeHandler(), taker.get()) << "the first press's check ended the second";

    // Pressed again with the button held through the whole grace.
    input().releaseLeft({4, 4});
    input().pressLeft({5, 5});
    advance(grace * 2);
    EXPECT_EQ(tap().activeHandler(), taker.get());
    EXPECT_THAT(journal, ::testing::Not(::testing::Contains("taker.lostUp")));
}

TEST_F(MouseEventTapManagerTest, MovementIsThrottledLeadingAndTrailing) {
    auto watcher = handler("watcher", 100);
    runUntilIdle();

    input().movePointer({1, 1});
    runUntilIdle();
    ASSERT_EQ(watcher->moves.size(), 1u) << "the first move after a pause goes at once";

    advance(0.005);
    input().movePointer({2, 2});
    runUntilIdle();
    advance(0.004);
    input().movePointer({3, 3});
    runUntilIdle();
    EXPECT_EQ(watcher->moves.size(), 1u) << "a burst within 1/60 s waits";

    advance(1.0 / 60 - 0.009 - 0.0001);
    EXPECT_EQ(watcher->moves.size(), 1u);
    advance(0.0002);
    ASSERT_EQ(watcher->moves.size(), 2u) << "one trailing dispatch, 1/60 s after the first";
    EXPECT_EQ(watcher->moves.back(), CGPoint(3, 3)) << "with the latest position";

    advance(1.0);
    EXPECT_EQ(watcher->moves.size(), 2u);
    input().movePointer({4, 4});
    runUntilIdle();
    EXPECT_EQ(watcher->moves.size(), 3u);
}

// Movement dispatched while a handler owns a press (here the trailing dispatch of a move just
// before the press) would act on hovering in the middle of the drag; it waits for the release.
TEST_F(MouseEventTapManagerTest, MovementWhileAHandlerOwnsThePressIsNotDispatched) {
    auto taker = handler("taker", 100);
    runUntilIdle();
    input().movePointer({1, 1});
    runUntilIdle();
    advance(0.005);
    input().movePointer({2, 2});
    runUntilIdle();
    ASSERT_EQ(taker->moves.size(), 1u) << "a trailing dispatch waits";

    ASSERT_FALSE(input().pressLeft({2, 2}));
    input().dragLeft({40, 40});
    advance(1.0 / 60);
    input().movePointer({50, 50});
    advance(1.0 / 60);
    EXPECT_EQ(taker->moves.size(), 1u);

    input().releaseLeft({50, 50});
    advance(1.0);
    input().movePointer({60, 60});
    runUntilIdle();
    EXPECT_EQ(taker->moves, (std::vector<CGPoint>{{1, 1}, {60, 60}}));
}

TEST_F(MouseEventTapManagerTest, MonitorsFollowTheApplicationsActiveState) {
    tap();
    runUntilIdle();
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::global), 1);
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::local), 0);
    input().setApplicationActive(true);
    runUntilIdle();
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::global), 0);
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::local), 1);
    input().setApplicationActive(false);
    runUntilIdle();
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::global), 1);
    EXPECT_EQ(input().monitorCount(platform::MouseMonitorScope::local), 0);
}

TEST_F(MouseEventTapManagerTest, WithoutATapClicksPassButMovementStillArrives) {
    input().setTapCreationFails(true);
    auto watcher = handler("watcher", 100);
    runUntilIdle();
    EXPECT_TRUE(log().contains("MouseEventTapManager: Failed to create CGEvent tap"));
    EXPECT_FALSE(tap().hasTap());
    EXPECT_TRUE(input().pressLeft({1, 1}));
    EXPECT_TRUE(journal.empty());
    input().movePointer({2, 2});
    runUntilIdle();
    EXPECT_EQ(watcher->moves.size(), 1u);
}

TEST_F(MouseEventTapManagerTest, ATapSwitchedOffIsSwitchedOnAgain) {
    auto taker = handler("taker", 100);
    input().timeOutTap();
    EXPECT_TRUE(
        log().contains("MouseEventTapManager: CGEvent tap disabled (timeout); re-enabling"));
    EXPECT_TRUE(input().hasEnabledTap());
    EXPECT_FALSE(input().pressLeft({1, 1})) << "the tap works again";
}

} // namespace
} // namespace quorvane::mouse
