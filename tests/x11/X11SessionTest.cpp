// The X server the X11 tests run on, and the test client they drive: what the window manager
// makes of the client's windows is what the X11 desktop builds on.

#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "platform/x11/X11Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace quorvane::testing::x11;

namespace {

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace

TEST(X11Session, TestDisplayHasWindowManagerAndCompositor) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected());
    EXPECT_TRUE(probe.hasWindowManager());
    EXPECT_TRUE(waitUntil([&] { return probe.hasCompositor(); }, 5s, &probe));
}

TEST(X11Session, ManagedClientShowsPidTitleAndDecoratedFrame) {
    X11Probe probe;
    TestClient client({"--title", "Harness client", "--geometry", "320x240+100+120"});
    ASSERT_TRUE(client.start());
    const uint32_t window = client.window();

    ASSERT_TRUE(waitUntil([&] { return contains(probe.clientList(), window); }, 5s, &probe));
    EXPECT_EQ(probe.netWmPid(window), client.pid());
    EXPECT_EQ(probe.title(window), "Harness client");
    EXPECT_EQ(probe.wmState(window), 1u);

    const auto clientRect = probe.clientRect(window);
    const auto frame = probe.frameRect(window);
    ASSERT_TRUE(clientRect && frame);
    EXPECT_EQ(clientRect->width, 320);
    EXPECT_EQ(clientRect->height, 240);
    // openbox decorates: the frame is larger than the client on the title-bar side.
    EXPECT_LT(frame->y, clientRect->y);
    EXPECT_GT(frame->height, clientRect->height);
    saveScreenshot("x11-session-client");

    client.quit();
    EXPECT_TRUE(waitUntil([&] { return !contains(probe.clientList(), window); }, 5s, &probe));
}

TEST(X11Session, WindowManagerHonoursMinimumSizeAndIncrements) {
    X11Probe probe;
    TestClient client(
        {"--geometry", "400x300+50+50", "--min-size", "300x200", "--increment", "10x20"});
    ASSERT_TRUE(client.start());
    const uint32_t window = client.window();
    ASSERT_TRUE(waitUntil([&] { return contains(probe.clientList(), window); }, 5s, &probe));

    const auto runResize = [&](const char* width, const char* height) {
        return runCommand("xdotool", {"windowsize", QString::number(window), width, height});
    };
    // Below the minimum: the window manager keeps the minimum.
    ASSERT_EQ(runResize("100", "100").exitCode, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto rect = probe.clientRect(window);
            return rect && rect->width == 300 && rect->height == 200;
        },
        5s, &probe))
        << *probe.clientRect(window);
    // Off the increments: rounded down to them.
    ASSERT_EQ(runResize("335", "255").exitCode, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto rect = probe.clientRect(window);
            return rect && rect->width == 330 && rect->height == 240;
        },
        5s, &probe))
        << *probe.clientRect(window);
}

// The X server keeps a button of XTest down after the client that pressed it has gone: a test
// that failed in the middle of a drag left it down, and the next test's click on the shared
// display was no click.
TEST(X11Session, AButtonAProbePressedIsUpOnceTheProbeHasGone) {
    X11Probe watcher;
    ASSERT_FALSE(watcher.isLeftButtonDown());
    {
        X11Probe probe;
        // On the bare root window, away from the windows of the other tests.
        probe.movePointer(1915, 1075);
        probe.pressLeftButton();
        ASSERT_TRUE(waitUntil([&] { return watcher.isLeftButtonDown(); }, 5s, &watcher));
    }
    EXPECT_FALSE(watcher.isLeftButtonDown());
}

TEST(X11Session, PrivateServerHasNoWindowManager) {
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    X11Probe probe(server.display());
    ASSERT_TRUE(probe.connected());
    EXPECT_FALSE(probe.hasWindowManager());

    TestClient client({"--geometry", "200x100+30+40"}, server.display());
    ASSERT_TRUE(client.start());
    // Unmanaged: a direct child of the root at the requested place, in no client list.
    EXPECT_TRUE(contains(probe.children(probe.root()), client.window()));
    EXPECT_EQ(probe.clientRect(client.window()), (Rect{30, 40, 200, 100}));
    EXPECT_TRUE(probe.clientList().empty());
}

TEST(X11Session, UnavailableReasonNamesWhatIsMissing) {
    struct Case {
        const char* display;
        const char* wayland;
        std::optional<std::string> reason;
    };
    const std::string display = testDisplay();
    const Case cases[] = {
        {display.c_str(), nullptr, std::nullopt},
        {display.c_str(), "wayland-0", std::nullopt},
        {nullptr, nullptr, "Quorvane needs an X11 session: DISPLAY is not set"},
        {"", nullptr, "Quorvane needs an X11 session: DISPLAY is not set"},
        {nullptr, "wayland-0",
         "Quorvane needs an X11 session: this Wayland session has no X11 display (DISPLAY is not "
         "set)"},
        {":987", nullptr,
         "Quorvane needs an X11 session: cannot connect to the X display \":987\""},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("DISPLAY", c.display);
        environment.set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::x11::x11UnavailableReason(), c.reason)
            << "DISPLAY=" << (c.display ? c.display : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
    }
}
