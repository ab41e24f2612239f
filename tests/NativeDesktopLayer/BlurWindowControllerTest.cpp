#include "NativeDesktopLayer/CALayer/BlurWindowController.h"

#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Stepper.h"
#include "Utilities/WindowFrame.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowCompositing.h"
#include "platform/WindowLevels.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::NotificationCenter;
using platform::sim::SimDisplay;
using qvnshared::Stepper;
using qvnshared::StepperType;
namespace notifications = qvnshared::notifications;

class BlurWindowControllerTest : public quorvane::testing::QuorvaneTest {
protected:
    static platform::sim::SimulatedDesktop& desktop() {
        return platform::sim::SimulatedDesktop::shared();
    }
    static BlurWindowController& blur() { return BlurWindowController::shared(); }

    // The main screen of 1440 x 900, a taskbar docked along its top, and a 1920 x 1080 screen
    // to its right.
    static void twoScreens() {
        desktop().setDisplays({SimDisplay{1, CGRect(0, 0, 1440, 900), CGRect(0, 0, 1440, 873)},
                               SimDisplay{2, CGRect(1440, 0, 1920, 1080), {}}});
        runUntilIdle();
    }

    static std::vector<double> alphas() {
        std::vector<double> out;
        for (QWidget* window : blur().windows()) {
            out.push_back(WindowFrame::alpha(*window));
        }
        return out;
    }

    static void postDefault(const char* name, const QVariantMap& userInfo = {}) {
        NotificationCenter::defaultCenter().post(name, {}, userInfo);
    }
};

TEST_F(BlurWindowControllerTest, OneOpaqueWindowPerScreenAtTheGivenLevel) {
    twoScreens();
    blur().show(25);

    const auto screens = platform::NSScreen::screens();
    const std::vector<QWidget*> windows = blur().windows();
    ASSERT_EQ(windows.size(), 2u);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(windows[i]->isVisible());
        EXPECT_EQ(WindowFrame::level(*windows[i]), 25);
        // Over the work area only: the taskbar stays in view and takes its clicks.
        EXPECT_EQ(WindowFrame::frame(*windows[i]), screens[i].visibleFrame);
        EXPECT_DOUBLE_EQ(WindowFrame::alpha(*windows[i]), 1.0);
        EXPECT_TRUE(blur().isBlurWindow(windows[i]));
    }

    blur().hide();
    EXPECT_TRUE(blur().windows().empty());
    EXPECT_FALSE(blur().isBlurWindow(windows[0]));
    EXPECT_TRUE(platform::WindowLevels::shared().orderedWindows().empty());
    EXPECT_EQ(blur().winLevel(), 25);
}

// A dialog shown over the Explorer lays the backdrop under itself: the windows shown move to its
// level as they stand, none goes off the screen (a window manager may hand the keyboard on as one
// goes, away from the dialog that just took it).
TEST_F(BlurWindowControllerTest, ShowingAgainMovesTheShownWindowsToTheNewLevel) {
    twoScreens();
    blur().show(25);
    const std::vector<QWidget*> before = blur().windows();
    std::vector<WId> nativeBefore;
    for (QWidget* window : before) {
        nativeBefore.push_back(window->winId());
    }
    blur().show(24);
    const std::vector<QWidget*> after = blur().windows();
    ASSERT_EQ(after, before);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_TRUE(after[i]->isVisible());
        EXPECT_EQ(after[i]->winId(), nativeBefore[i]);
        EXPECT_EQ(WindowFrame::level(*after[i]), 24);
    }
    EXPECT_EQ(blur().winLevel(), 24);
}

