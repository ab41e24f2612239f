// Window placement on a real X server: the tracking chain (accessibility observer, puller,
// fitter) over the X11 desktop places real client windows into the panel rectangles, frames
// and decorations included, and quitting puts every window back where it was.

#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/DetachedTask.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/x11/X11Desktop.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace names = qvnshared::notifications;

namespace {

class X11PlacementTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        layers_ = quorvane::testing::RecordingBackgroundWindow::install();
        x11_ = openDesktopWithPlacement();
        ASSERT_TRUE(x11_);
        desktop_ = x11_->desktop();
        // The standard two-panel row of the test screen.
        for (const qvnshared::Rect& r : qvnshared::ArrangementRects(qvnshared::Rect()).standard2) {
            row_.push_back(Rect{r.x, r.y, r.width, r.height});
        }
        ASSERT_EQ(row_.size(), 2u);
    }
    void TearDown() override {
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // Takes in X events and runs the main queue until the condition holds.
    bool waitFor(const std::function<bool()>& condition) {
        return waitForDesktop(*desktop_, condition, &probe_);
    }

    static void makeArrangement(const std::vector<Rect>& rects) {
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            PanInfo(0, 0, i + 1, true, true, qvnshared::Rect(r.x, r.y, r.width, r.height));
        }
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
    }
    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }
    static Rect panelRect(uint64_t n) {
        const qvnshared::Rect r = PanInfo::getWindowRect(slot(n));
        return Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                    static_cast<int>(r.height)};
    }

    // Starts a client; answers its frame as the window manager placed it, read before the
    // program has taken in the new window.
    Rect startClient(TestClient& client) {
        EXPECT_TRUE(client.start());
        const auto frame = probe_.frameRect(client.window());
        EXPECT_TRUE(frame);
        return frame.value_or(Rect{});
    }

    Rect seen(const TestClient& client) {
        return probe_.frameRect(client.window()).value_or(Rect{});
    }

    // What quitting does to the windows the program moved.
    static void quit() {
        platform::NotificationCenter::workspaceCenter().post(names::restoreOriginalNotification);
    }

    // The --geometry option of the test client.
    static QString geometry(int width, int height, int x, int y) {
        return QString("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y);
    }

    X11Probe probe_;
    std::unique_ptr<X11Backends> x11_;
    X11Desktop* desktop_ = nullptr;
    std::vector<Rect> row_;
    std::shared_ptr<std::vector<std::shared_ptr<quorvane::testing::RecordingBackgroundWindow>>>
        layers_;
};

TEST_F(X11PlacementTest, OpenedWindowsGoIntoThePanelTheyOverlapMostAndComeBackAtQuit) {
    const Rect leftPanel = row_[0];
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    // Mostly over the right panel, mostly over the left one, and over none. Each is the first
    // window of a newly launched application.
    TestClient right({"--title", "Right", "--geometry",
                      geometry(400, 300, rightPanel.x + 100, rightPanel.y + 200)});
    TestClient left({"--title", "Left", "--geometry",
                     geometry(500, 300, leftPanel.x - 100, leftPanel.y + 300)});
    TestClient loose({"--title", "Loose", "--geometry", geometry(200, 100, 20, 20)});
    std::map<uint32_t, Rect> original;
    for (TestClient* client : {&right, &left, &loose}) {
        original[client->window()] = startClient(*client);
    }
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(2)) == right.window() &&
               PanInfo::getWindowID(slot(1)) == left.window();
    })) << "right: "
        << PanInfo::getWindowID(slot(2)) << ", left: " << PanInfo::getWindowID(slot(1));
    // The outer frames, decorations included, fill the panels within a pixel or two.
    EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(right), rightPanel); })) << seen(right);
    EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(left), leftPanel); })) << seen(left);
    EXPECT_GT(probe_.clientRect(right.window())->y, rightPanel.y)
        << "the title bar is in the panel";
    EXPECT_EQ(seen(loose), original[loose.window()]);
    saveScreenshot("x11-placement-opened-windows");

    quit();
    for (TestClient* client : {&right, &left, &loose}) {
        EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(*client), original[client->window()]); }))
            << seen(*client) << " instead of " << original[client->window()];
    }
}

