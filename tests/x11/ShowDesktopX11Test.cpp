/*
 * Runs the show-desktop switch against real client windows on an X server. The fixture installs
 * the desktop backend and keeps a plain pointer to its desktop, which the waiting helper uses to
 * take in X events. The test starts two clients, waits until both processes are known, registers
 * their windows, then posts the notification to show the desktop and again to leave it. Results
 * are read from the server through the probe as well as from the manager's own fields.
 */
#include "Managers/DesktopVisibilityManager.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/NotificationCenter.h"
#include "platform/x11/X11Desktop.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <functional>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
namespace notifications = qvnshared::notifications;

class ShowDesktopX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        std::string error;
        x11_ = X11Backends::install(X11Backends::kDesktop, &error);
        ASSERT_TRUE(x11_) << error;
        desktop_ = x11_->desktop();
    }
    void TearDown() override {
        // Destroys the backends before the base fixture is torn down; `desktop_` was obtained from
        // them and must not be used after this.
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // Takes in X events and runs the main queue until the condition holds.
    bool waitFor(X11Probe& probe, const std::function<bool()>& condition) {
        return waitForDesktop(*desktop_, condition, &probe);
    }

    // Registers the client's window the way the window scan would, from what the server says.
    static void registerWindow(X11Probe& probe, const TestClient& client, const char* title) {
        // A failed ASSERT returns from this helper only, so the test body would carry on with the
        // window unregistered.
        const auto frame = probe.frameRect(client.window());
        ASSERT_TRUE(frame.has_value());
        // The object is dropped at once: constructing it is what registers the window.
        qvnshared::WinInfo(client.window(), title, 0, static_cast<int>(client.pid()),
                           "org.example.test", title,
                           platform::CGRect(frame->x, frame->y, frame->width, frame->height));
    }

    static void toggle(bool show) {
        platform::NotificationCenter::defaultCenter().post(notifications::toggleDesktopVisibility,
                                                           {}, {{notifications::keys::show, show}});
        runUntilIdle();
    }

    std::unique_ptr<X11Backends> x11_;
    platform::x11::X11Desktop* desktop_ = nullptr;
};

TEST_F(ShowDesktopX11Test, IconifiesOtherApplicationsAndRestoresThemLastFirst) {
    X11Probe probe;
    TestClient first({"--title", "First", "--geometry", "400x300+100+100"});
    TestClient second({"--title", "Second", "--geometry", "400x300+600+200"});
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    auto known = [&] {
        return platform::RunningApplication::withProcessIdentifier(
                   static_cast<int32_t>(first.pid())) &&
               platform::RunningApplication::withProcessIdentifier(
                   static_cast<int32_t>(second.pid()));
    };
    ASSERT_TRUE(waitFor(probe, known));
    registerWindow(probe, first, "First");
    registerWindow(probe, second, "Second");
    DesktopVisibilityManager& manager = DesktopVisibilityManager::shared();

    toggle(true);
    // In WM_STATE, 3 is IconicState and 1 NormalState; the window must also be unmapped to count
    // as iconic.
    auto iconic = [&](const TestClient& client) {
        return probe.wmState(client.window()) == 3u && !probe.isViewable(client.window());
    };
    EXPECT_TRUE(waitFor(probe, [&] { return iconic(first) && iconic(second); }));
    EXPECT_EQ(manager.hiddenApps.size(), 2u);
    saveScreenshot("show-desktop-x11-shown");

    toggle(false);
    // The last one hidden comes back at once, the other 50 ms later on the dispatch clock.
    EXPECT_TRUE(waitFor(probe, [&] { return probe.wmState(second.window()) == 1u; }));
    // Checked before the clock is advanced, so restoring both windows together would fail here.
    EXPECT_TRUE(iconic(first));
    advance(0.05);
    EXPECT_TRUE(waitFor(probe, [&] { return probe.wmState(first.window()) == 1u; }));
    // Another 50 ms, 100 ms in all, pass before the manager's flag is read.
    advance(0.05);
    EXPECT_FALSE(manager.isDesktopVisible);
    EXPECT_TRUE(waitFor(probe, [&] {
        return probe.isViewable(first.window()) && probe.isViewable(second.window());
    }));
    saveScreenshot("show-desktop-x11-restored");
}

} // namespace
