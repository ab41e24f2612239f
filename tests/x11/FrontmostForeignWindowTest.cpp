// Where a window of ours that no window manager stacks goes (the desktop layer, on every
// activation of the program): just in front of the frontmost window of another program. Among
// many decorated windows it is found with a few dozen requests: the top-levels are read from the
// front only as far as the first foreign one, and of each window-manager frame only its client,
// not the dozens of decoration windows a frame holds.

#include "platform/x11/FrontmostForeignWindow.h"

#include "support/X11TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvane::testing::x11;

namespace {

TEST(FrontmostForeignWindowTest, FindsTheFrontmostFrameWithAFewRequestsAmongManyWindows) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected());
    ASSERT_TRUE(probe.hasWindowManager());
    for (const int count : {3, 24}) {
        SCOPED_TRACE(std::to_string(count) + " windows");
        TestClient client({"--title", "Other program", "--windows", QString::number(count),
                           "--geometry", "300x200"});
        ASSERT_TRUE(client.start());
        // The window manager's stacking, bottom first: the last of the client's is in front.
        // Measured once every frame on the screen holds a client the window manager lists: a
        // frame it has made and not yet listed, or one whose client has gone (the last
        // round's, another test's), is read whole, decorations and all, as it must be.
        uint32_t front = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::vector<uint32_t> stacking = probe.stackingList();
                // The list the search reads: a window manager may show a frame and list its
                // client in the stacking before it lists it among its clients.
                const std::vector<uint32_t> clients = probe.clientList();
                const std::vector<uint32_t> windows = client.windows();
                const auto listed = [&](uint32_t window) {
                    return std::find(stacking.begin(), stacking.end(), window) != stacking.end() &&
                           std::find(clients.begin(), clients.end(), window) != clients.end();
                };
                if (windows.size() != static_cast<size_t>(count) ||
                    !std::all_of(windows.begin(), windows.end(), listed)) {
                    return false;
                }
                for (const uint32_t top : probe.children(probe.root())) {
                    const std::vector<uint32_t> inner = probe.children(top);
                    if (probe.isViewable(top) && !inner.empty() &&
                        std::none_of(inner.begin(), inner.end(), listed)) {
                        return false;
                    }
                }
                for (const uint32_t window : windows) {
                    if (window == stacking.back()) {
                        front = probe.topLevel(window);
                    }
                }
                return front != 0;
            },
            5s, &probe));

        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        const unsigned before = requestMark(connection);
        const std::optional<xcb_window_t> found =
            platform::x11::frontmostForeignTopLevel(connection, probe.root(), XCB_WINDOW_NONE);
        const unsigned requests = requestsSince(connection, before);
        xcb_disconnect(connection);

        EXPECT_EQ(found, std::optional<xcb_window_t>(front));
        // A round of six top-levels and their clients, with the atoms and lists around it; all
        // of a frame's decoration windows read made it hundreds (some 360 among three windows,
        // 730 among twenty-four).
        EXPECT_LE(requests, 64u);
        client.quit();
    }
}

} // namespace