// Runs in a session of its own (see tests/CMakeLists.txt), since it replaces the session's
// window manager for good. A window manager replaced while windows sit in panels hands every
// client to the new one: the clients leave their frames for the root window and go into new
// frames. Quitting afterwards still puts each window back where it was before the program took
// it.
TEST_F(X11PlacementTest, WindowsComeBackAtQuitAfterTheWindowManagerWasReplaced) {
    if (qEnvironmentVariable("QUORVANE_X11_OWN_SESSION") != "1") {
        GTEST_SKIP() << "replaces the window manager: runs in a session of its own";
    }
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    TestClient right({"--title", "Right", "--geometry",
                      geometry(400, 300, rightPanel.x + 100, rightPanel.y + 200)});
    TestClient loose({"--title", "Loose", "--geometry", geometry(200, 100, 20, 20)});
    std::map<uint32_t, Rect> original;
    for (TestClient* client : {&right, &loose}) {
        original[client->window()] = startClient(*client);
    }
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == right.window(); }));
    ASSERT_TRUE(waitFor([&] { return nearlyEqual(seen(right), rightPanel); })) << seen(right);

    const auto managerCheck = [] {
        return runCommand("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).output;
    };
    const std::string oldCheck = managerCheck();
    QProcess replacement;
    replacement.start("openbox", {"--replace", "--sm-disable", "--config-file",
                                  QUORVANE_TEST_DATA_DIR "/../../scripts/x11/openbox-rc.xml"});
    ASSERT_TRUE(replacement.waitForStarted());
    // Quitting as soon as the new window manager has announced itself: it is still taking the
    // clients over from the old one.
    ASSERT_TRUE(waitFor([&] {
        const std::string check = managerCheck();
        return check != oldCheck && check.find("window id") != std::string::npos;
    }));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), right.window()) << "still in its panel";
    quit();
    for (TestClient* client : {&right, &loose}) {
        EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(*client), original[client->window()]); }))
            << seen(*client) << " instead of " << original[client->window()];
    }
    saveScreenshot("x11-placement-window-manager-replaced");
    replacement.terminate();
    replacement.waitForFinished(5000);
}

TEST_F(X11PlacementTest, ANewArrangementPullsWindowsInAndWidensThePanelOfOneThatRefusesItsWidth) {
    const Rect leftPanel = row_[0];
    const Rect rightPanel = row_[1];
    // Windows that were there before the panels: one cannot be as narrow as its panel.
    const int minimumWidth = leftPanel.width + 60;
    TestClient wide({"--title", "Wide", "--geometry",
                     geometry(minimumWidth + 20, 300, leftPanel.x - 50, leftPanel.y + 100),
                     "--min-size", QString("%1x200").arg(minimumWidth)});
    TestClient other({"--title", "Other", "--geometry",
                      geometry(300, 300, rightPanel.x + 150, rightPanel.y + 100)});
    std::map<uint32_t, Rect> original;
    for (TestClient* client : {&wide, &other}) {
        original[client->window()] = startClient(*client);
        ASSERT_TRUE(waitFor([&] { return WinInfo::doesExist(client->window()); }));
    }
    EXPECT_EQ(seen(wide), original[wide.window()]) << "no panels yet";

    makeArrangement(row_);
    platform::NotificationCenter::workspaceCenter().post(names::panelArrangementNotification);
    ASSERT_TRUE(waitFor([&] {
        return PanInfo::getWindowID(slot(1)) == wide.window() &&
               PanInfo::getWindowID(slot(2)) == other.window();
    }));
    // The left panel took the width the window kept, the right one moved along, and each
    // window fills its panel.
    ASSERT_TRUE(waitFor([&] {
        return nearlyEqual(seen(wide), panelRect(1)) && nearlyEqual(seen(other), panelRect(2));
    })) << seen(wide)
        << " in " << panelRect(1) << ", " << seen(other) << " in " << panelRect(2);
    EXPECT_GE(probe_.clientRect(wide.window())->width, minimumWidth);
    EXPECT_GT(panelRect(1).width, leftPanel.width);
    EXPECT_EQ(panelRect(2).width, rightPanel.width);
    EXPECT_GE(panelRect(2).x, panelRect(1).x + panelRect(1).width) << "the panels do not overlap";
    saveScreenshot("x11-placement-widened-panel");

    quit();
    for (TestClient* client : {&wide, &other}) {
        EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(*client), original[client->window()]); }))
            << seen(*client) << " instead of " << original[client->window()];
    }
}

