#include "Managers/DesktopVisibilityManager.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "NativeDesktopLayer/WindowTrackingTest.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "support/RecordingExplorer.h"

#include <QCoreApplication>

#include <cmath>
#include <ostream>

using platform::RunningApplication;
using platform::sim::SimApplication;
namespace notifications = qvnshared::notifications;

namespace {

class DesktopVisibilityManagerTest : public quorvane::testing::WindowTrackingTest {
protected:
    void SetUp() override {
        WindowTrackingTest::SetUp();
        auto& workspace = platform::NotificationCenter::workspaceCenter();
        unhides_ = platform::ScopedObserver(
            workspace, workspace.addObserver(
                           platform::NSWorkspaceDidUnhideApplicationNotification,
                           platform::Delivery::inlineOnPostingThread,
                           [this](const platform::Notification& notification) {
                               const auto application =
                                   platform::Workspace::application(notification.userInfo);
                               const double elapsed = platform::dispatch::monotonicNow() - start_;
                               unhidden.push_back(
                                   {application->processIdentifier(), std::lround(elapsed * 1000)});
                           }));
        start_ = platform::dispatch::monotonicNow();
        manager();
    }
    void TearDown() override {
        unhides_.reset();
        WindowTrackingTest::TearDown();
    }

    static DesktopVisibilityManager& manager() { return DesktopVisibilityManager::shared(); }

    static void post(QVariantMap userInfo) {
        platform::NotificationCenter::defaultCenter().post(notifications::toggleDesktopVisibility,
                                                           {}, std::move(userInfo));
    }
    static void toggle(bool show) {
        post({{notifications::keys::show, show}});
        runUntilIdle();
    }

    // An application with one ordinary window on the main display.
    static int32_t visibleApp(int32_t pid) {
        launch(pid, "com.example.app" + std::to_string(pid), "App " + std::to_string(pid));
        open(pid, CGRect(100 + pid, 100, 400, 300));
        return pid;
    }

    static std::vector<int32_t> hiddenNow(const std::vector<int32_t>& pids) {
        std::vector<int32_t> out;
        for (int32_t pid : pids) {
            if (desktop().isHidden(pid)) {
                out.push_back(pid);
            }
        }
        return out;
    }

