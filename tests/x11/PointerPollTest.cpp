// The poll that finds a warped pointer (which sends no input event) on a real X server: it asks
// often only while the pointer is in use, rests once it is still, and asks nothing while nobody
// wants to know; a warp after a rest, or while it was not wanted, is still reported, and so is one
// that comes just after the poll starts, before its first sample.

#include "platform/x11/PointerPoll.h"

#include <xcb/xcb.h>

#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

using namespace quorvane::testing::x11;
using platform::x11::PointerPoll;

namespace {

class PointerPollTest : public ::testing::Test {
protected:
    using Pace = PointerPoll::Pace;

    void SetUp() override {
        connection_ = xcb_connect(testDisplay().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        warp(100, 100);
        poll_ = startPoll();
        ASSERT_TRUE(poll_);
        // The poll reports once it finds the pointer moved.
        bool left = false;
        ASSERT_TRUE(waitUntil([&] {
            warp((left = !left) ? 101 : 100, 100);
            std::lock_guard lock(mutex_);
            return reported_.has_value();
        }));
        warp(100, 100);
        ASSERT_TRUE(waitUntil([&] { return reported(100, 100); }));
    }
    void TearDown() override {
        poll_.reset();
        xcb_disconnect(connection_);
    }

    std::unique_ptr<PointerPoll> startPoll() {
        return PointerPoll::start([this](int x, int y, bool) {
            std::lock_guard lock(mutex_);
            reported_ = std::pair{x, y};
        });
    }

    // As `xdotool mousemove` does it: no input event tells of it.
    void warp(int x, int y) {
        xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, int16_t(x), int16_t(y));
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    bool reported(int x, int y) {
        std::lock_guard lock(mutex_);
        return reported_ == std::pair{x, y};
    }
    bool paceIs(Pace pace) {
        return waitUntil([&] { return poll_->pace() == pace; }, 10s);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::unique_ptr<PointerPoll> poll_;
    std::mutex mutex_;
    std::optional<std::pair<int, int>> reported_;
};

TEST_F(PointerPollTest, RestsWhileThePointerIsStillAndStillSeesTheNextWarp) {
    warp(300, 200);
    ASSERT_TRUE(waitUntil([&] { return reported(300, 200); }));
    EXPECT_TRUE(paceIs(Pace::following));

    // Still for a while: asked for once a second only.
    ASSERT_TRUE(paceIs(Pace::resting));
    warp(640, 480);
    EXPECT_TRUE(waitUntil([&] { return reported(640, 480); }));
    // Moving again: followed closely again.
    EXPECT_TRUE(paceIs(Pace::following));
}

TEST_F(PointerPollTest, AsksNothingWhileUnwantedAndReportsWhereThePointerWentOnceWanted) {
    warp(300, 200);
    ASSERT_TRUE(waitUntil([&] { return reported(300, 200); }));

    poll_->setWanted(false);
    ASSERT_TRUE(paceIs(Pace::stopped));
    warp(700, 500);

    poll_->setWanted(true);
    EXPECT_TRUE(waitUntil([&] { return reported(700, 500); }));
    EXPECT_TRUE(paceIs(Pace::following));
}

TEST_F(PointerPollTest, InputEventsWakeARestingPollToFollow) {
    ASSERT_TRUE(paceIs(Pace::resting));
    {
        std::lock_guard lock(mutex_);
        reported_.reset();
    }
    // The events' own movement, where the pointer ends where the poll last found it, is
    // reported too (whoever heard of the events saw the pointer away).
    poll_->noteEventMovement();
    EXPECT_TRUE(waitUntil([&] { return reported(100, 100); }));
    EXPECT_TRUE(paceIs(Pace::following));
}

// A poll unwanted from its start (no hovering to follow) and first wanted when a press is held
// has found the pointer nowhere yet: the input events noted before it asks are reported with its
// first answer, or a drag made only of warps that ended before that answer is never seen.
TEST_F(PointerPollTest, InputEventsNotedBeforeAPollsFirstAnswerAreReportedWithIt) {
    poll_.reset();
    {
        std::lock_guard lock(mutex_);
        reported_.reset();
    }
    poll_ = startPoll();
    ASSERT_TRUE(poll_);
    poll_->setWanted(false);
    ASSERT_TRUE(paceIs(Pace::stopped));

    warp(500, 300);
    poll_->noteEventMovement();
    poll_->setWanted(true);
    EXPECT_TRUE(waitUntil([&] { return reported(500, 300); }));
}

// A program starts to follow the pointer, and another places it at once (a test's `xdotool
// mousemove` onto a panel, right after the panel's hovering began to listen): the poll's first
// sample finds the pointer already there, which is not where it started.
TEST_F(PointerPollTest, AWarpBeforeThePollsFirstSampleIsReported) {
    poll_.reset();
    {
        std::lock_guard lock(mutex_);
        reported_.reset();
    }
    poll_ = startPoll();
    ASSERT_TRUE(poll_);
    warp(400, 250);
    EXPECT_TRUE(waitUntil([&] { return reported(400, 250); }));
}

} // namespace