// A window the window manager has just shown goes into its panel in the turn of the event loop
// that took in its map: on the live clock, with Qt's event loop never running (so neither its
// timers nor its posted events), taking in the desktop's events alone places it.
TEST_F(X11PlacementTest, AShownWindowGoesIntoItsPanelInTheTurnThatTookInItsMap) {
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    // The application is known first, by a window over no panel.
    TestClient client({"--title", "Document", "--windows", "2", "--unmapped", "--geometry",
                       geometry(200, 100, 20, 20)});
    ASSERT_TRUE(client.start());
    client.send("map 0");
    ASSERT_TRUE(waitFor([&] { return WinInfo::doesExist(client.window(0)); }));
    ASSERT_EQ(PanInfo::getWindowID(slot(1)), 0u);
    ASSERT_EQ(PanInfo::getWindowID(slot(2)), 0u);

    platform::dispatch::ManualClock::uninstall();
    const uint32_t window = client.window(1);
    client.send("move 1 " + std::to_string(rightPanel.x + 100) + " " +
                std::to_string(rightPanel.y + 200));
    client.send("map 1");
    // A bounded wait on the desktop's socket; each wake-up is one turn of a loop that only
    // takes in the desktop's events.
    const QDeadlineTimer deadline(5000);
    while (PanInfo::getWindowID(slot(2)) != window && !deadline.hasExpired()) {
        pollfd fd{desktop_->fileDescriptor(), POLLIN, 0};
        poll(&fd, 1, 20);
        desktop_->processPendingEvents();
    }
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window) << "the window waits for a later turn";
    platform::dispatch::ManualClock::install();
    EXPECT_TRUE(waitFor([&] {
        const auto frame = probe_.frameRect(window);
        return frame && nearlyEqual(*frame, rightPanel);
    })) << probe_.frameRect(window).value_or(Rect{});
}

// The frame rectangle less an invisible shadow of left, right, top and bottom pixels.
Rect withoutShadow(const Rect& frame, const std::array<int, 4>& shadow) {
    return Rect{frame.x + shadow[0], frame.y + shadow[2], frame.width - shadow[0] - shadow[1],
                frame.height - shadow[2] - shadow[3]};
}

// A window that draws its own title bar and an invisible shadow around its body inside its X
// window (Chromium: 16,16,10,32), and drops that shadow while minimised: what a person sees of
// it, its body, fills the panel, and after a minimise (a thumbnail) and a quit it stands where
// it stood before.
TEST_F(X11PlacementTest, AWindowWithItsOwnShadowFillsItsPanelWithItsBodyAndGoesBackAfterAMinimise) {
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    const std::array<int, 4> shadow{16, 16, 10, 32};
    TestClient browser({"--title", "Browser", "--undecorated", "--gtk-frame-extents", "16,16,10,32",
                        "--drop-extents-while-minimized", "--geometry",
                        geometry(600, 400, rightPanel.x + 100, rightPanel.y + 100)});
    const Rect original = startClient(browser);
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == browser.window(); }));
    EXPECT_TRUE(waitFor([&] {
        return nearlyEqual(withoutShadow(seen(browser), shadow), rightPanel);
    })) << "the body stands at "
        << withoutShadow(seen(browser), shadow) << " in " << rightPanel;
    EXPECT_TRUE(nearlyEqual(panelRect(2), rightPanel)) << "the panel kept its size";
    saveScreenshot("x11-placement-own-shadow");

    browser.send("iconify 0");
    ASSERT_TRUE(waitFor([&] {
        return WinInfo::isMinimized(browser.window()) &&
               runCommand("xprop", {"-id", QString::number(browser.window()), "_GTK_FRAME_EXTENTS"})
                       .output.find("= ") == std::string::npos;
    })) << "minimised, without its extents";
    quit();
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(browser.window()) == 1u; }));
    // Shown again, it sets its shadow again, after the program sent it back.
    browser.send("gtk-extents 0 16 16 10 32");
    EXPECT_TRUE(waitUntil(
        [&] {
            return runCommand("xprop",
                              {"-id", QString::number(browser.window()), "_GTK_FRAME_EXTENTS"})
                       .output.find("= 16, 16, 10, 32") != std::string::npos;
        },
        5s, &probe_));
    EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(browser), original); }))
        << seen(browser) << " instead of " << original;
}