    struct Unhide {
        int32_t pid;
        long atMilliseconds;
        bool operator==(const Unhide&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Unhide& u) {
            return os << u.pid << "@" << u.atMilliseconds << "ms";
        }
    };
    std::vector<Unhide> unhidden;

private:
    platform::ScopedObserver unhides_;
    double start_ = 0;
};

TEST_F(DesktopVisibilityManagerTest, HidesOnlyOtherRegularApplicationsWithAVisibleWindow) {
    const int32_t a = visibleApp(201);
    const int32_t b = visibleApp(202);
    const int32_t c = visibleApp(203);
    const int32_t alreadyHidden = visibleApp(204);
    desktop().hideApplication(alreadyHidden);
    launch(205); // no window
    SimApplication accessory{206, "com.example.tray", "Tray"};
    accessory.activationPolicy = RunningApplication::ActivationPolicy::accessory;
    desktop().launchApplication(accessory);
    open(206, CGRect(50, 50, 200, 200));
    const auto own = static_cast<int32_t>(QCoreApplication::applicationPid());
    visibleApp(own);
    const std::vector<int32_t> all = {a, b, c, alreadyHidden, 205, 206, own};

    toggle(true);
    EXPECT_EQ(manager().hiddenApps, (std::vector<int32_t>{a, b, c}));
    EXPECT_EQ(hiddenNow(all), (std::vector<int32_t>{a, b, c, alreadyHidden}));
    EXPECT_TRUE(manager().isDesktopVisible);

    toggle(false);
    EXPECT_TRUE(manager().isDesktopVisible) << "the restore is still under way";
    advance(1.0);
    EXPECT_EQ(unhidden, (std::vector<Unhide>{{c, 0}, {b, 50}, {a, 100}}));
    EXPECT_EQ(hiddenNow(all), (std::vector<int32_t>{alreadyHidden}));
    EXPECT_FALSE(manager().isDesktopVisible);
    EXPECT_TRUE(manager().hiddenApps.empty());
}

TEST_F(DesktopVisibilityManagerTest, ASecondShowHidesNothingMoreAndTheRestoreUsesTheFirstPass) {
    const int32_t a = visibleApp(201);
    toggle(true);
    const int32_t b = visibleApp(202);
    toggle(true);
    EXPECT_EQ(manager().hiddenApps, std::vector<int32_t>{a});
    EXPECT_FALSE(desktop().isHidden(b));
    toggle(false);
    advance(1.0);
    EXPECT_EQ(unhidden, (std::vector<Unhide>{{a, 0}}));
}

TEST_F(DesktopVisibilityManagerTest, IgnoresRestoresWithoutAShowAndPostsWithoutABoolean) {
    const int32_t a = visibleApp(201);
    toggle(false);
    EXPECT_FALSE(manager().isDesktopVisible);
    const QVariantMap ignored[] = {
        {},
        {{"other", true}},
        {{notifications::keys::show, 1}},
        {{notifications::keys::show, QString("true")}},
    };
    for (const QVariantMap& userInfo : ignored) {
        post(userInfo);
        runUntilIdle();
    }
    EXPECT_FALSE(desktop().isHidden(a));
    EXPECT_FALSE(manager().isDesktopVisible);
}

TEST_F(DesktopVisibilityManagerTest, AnApplicationThatQuitWhileHiddenIsSkippedWithoutAPause) {
    const int32_t a = visibleApp(201);
    const int32_t b = visibleApp(202);
    const int32_t c = visibleApp(203);
    toggle(true);
    desktop().terminateApplication(b);
    toggle(false);
    advance(1.0);
    EXPECT_EQ(unhidden, (std::vector<Unhide>{{c, 0}, {a, 50}}));
}

TEST_F(DesktopVisibilityManagerTest, AShowDuringARestoreCancelsItAndHidesAgain) {
    const int32_t a = visibleApp(201);
    const int32_t b = visibleApp(202);
    const int32_t c = visibleApp(203);
    toggle(true);
    toggle(false);
    advance(0.06); // c and b are back, a is not yet
    EXPECT_EQ(hiddenNow({a, b, c}), std::vector<int32_t>{a});

    toggle(true);
    EXPECT_TRUE(manager().isDesktopVisible);
    EXPECT_FALSE(manager().isRestoring());
    EXPECT_EQ(hiddenNow({a, b, c}), (std::vector<int32_t>{a, b, c}));
    EXPECT_EQ(manager().hiddenApps, (std::vector<int32_t>{a, b, c}));
    advance(1.0);
    EXPECT_EQ(hiddenNow({a, b, c}), (std::vector<int32_t>{a, b, c}))
        << "the cancelled restore must not bring anything back";

    unhidden.clear();
    toggle(false);
    advance(1.0);
    EXPECT_EQ(unhidden.size(), 3u);
    EXPECT_TRUE(hiddenNow({a, b, c}).empty());
    EXPECT_FALSE(manager().isDesktopVisible);
}

TEST_F(DesktopVisibilityManagerTest, QuittingWhileShownRestoresAtOnce) {
    const int32_t a = visibleApp(201);
    const int32_t b = visibleApp(202);
    toggle(true);
    manager().restoreBeforeQuit();
    EXPECT_EQ(unhidden, (std::vector<Unhide>{{b, 0}, {a, 0}}));
    EXPECT_FALSE(manager().isDesktopVisible);

    // Also in the middle of a restore, and the restore does not come back afterwards.
    toggle(true);
    toggle(false);
    unhidden.clear();
    manager().restoreBeforeQuit();
    advance(1.0);
    EXPECT_EQ(unhidden, (std::vector<Unhide>{{a, 0}}));
    EXPECT_FALSE(manager().isDesktopVisible);
}

// Recorded rectangles are top-left based, screen frames bottom-left based: with a second
// display above the main one, a window up there is visible and one below the main display is
// not, which only holds when both are compared in one space.
TEST_F(DesktopVisibilityManagerTest, RecordedRectanglesAreComparedInTheScreensSpace) {
    desktop().setDisplays({
        {1, CGRect(0, 0, 1440, 900), {}},
        {2, CGRect(0, -900, 1440, 900), {}},
    });
    struct Case {
        const char* name;
        CGRect recorded;
        bool visible;
    };
    const Case cases[] = {
        {"on the upper display", CGRect(100, -500, 400, 300), true},
        {"below the main display", CGRect(100, 1000, 400, 300), false},
        {"on the main display", CGRect(100, 100, 400, 300), true},
        {"touching the main display's edge", CGRect(1440, 100, 400, 300), false},
        {"no size", CGRect(100, 100, 0, 300), false},
    };
    int32_t pid = 301;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(pid);
        const uint32_t window = open(pid, CGRect(100, 100, 400, 300));
        // Minimized, so only the recorded rectangle can make it count.
        desktop().setMinimized(window, true);
        runUntilIdle();
        WinInfo::setRect(window, c.recorded);
        EXPECT_EQ(DesktopVisibilityManager::isAppVisible(pid), c.visible);
        ++pid;
    }
}

TEST_F(DesktopVisibilityManagerTest, OnlyLayerZeroWindowsCount) {
    launch(401);
    const uint32_t window = open(401, CGRect(100, 100, 400, 300));
    EXPECT_TRUE(DesktopVisibilityManager::isAppVisible(401));
    WinInfo(window, "Untitled", 3, 401, "com.example.editor", "Editor", CGRect(100, 100, 400, 300));
    EXPECT_FALSE(DesktopVisibilityManager::isAppVisible(401));
    EXPECT_FALSE(DesktopVisibilityManager::isAppVisible(402));
}

// The Explorer stays on screen while the desktop is shown: its backdrop goes with the hide pass
// and comes back after the restore, through the Explorer presenter.
TEST_F(DesktopVisibilityManagerTest, TheExplorersBackdropGoesWithTheHideAndReturnsAfterTheRestore) {
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    explorer->blur = true;
    explorer->visible = true;
    visibleApp(501);
    BlurWindowController::shared().show(platform::NSWindowLevel::statusBar);
    ASSERT_FALSE(BlurWindowController::shared().windows().empty());
    // The restore brings the applications back 50 ms apart.
    const auto restore = [] {
        toggle(false);
        advance(1.0);
    };

    toggle(true);
    EXPECT_TRUE(BlurWindowController::shared().windows().empty());
    EXPECT_EQ(explorer->blurShows, 0);
    restore();
    EXPECT_EQ(explorer->blurShows, 1);

    // A restore without a show lays it again all the same; a hidden Explorer gets none.
    restore();
    EXPECT_EQ(explorer->blurShows, 2);
    explorer->visible = false;
    toggle(true);
    restore();
    EXPECT_EQ(explorer->blurShows, 2);
}

TEST_F(DesktopVisibilityManagerTest, AnExplorerWithoutBlurKeepsOtherBackdrops) {
    const auto explorer = quorvane::testing::RecordingExplorer::connect();
    visibleApp(502);
    BlurWindowController::shared().show(platform::NSWindowLevel::statusBar);
    toggle(true);
    EXPECT_FALSE(BlurWindowController::shared().windows().empty());
    BlurWindowController::shared().hide();
}

} // namespace