// The Explorer lays the backdrop at every showing: a hide keeps the windows, hidden, and the next
// show takes them again, placed and tinted as a new one would be.
TEST_F(BlurWindowControllerTest, AShowAfterAHideTakesTheHiddenWindowsAgain) {
    twoScreens();
    blur().show(25);
    std::vector<QPointer<QWidget>> first;
    std::set<WId> nativeWindows;
    for (QWidget* window : blur().windows()) {
        first.emplace_back(window);
        nativeWindows.insert(window->winId());
    }
    blur().hide();
    for (const QPointer<QWidget>& window : first) {
        ASSERT_FALSE(window.isNull()) << "kept";
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(blur().isBlurWindow(window));
    }
    Stepper::setIndex(StepperType::blur, 2);

    blur().show(24);
    std::vector<QWidget*> again = blur().windows();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(std::set<QWidget*>(again.begin(), again.end()),
              std::set<QWidget*>(first.begin(), first.end()));
    // Their native windows too: a window made anew at each show costs the window system a
    // full-screen window, its buffer and a first paint every time.
    std::set<WId> nativeAgain;
    for (QWidget* window : again) {
        nativeAgain.insert(window->winId());
    }
    EXPECT_EQ(nativeAgain, nativeWindows);
    const auto screens = platform::NSScreen::screens();
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_TRUE(again[i]->isVisible());
        EXPECT_TRUE(blur().isBlurWindow(again[i]));
        EXPECT_EQ(WindowFrame::frame(*again[i]), screens[i].visibleFrame);
        EXPECT_EQ(WindowFrame::level(*again[i]), 24);
        EXPECT_NEAR(WindowFrame::alpha(*again[i]), 0.88, 1e-9);
    }
}

// Where the window system can park a window, a hide parks the backdrop instead: it stays shown
// for Qt but leaves the order of our windows and takes no part in the Explorer's clicks; the next
// show takes it out of the park, in front again.
TEST_F(BlurWindowControllerTest, AHideParksTheWindowsWhereTheWindowSystemCan) {
    auto compositing = std::make_shared<platform::ScriptedWindowCompositing>();
    compositing->parks = true;
    platform::WindowCompositing::install(compositing);
    twoScreens();
    blur().show(25);
    const std::vector<QWidget*> shown = blur().windows();
    ASSERT_EQ(shown.size(), 2u);
    blur().hide();
    EXPECT_TRUE(blur().windows().empty());
    ASSERT_EQ(compositing->parked.size(), 2u);
    const std::vector<QWindow*> ordered = platform::WindowLevels::shared().orderedWindows();
    for (QWidget* window : shown) {
        EXPECT_TRUE(window->isVisible()) << "parked, not hidden";
        EXPECT_FALSE(blur().isBlurWindow(window));
        EXPECT_EQ(std::count(ordered.begin(), ordered.end(), window->windowHandle()), 0)
            << "a parked window is not raised with ours";
    }
    // The mouse pipeline no longer leaves a point under it to this program.
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(700, 400)));

    blur().show(24);
    EXPECT_TRUE(compositing->parked.empty());
    const std::vector<QWidget*> again = blur().windows();
    EXPECT_EQ(std::set<QWidget*>(again.begin(), again.end()),
              std::set<QWidget*>(shown.begin(), shown.end()));
    const std::vector<QWindow*> orderedAgain = platform::WindowLevels::shared().orderedWindows();
    for (QWidget* window : again) {
        EXPECT_EQ(WindowFrame::level(*window), 24);
        EXPECT_EQ(std::count(orderedAgain.begin(), orderedAgain.end(), window->windowHandle()), 1);
    }
    EXPECT_TRUE(DesktopOcclusion::isOccluded(CGPoint(700, 400)));
    blur().hide();
    platform::WindowCompositing::install(nullptr);
}

TEST_F(BlurWindowControllerTest, FollowsTheScreensOnlyWhileShown) {
    twoScreens();
    EXPECT_TRUE(blur().windows().empty());

    blur().show(25);
    desktop().setDisplays({SimDisplay{1, CGRect(0, 0, 1440, 900), {}},
                           SimDisplay{2, CGRect(1440, 0, 1920, 1080), {}},
                           SimDisplay{3, CGRect(-1280, 0, 1280, 1024), {}}});
    runUntilIdle();
    ASSERT_EQ(blur().windows().size(), 3u);
    EXPECT_EQ(WindowFrame::frame(*blur().windows()[2]),
              platform::NSScreen::screens()[2].visibleFrame);
    EXPECT_EQ(WindowFrame::level(*blur().windows()[2]), 25);

    blur().hide();
    twoScreens();
    EXPECT_TRUE(blur().windows().empty());
}