// A window that comes while the program runs and will not be as narrow as the panel it goes
// into (a minimum width of 700 in a panel of fewer) widens the arrangement, as it would have
// at the start: the panel takes the window's width and the other panel moves along.
TEST_F(X11PlacementTest, AWindowThatComesWiderThanItsPanelWidensTheArrangement) {
    const Rect leftPanel = row_[0];
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    const int minimumWidth = rightPanel.width + 60;
    TestClient wide({"--title", "Wide", "--geometry",
                     geometry(minimumWidth, 500, rightPanel.x + 50, rightPanel.y + 50),
                     "--min-size", QString("%1x500").arg(minimumWidth)});
    ASSERT_TRUE(wide.start());
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == wide.window(); }));
    EXPECT_TRUE(waitFor([&] {
        return panelRect(2).width >= minimumWidth && nearlyEqual(seen(wide), panelRect(2));
    })) << seen(wide)
        << " in " << panelRect(2);
    EXPECT_EQ(panelRect(1).width, leftPanel.width);
    EXPECT_GE(panelRect(2).x, panelRect(1).x + panelRect(1).width) << "the panels do not overlap";
    const Rect screen = probe_.clientRect(probe_.root()).value_or(Rect{});
    EXPECT_LE(seen(wide).x + seen(wide).width, screen.width) << "on the screen";
}

// A window in a panel that changes its own size (a terminal asked for 150 columns, then 40),
// with nobody dragging its border, is fitted into its panel again; the panel keeps its size.
TEST_F(X11PlacementTest, AWindowThatResizesItselfInAPanelIsFittedAgain) {
    const Rect rightPanel = row_[1];
    makeArrangement(row_);
    TestClient terminal({"--title", "Terminal", "--geometry",
                         geometry(300, 200, rightPanel.x + 100, rightPanel.y + 100)});
    ASSERT_TRUE(terminal.start());
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == terminal.window(); }));
    ASSERT_TRUE(waitFor([&] { return nearlyEqual(seen(terminal), rightPanel); })) << seen(terminal);
    // Long after the program's own moves of it.
    advance(5.0);
    for (const auto& [width, height] : {std::pair{904, 654}, std::pair{244, 264}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        terminal.send("resize 0 " + std::to_string(width) + " " + std::to_string(height));
        // Seen at its own size before the program hears of it.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto client = probe_.clientRect(terminal.window());
                return client && client->width == width && client->height == height;
            },
            5s, &probe_));
        EXPECT_TRUE(waitFor([&] { return nearlyEqual(seen(terminal), rightPanel); }))
            << seen(terminal) << " in " << rightPanel;
        EXPECT_TRUE(nearlyEqual(panelRect(2), rightPanel)) << panelRect(2);
        advance(5.0);
    }
}

QCoro::Task<void> scanInto(std::shared_ptr<bool> done, std::shared_ptr<std::string> error) {
    try {
        co_await ShareableContent::shared().scanForAppsAndWindows();
    } catch (const std::exception& e) {
        *error = e.what();
    }
    *done = true;
}

TEST_F(X11PlacementTest, AScanLeavesOutTheWindowsOfAClientThatDiesWhileItRuns) {
    TestClient survivor({"--title", "Survivor", "--windows", "2"});
    TestClient doomed({"--title", "Doomed", "--windows", "3"});
    ASSERT_TRUE(survivor.start());
    ASSERT_TRUE(doomed.start());
    ASSERT_TRUE(waitFor([&] {
        return WinInfo::doesExist(survivor.window(1)) && WinInfo::doesExist(doomed.window(2));
    }));
    // Forgotten, so that only the scan can register them again.
    for (uint64_t key : WinInfo::getAllKeys()) {
        WinInfo::eraseContainerEntry(static_cast<unsigned int>(key));
    }

    auto done = std::make_shared<bool>(false);
    auto error = std::make_shared<std::string>();
    platform::startDetached(scanInto(done, error), "test scan");
    ASSERT_FALSE(*done) << "the scan waits for its first lookup, with its listing taken";
    doomed.kill();
    // The desktop learns that the windows are gone while the scan still waits.
    ASSERT_TRUE(waitUntil(
        [&] {
            desktop_->processPendingEvents();
            const auto ids = desktop_->clientWindows();
            return std::none_of(doomed.windows().begin(), doomed.windows().end(), [&](uint32_t id) {
                return std::count(ids.begin(), ids.end(), id);
            });
        },
        5s, &probe_));
    runUntilIdle();

    ASSERT_TRUE(*done);
    EXPECT_EQ(*error, "");
    for (uint32_t window : survivor.windows()) {
        EXPECT_TRUE(WinInfo::doesExist(window)) << window;
    }
    for (uint32_t window : doomed.windows()) {
        EXPECT_FALSE(WinInfo::doesExist(window)) << window;
    }
}

} // namespace
