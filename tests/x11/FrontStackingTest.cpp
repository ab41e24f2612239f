// Whether our windows already stand frontmost, in order, among the windows a window manager
// stacks: asked at each showing of a window of ours, to spare the window manager a raise that
// moves nothing. Among many other windows it reads the top-levels from the front only as far as
// it needs, not all of them.

#include "platform/x11/FrontStacking.h"

#include "support/X11TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane::testing::x11;

namespace {

TEST(FrontStackingTest, TellsWhetherWindowsStandFrontmostInOrderReadingOnlyTheFront) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected());
    ASSERT_TRUE(probe.hasWindowManager());
    TestClient others({"--title", "Other program", "--windows", "100", "--geometry", "300x200"});
    ASSERT_TRUE(others.start());
    // Started last: the window manager stacks its windows in front, the second in front of the
    // first.
    TestClient ours({"--title", "Ours", "--windows", "2", "--geometry", "300x200"});
    ASSERT_TRUE(ours.start());
    const uint32_t back = ours.window(0);
    const uint32_t front = ours.window(1);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<uint32_t> stacking = probe.stackingList();
            return stacking.size() >= 2 && stacking[stacking.size() - 1] == front &&
                   stacking[stacking.size() - 2] == back;
        },
        5s, &probe))
        << probe.describeStacking();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto inPlace = [&](const std::vector<xcb_window_t>& clients) {
        return platform::x11::standInFrontInOrder(connection, probe.root(), clients);
    };
    const unsigned before = requestMark(connection);
    EXPECT_TRUE(inPlace({back, front})) << probe.describeStacking();
    // The walk from each client to its frame, the root's children and a round or two of the
    // front's top-levels (windows hidden since, made after ours, stand in front of them); all of
    // them read made it more than a hundred.
    EXPECT_LE(requestsSince(connection, before), 60u);
    EXPECT_TRUE(inPlace({front}));
    EXPECT_FALSE(inPlace({front, back})) << "in the wrong order";
    EXPECT_FALSE(inPlace({others.window(99), front}));

    // A window of ours not shown yet in front of them: the window manager puts it in front when
    // it shows it, so it is no reason to raise those shown.
    const xcb_window_t unshown = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, unshown, probe.root(), 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection);
    EXPECT_TRUE(inPlace({back, front, unshown}));
    EXPECT_FALSE(inPlace({unshown, front})) << "nothing shown to stand in front";
    EXPECT_FALSE(inPlace({front, unshown, back})) << "in the wrong order";

    // Another program's window raised in front of ours.
    others.send("raise 3");
    ASSERT_TRUE(
        waitUntil([&] { return probe.stackingList().back() == others.window(3); }, 5s, &probe));
    EXPECT_FALSE(inPlace({back, front})) << probe.describeStacking();
    EXPECT_TRUE(inPlace({others.window(3)}));
    xcb_disconnect(connection);
}

} // namespace