TEST_F(BlurWindowControllerTest, NoScreenNoWindow) {
    desktop().setDisplays({});
    runUntilIdle();
    blur().show(25);
    EXPECT_TRUE(blur().windows().empty());
}

TEST_F(BlurWindowControllerTest, BlurLevelRequestsAreClampedIntoRange) {
    struct Case {
        const char* what;
        QVariantMap userInfo;
        double openAlpha;    // the shown windows afterwards
        double rebuiltAlpha; // the next showing's windows (the stepper's position)
    };
    const std::vector<Case> cases = {
        {"index 2", {{"index", 2}}, 0.88, 0.88},
        {"value only changes the open windows", {{"value", 90}}, 0.90, 1.00},
        {"index wins over value", {{"index", 1}, {"value", 90}}, 0.84, 0.84},
        {"negative index", {{"index", -3}}, 0.80, 0.80},
        // Past the table's end: clamped to its last entry, not wrapped to its first.
        {"index past the end", {{"index", 25}}, 1.00, 1.00},
        {"huge index", {{"index", 1000000}}, 1.00, 1.00},
        {"value above 100", {{"value", 250}}, 1.00, 1.00},
        {"negative value", {{"value", -40}}, 0.00, 1.00},
        {"value of another type", {{"value", "90"}}, 1.00, 1.00},
        {"value beyond 32 bits", {{"value", qint64(1) << 40}}, 1.00, 1.00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stepper::setIndex(StepperType::blur, 5);
        blur().hide();
        blur().show(25);
        postDefault(notifications::blurLevelNotification, c.userInfo);
        EXPECT_EQ(alphas(), std::vector<double>{1.0}) << "applied before the main queue ran";
        runUntilIdle();
        ASSERT_EQ(alphas().size(), 1u);
        EXPECT_NEAR(alphas()[0], c.openAlpha, 1e-9);
        blur().hide();
        blur().show(25);
        EXPECT_NEAR(alphas()[0], c.rebuiltAlpha, 1e-9);
    }
}

TEST_F(BlurWindowControllerTest, ModeMessagesShowAndHideOnTheMainQueue) {
    postDefault(notifications::blurModeOnNotification);
    postDefault(notifications::blurModeOnNotification, {{"winLevel", "25"}});
    runUntilIdle();
    EXPECT_TRUE(blur().windows().empty()) << "no level, or not a number: ignored";

    postDefault(notifications::blurModeOnNotification, {{"winLevel", 25}});
    EXPECT_TRUE(blur().windows().empty());
    runUntilIdle();
    ASSERT_EQ(blur().windows().size(), 1u);
    EXPECT_EQ(WindowFrame::level(*blur().windows()[0]), 25);

    // The messages belong on the default centre; the desktop-layer bus does not carry them.
    NotificationCenter::workspaceCenter().post(notifications::blurModeOffNotification);
    runUntilIdle();
    EXPECT_EQ(blur().windows().size(), 1u);

    postDefault(notifications::blurModeOffNotification);
    runUntilIdle();
    EXPECT_TRUE(blur().windows().empty());
}

TEST_F(BlurWindowControllerTest, TheBackdropTakesTheClicksOnIt) {
    blur().show(25);
    const QWidget* window = blur().windows().at(0);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // The mouse pipeline leaves a point to this program when one of its own windows covers it.
    EXPECT_TRUE(DesktopOcclusion::isOccluded(CGPoint(700, 400)));
    blur().hide();
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(700, 400)));
}

} // namespace
