// The mouse tap on a real X server: presses reach other programs' windows untouched unless a
// handler takes them, a taken press keeps its drag from the window underneath, and a main
// thread that does not answer never holds the desktop's pointer. Pointer movement reaches the
// handlers, and the panel edges show resize cursors over other programs' windows, which stay
// through an edge drag. Presses carry their click count: a double-click restores a card.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/Input.h"
#include "platform/LogFormat.h"
#include "platform/ManualClock.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11Desktop.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/CursorProbe.h"

#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::mouse {
namespace {

using namespace quorvane::testing::x11;
using platform::CGPoint;
using platform::CGRect;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::TrackingAreas;
using ScreenRect = quorvane::testing::x11::Rect;

// Another program on the display: a window of its own connection that records the pointer
// events it receives, and a way to press the real pointer (XTest) as a person would.
class PointerClient {
public:
    explicit PointerClient(Rect frame) {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        const uint32_t values[] = {screen->white_pixel, 1,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                       XCB_EVENT_MASK_BUTTON_MOTION |
                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, int16_t(frame.x),
                          int16_t(frame.y), uint16_t(frame.width), uint16_t(frame.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    // A press left down by a failed test would stay down for the tests after it. The server
    // takes this client's requests in order, also after a press it delays.
    ~PointerClient() {
        for (uint8_t button = 1; button < pressed_.size(); ++button) {
            if (pressed_[button]) {
                release(button);
            }
        }
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        xcb_disconnect(connection_);
    }

    bool waitUntilMapped() {
        return waitUntil([&] { return (read(), mapped_); }, 5s);
    }

    // Moves the pointer to (x, y) of the screen and presses, drags or releases the left button.
    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press(uint8_t button = 1) { fake(XCB_BUTTON_PRESS, button, 0, 0); }
    void release(uint8_t button = 1) { fake(XCB_BUTTON_RELEASE, button, 0, 0); }
    // A press the server makes `delay` after it reads the request (its own clock, not ours).
    void pressAfter(std::chrono::milliseconds delay) {
        fake(XCB_BUTTON_PRESS, 1, 0, 0, uint32_t(delay.count()));
    }

    // Reads what arrived, without waiting.
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                presses.push_back(press->event_x);
                pressModifiers.push_back(press->state & kModifiers);
                break;
            }
            case XCB_BUTTON_RELEASE:
                ++releases;
                break;
            case XCB_MOTION_NOTIFY:
                ++motions;
                break;
            case XCB_MAP_NOTIFY:
                mapped_ = true;
                break;
            default:
                break;
            }
            std::free(event);
        }
    }

    // Waits for a press on this connection alone, processing nothing of the program's main
    // thread: the program stays as blocked as the calling thread.
    bool waitForPressBlocking(int milliseconds) {
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (int waited = 0; waited < milliseconds && presses.empty(); waited += 10) {
            poll(&descriptor, 1, 10);
            read();
        }
        return !presses.empty();
    }

    // When the next press arrived, waited for on this connection alone as waitForPressBlocking
    // does; none within the limit.
    std::optional<std::chrono::steady_clock::time_point>
    nextPressArrivalBlocking(std::chrono::milliseconds limit) {
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const size_t seen = presses.size();
        read();
        while (presses.size() == seen && std::chrono::steady_clock::now() < deadline) {
            poll(&descriptor, 1, 1);
            read();
        }
        if (presses.size() == seen) {
            return std::nullopt;
        }
        return std::chrono::steady_clock::now();
    }

    // The modifiers held now, as the server sees them.
    uint16_t modifiers() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        const uint16_t held = reply ? reply->mask & kModifiers : 0;
        std::free(reply);
        return held;
    }

    static constexpr uint16_t kModifiers =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

    // The x of each press in window coordinates, and the modifiers it came with.
    std::vector<int> presses;
    std::vector<uint16_t> pressModifiers;
    int releases = 0;
    int motions = 0;

private:
    void fake(uint8_t type, uint8_t detail, int x, int y, uint32_t delay = XCB_CURRENT_TIME) {
        xcb_test_fake_input(connection_, type, detail, delay,
                            type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, int16_t(x), int16_t(y),
                            0);
        xcb_flush(connection_);
        if (type != XCB_MOTION_NOTIFY && detail < pressed_.size()) {
            pressed_[detail] = type == XCB_BUTTON_PRESS;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
    std::array<bool, 6> pressed_{};
};

// Records the pointer movement the tap hands to every handler; never takes a press.
class MoveRecorder : public MouseEventHandler {
public:
    MoveRecorder() { MouseEventTapManager::shared().registerHandler(*this); }
    ~MoveRecorder() override { MouseEventTapManager::shared().forget(this); }
    int priority() const override { return 0; }
    bool canHandle(CGPoint) override { return false; }
    std::vector<CGRect> pressRegions() override { return {}; }
    bool handleMouseDown(CGPoint) override { return false; }
    bool handleMouseDragged(CGPoint) override { return false; }
    bool handleMouseUp(CGPoint) override { return false; }
    bool handleMouseMoved(CGPoint point) override {
        moves.push_back(point);
        return false;
    }
    std::vector<CGPoint> moves;
};

// The height of the X screen, whose y runs down from its top where the model's runs up from its
// bottom.
int screenHeight() {
    return screenRect().height;
}

// The model uses the X screen as its main screen so hit zones line up.
class MouseTapX11Test : public testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        platform::sim::SimulatedDesktop::shared().setDisplays(
            {platform::sim::SimDisplay{1, CGRect(0, 0, screenRect().width, screenHeight()),
                                       CGRect(0, 0, screenRect().width, screenHeight())}});
        inputBackends_ = X11Backends::install(X11Backends::kInput);
        ASSERT_TRUE(inputBackends_ && inputBackends_->input())
            << (inputBackends_ ? inputBackends_->missingReason(X11Backends::kInput) : "");
        input_ = inputBackends_->input();
    }

    void TearDown() override {
        platform::SharedInstances::resetAll();
        inputBackends_.reset();
        desktopBackends_.reset();
        QuorvaneTest::TearDown();
    }

    // The pointer location (NSEvent::mouseLocation) comes from the desktop backend.
    void useX11Desktop() {
        std::string error;
        desktopBackends_ =
            X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing, &error);
        ASSERT_TRUE(desktopBackends_) << error;
    }

    // One arrangement panel whose right edge runs down x = 700 of the screen.
    static uint64_t onePanel() {
        PanInfo::setArrangementCount(1);
        PanInfo(0, 0, 1, true, true, Rect(300, 200, 400, 500));
        const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
        PanInfo::getPanInfo(panel).calcTrackingAreas();
        return panel;
    }

    // Presses the panel's right edge (x = 700, as onePanel makes it) and drags it to x;
    // answers whether the program took the press and the panel followed.
    static bool dragRightEdgeTo(PointerClient& pointer, uint64_t panel, int x) {
        pointer.moveTo(705, 400);
        pointer.press();
        if (!waitUntil([] { return PanelResizeMonitor::shared().isResizeDragActive(); }, 5s)) {
            return false;
        }
        pointer.moveTo(x, 400);
        return waitUntil(
            [&] { return PanInfo::getWindowRect(panel) == Rect(300, 200, 400 + x - 705, 500); },
            5s);
    }
    static bool releaseDrag(PointerClient& pointer) {
        pointer.release();
        return waitUntil([] { return !PanelResizeMonitor::shared().isResizeDragActive(); }, 5s);
    }

    // A tap straight on the backend, without the handler chain: it passes everything on and
    // counts the events of one type.
    std::shared_ptr<platform::CGEventTap> countingTap(platform::CGEventType type, int& count) {
        return input_->createEventTap(platform::CGEventMaskBit(type),
                                      [&count](platform::CGEventType, const platform::CGEvent&) {
                                          ++count;
                                          return platform::CGEventTapDecision::passOn;
                                      });
    }

    // The movement monitors are installed on the main queue after the tap is made: nudges the
    // pointer (away from any panel) until the handlers hear of movement.
    static bool nudgeUntilMovementArrives(PointerClient& client) {
        MoveRecorder recorder;
        int nudge = 0;
        return waitUntil(
            [&] {
                client.moveTo(1800 + ++nudge % 2, 50);
                return !recorder.moves.empty();
            },
            5s);
    }

    std::unique_ptr<X11Backends> inputBackends_;
    std::unique_ptr<X11Backends> desktopBackends_;
    platform::InputBackend* input_ = nullptr;
};

TEST_F(MouseTapX11Test, AClickNoHandlerTakesReachesTheWindowUntouched) {
    PanelResizeMonitor::shared();
    onePanel();
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());

    client.moveTo(1100, 400);
    client.press();
    client.moveTo(1120, 410);
    client.release();
    ASSERT_TRUE(waitUntil([&] { return (client.read(), client.releases == 1); }, 5s));
    EXPECT_EQ(client.presses, std::vector<int>{100}) << "the press, where it happened";
    EXPECT_GE(client.motions, 1) << "and its drag";
    EXPECT_TRUE(waitUntil([] { return PanelResizeMonitor::shared().lastMouseUpTime > 0; }, 5s))
        << "the tap's observers saw the release of a press they did not own";
    EXPECT_FALSE(PanelResizeMonitor::shared().isLeftMouseDown);
}

TEST_F(MouseTapX11Test, APressOnAPanelEdgeIsTakenAndItsDragResizesThePanel) {
    PanelResizeMonitor::shared();
    const uint64_t panel = onePanel();
    // Another program's window lies under the edge; it must see nothing of the drag.
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());

    ASSERT_TRUE(dragRightEdgeTo(client, panel, 765)) << PanInfo::getWindowRect(panel);
    ASSERT_TRUE(releaseDrag(client));

    client.moveTo(800, 400); // the pointer is the window's again
    client.read();
    EXPECT_TRUE(client.presses.empty());
    EXPECT_EQ(client.releases, 0);
    EXPECT_EQ(client.motions, 0);
}

TEST_F(MouseTapX11Test, ABlockedMainThreadNeverHoldsTheDesktopsClicks) {
    PanelResizeMonitor::shared();
    const uint64_t panel = onePanel();
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());

    // Even a press on the panel edge, which the program would take, reaches the window while
    // the main thread does not answer.
    client.moveTo(705, 400);
    client.press();
    ASSERT_TRUE(client.waitForPressBlocking(3000));
    client.release();
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.releases == 1); }, 5s));
    EXPECT_EQ(PanInfo::getWindowRect(panel), Rect(300, 200, 400, 500));

    // Once the main thread runs again the tap is switched on again and takes edge presses.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log().contains(
                "MouseEventTapManager: CGEvent tap disabled (timeout); re-enabling");
        },
        5s));
    client.press();
    EXPECT_TRUE(waitUntil([] { return PanelResizeMonitor::shared().isResizeDragActive(); }, 5s));
    client.release();
    EXPECT_TRUE(waitUntil([] { return !PanelResizeMonitor::shared().isResizeDragActive(); }, 5s));
    client.read();
    EXPECT_EQ(client.presses.size(), 1u) << "the second press was the program's";
}

// Nothing of the program lies on a panel's window: a press there goes on at once, however long
// the main thread is blocked (a first paint, a save, a busy machine), and the tap's observers
// hear of it once the main thread runs again.
TEST_F(MouseTapX11Test, APressOnAWindowGoesOnAtOnceWhileTheMainThreadIsBlocked) {
    PanelButtonHandler::shared();
    PanelResizeMonitor::shared();
    DimmerSliderHandler::shared();
    const uint64_t panel = onePanel();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& regions = MouseEventTapManager::shared().publishedPressRegions();
            return std::any_of(regions.begin(), regions.end(), [](const CGRect& region) {
                return region.contains(CGPoint(705, screenHeight() - 400));
            });
        },
        5s))
        << "the tap knows where the panel's edge is";
    // Another program's window in the panel, well inside its edges.
    PointerClient client(Rect(360, 260, 280, 380));
    ASSERT_TRUE(client.waitUntilMapped());

    // The fault itself: the main thread stays blocked for 300 ms from the first press on. Five
    // presses, a little apart so that they make no double-click, each timed from the press to
    // its arrival in the window; the middle time, so that one press the loaded machine's
    // scheduler kept waiting does not decide.
    const auto blocked = std::chrono::steady_clock::now();
    std::vector<double> milliseconds;
    for (int i = 0; i < 5; ++i) {
        client.moveTo(440 + 12 * i, 450);
        const auto pressed = std::chrono::steady_clock::now();
        client.press();
        const auto arrived = client.nextPressArrivalBlocking(std::chrono::milliseconds(250));
        client.release();
        ASSERT_TRUE(arrived) << "press " << i << " never reached the window";
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(*arrived - pressed).count());
    }
    std::this_thread::sleep_until(blocked + std::chrono::milliseconds(300));
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[2], 5.0) << "the presses took " << ::testing::PrintToString(milliseconds)
                              << " ms";
    EXPECT_LT(sorted[4], 50.0) << "not one waited for the main thread: "
                               << ::testing::PrintToString(milliseconds) << " ms";
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.releases == 5); }, 5s));
    EXPECT_TRUE(waitUntil([] { return PanelResizeMonitor::shared().lastMouseUpTime > 0; }, 5s))
        << "the observers heard of the press and its release";
    EXPECT_EQ(PanInfo::getWindowRect(panel), Rect(300, 200, 400, 500));
    EXPECT_FALSE(log().contains("re-enabling")) << "the tap never waited for the main thread";
}

TEST_F(MouseTapX11Test, PointerMovementReachesTheHandlersWhereThePointerIs) {
    useX11Desktop();
    MoveRecorder recorder;
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());

    ASSERT_TRUE(nudgeUntilMovementArrives(client));

    // Over another program's window: the X screen's y = 400 is 400 below the top.
    client.moveTo(1100, 400);
    EXPECT_TRUE(waitUntil(
        [&] { return recorder.moves.back() == CGPoint(1100, screenHeight() - 400); }, 5s));
    client.moveTo(1150, 450);
    EXPECT_TRUE(waitUntil(
        [&] { return recorder.moves.back() == CGPoint(1150, screenHeight() - 450); }, 5s));
}

// Moving with the button held is a drag: the movement monitors (hovering, the hit zones'
// cursors) hear nothing of it until the release.
TEST_F(MouseTapX11Test, MovementWithTheButtonHeldIsADragNotAMove) {
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());
    std::atomic<int> moves{0};
    const platform::MouseMonitorToken monitor = input_->addMouseMovedMonitor(
        platform::MouseMonitorScope::global, [&] { moves.fetch_add(1); });
    // The release of a press passed on is observed on the same stream as the movement, after it.
    int releases = 0;
    const auto tap = countingTap(platform::CGEventType::leftMouseUp, releases);
    ASSERT_TRUE(tap);

    client.moveTo(1100, 400);
    ASSERT_TRUE(waitUntil([&] { return moves.load() == 1; }));
    client.press();
    client.moveTo(1150, 420);
    client.moveTo(1200, 440);
    client.release();
    ASSERT_TRUE(waitUntil([&] { return releases == 1; }));
    EXPECT_EQ(moves.load(), 1) << "the drag was reported as movement";
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.motions >= 1); }))
        << "the window got its drag";

    client.moveTo(1250, 450);
    EXPECT_TRUE(waitUntil([&] { return moves.load() == 2; })) << "movement again after it";
    input_->removeMonitor(monitor);
}

// The drag of a press passed on to another program's window reaches the tap also while the
// pointer is placed rather than moved (`xdotool mousemove`, a remote desktop or a virtual machine
// warping it), which makes no raw motion: a card made during such a drag follows it, and its
// release docks it where the pointer is.
TEST_F(MouseTapX11Test, TheDragOfAPressPassedOnFollowsAWarpedPointer) {
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());
    std::vector<CGPoint> drags;
    const auto tap =
        input_->createEventTap(platform::CGEventMaskBit(platform::CGEventType::leftMouseDragged),
                               [&drags](platform::CGEventType, const platform::CGEvent& event) {
                                   drags.push_back(event.unflippedLocation);
                                   return platform::CGEventTapDecision::passOn;
                               });
    ASSERT_TRUE(tap);

    client.moveTo(1100, 400);
    client.press();
    for (const auto& [x, y] : {std::pair{1150, 420}, std::pair{1200, 440}}) {
        ASSERT_EQ(
            runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)}).exitCode,
            0);
    }
    EXPECT_TRUE(waitUntil([&] {
        return !drags.empty() && drags.back() == CGPoint(1200, screenHeight() - 440);
    })) << drags.size()
        << " drags, the last at " << (drags.empty() ? CGPoint() : drags.back()).x << ", "
        << (drags.empty() ? CGPoint() : drags.back()).y;
    client.release();
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.releases == 1); }))
        << "the window got its release";
}

TEST_F(MouseTapX11Test, APanelEdgeShowsItsResizeCursorOverAnotherProgramsWindow) {
    useX11Desktop();
    PanelResizeMonitor::shared();
    onePanel();
    // The cursor follows the panel edges while this program is the active one.
    platform::NSApplication::activateIgnoringOtherApps();
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());
    ASSERT_TRUE(nudgeUntilMovementArrives(client));
    CursorProbe probe;
    const std::vector<uint32_t> leftRight = probe.glyphImage(CursorProbe::kLeftRight, 1500, 900);
    const std::vector<uint32_t> upDown = probe.glyphImage(CursorProbe::kUpDown, 1500, 900);
    ASSERT_FALSE(leftRight.empty()) << "XFixes answers the cursor image";

    client.moveTo(780, 400); // over the client's window, away from the panel
    ASSERT_TRUE(waitUntil([&] { return probe.image() != leftRight; }, 5s));
    const std::vector<uint32_t> windowsOwn = probe.image();

    client.moveTo(705, 400); // the panel's right edge runs down x = 700
    EXPECT_TRUE(waitUntil([&] { return probe.image() == leftRight; }, 5s));
    client.moveTo(500, 196); // its top edge, y = 200
    EXPECT_TRUE(waitUntil([&] { return probe.image() == upDown; }, 5s));

    // Back over the window: the window's own cursor again, and its own press.
    client.moveTo(780, 400);
    EXPECT_TRUE(waitUntil([&] { return probe.image() == windowsOwn; }, 5s));
    client.press();
    client.release();
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.releases == 1); }, 5s));
    EXPECT_EQ(client.presses, std::vector<int>{130});
}

// The resize cursor shows over another program's window, but only the left press is the
// program's to decide: the right and middle buttons and the wheel reach the window under it.
TEST_F(MouseTapX11Test, OtherButtonsUnderTheResizeCursorReachTheWindow) {
    useX11Desktop();
    PanelResizeMonitor::shared();
    onePanel();
    platform::NSApplication::activateIgnoringOtherApps();
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());
    ASSERT_TRUE(nudgeUntilMovementArrives(client));
    CursorProbe probe;
    const std::vector<uint32_t> leftRight = probe.glyphImage(CursorProbe::kLeftRight, 1500, 900);

    int expected = 0;
    for (const uint8_t button : {3, 2, 4, 5}) {
        client.moveTo(704, 400 + expected);
        ASSERT_TRUE(waitUntil([&] { return probe.image() == leftRight; }, 5s))
            << "the resize cursor shows before button " << int(button);
        client.press(button);
        client.release(button);
        ++expected;
        // The release may come in a later read than its press.
        EXPECT_TRUE(waitUntil(
            [&] {
                client.read();
                return int(client.presses.size()) == expected && client.releases == expected;
            },
            5s))
            << "button " << int(button) << " reached the window, and its release";
    }
    EXPECT_EQ(client.presses, (std::vector<int>{54, 54, 54, 54})) << "where they happened";
}

TEST_F(MouseTapX11Test, AnEdgePressNeverReachesTheWindowUnderTheResizeCursor) {
    useX11Desktop();
    PanelResizeMonitor::shared();
    const uint64_t panel = onePanel();
    platform::NSApplication::activateIgnoringOtherApps();
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());
    ASSERT_TRUE(nudgeUntilMovementArrives(client));
    CursorProbe probe;
    const std::vector<uint32_t> leftRight = probe.glyphImage(CursorProbe::kLeftRight, 1500, 900);

    client.moveTo(705, 400);
    ASSERT_TRUE(waitUntil([&] { return probe.image() == leftRight; }, 5s));
    ASSERT_TRUE(dragRightEdgeTo(client, panel, 745)) << PanInfo::getWindowRect(panel);
    // Hovering follows the hit zones; a drag does not: wherever it takes the pointer, the
    // cursor stays the resize cursor until the release.
    for (const int x : {790, 720, 850}) {
        client.moveTo(x, 400);
        ASSERT_TRUE(waitUntil([&] {
            return PanInfo::getWindowRect(panel) == Rect(300, 200, 400 + x - 705, 500);
        })) << PanInfo::getWindowRect(panel);
        EXPECT_FALSE(waitUntil([&] { return probe.image() != leftRight; }, 300ms))
            << "the cursor changed in the middle of the drag, at x = " << x;
    }
    ASSERT_TRUE(releaseDrag(client));
    client.read();
    EXPECT_TRUE(client.presses.empty());
    EXPECT_EQ(client.releases, 0);
    EXPECT_EQ(client.motions, 0);
}

TEST_F(MouseTapX11Test, PressesThatReachOtherWindowsAreReportedToTheGlobalMonitor) {
    PanelResizeMonitor::shared();
    onePanel();
    PointerClient client(Rect(650, 250, 200, 300));
    ASSERT_TRUE(client.waitUntilMapped());
    std::vector<CGPoint> reported;
    const auto monitor = platform::GlobalMouseDownMonitor::shared().addMonitor(
        [&](CGPoint location) { reported.push_back(location); });

    // The right button on the panel edge: never the tap's, so the window gets it.
    client.moveTo(705, 400);
    client.press(3);
    client.release(3);
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 1; }, 5s));
    EXPECT_EQ(reported.back(), CGPoint(705, screenHeight() - 400));
    // The left button there is the edge drag's: nobody else hears of it.
    client.press();
    ASSERT_TRUE(waitUntil([] { return PanelResizeMonitor::shared().isResizeDragActive(); }, 5s));
    client.release();
    ASSERT_TRUE(waitUntil([] { return !PanelResizeMonitor::shared().isResizeDragActive(); }, 5s));
    // A left press passed on to the window.
    client.moveTo(780, 300);
    client.press();
    client.release();
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 2; }, 5s)) << reported.size();
    EXPECT_EQ(reported.back(), CGPoint(780, screenHeight() - 300));
    // The replayed press reaches the window a moment after the monitor hears of it.
    EXPECT_TRUE(waitUntil([&] { return (client.read(), client.presses.size() == 2); }, 5s));
    EXPECT_EQ(client.presses, (std::vector<int>{55, 130}));
}

TEST_F(MouseTapX11Test, AnEdgeDragFitsThePanelsRealWindowAtTheRelease) {
    useX11Desktop();
    PanelResizeMonitor::shared();
    const uint64_t panel = onePanel();
    X11Probe probe;
    TestClient client({"--title", "Fitted", "--geometry", "380x440+310+230"});
    ASSERT_TRUE(client.start());
    const uint32_t window = client.window();
    ASSERT_TRUE(waitUntil(
        [&] {
            return probe.frameRect(window).has_value() &&
                   platform::RunningApplication::withProcessIdentifier(
                       static_cast<int32_t>(client.pid()));
        },
        5s, &probe));
    // Registered as the window scan would, and held by the panel.
    const ScreenRect frame = *probe.frameRect(window);
    qvnshared::AppInfo(static_cast<int>(client.pid()), "org.example.test", "Fitted");
    qvnshared::WinInfo(window, "Fitted", 0, static_cast<int>(client.pid()), "org.example.test",
                       "Fitted", CGRect(frame.x, frame.y, frame.width, frame.height));
    PanInfo::setWindowID(panel, window);
    qvnshared::WinInfo::setPanelID(window, panel);

    PointerClient pointer(Rect(1700, 900, 10, 10));
    ASSERT_TRUE(pointer.waitUntilMapped());
    ASSERT_TRUE(dragRightEdgeTo(pointer, panel, 765)) << PanInfo::getWindowRect(panel);
    ASSERT_TRUE(releaseDrag(pointer));

    PanInfo fitted = PanInfo::getPanInfo(panel);
    fitted.calcTrackingAreas();
    const CGRect area = fitted.getTrackingArea(TrackingAreas::windowArea);
    const ScreenRect target{int(area.minX()), int(area.minY()), int(area.width()),
                            int(area.height())};
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto now = probe.frameRect(window);
            return now && nearlyEqual(*now, target);
        },
        5s, &probe))
        << *probe.frameRect(window) << " against " << target;
    // What a person sees once the desktop layer has drawn the panel at its new size.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& layer = BackgroundLayerController::shared().window;
            const auto glass = layer ? layer->contentView().subviewWithIdentifier(
                                           "panelFrameGlass_" + std::to_string(panel))
                                     : nullptr;
            return glass &&
                   glass->frame().width() == PanInfo::getPanInfo(panel).getPanelCGRect().width();
        },
        5s));
    // The chrome's old right edge (x = 710) is gone from the screen: the window covers it now.
    ScreenWatch screen("edge_drag_fitted_real_window");
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!screen.take()) {
                return false;
            }
            for (int x = 704; x <= 714; ++x) {
                const QRgb pixel = screen.picture().pixel(x, 450);
                if (qBlue(pixel) < qRed(pixel) + 40) {
                    return false;
                }
            }
            return true;
        },
        20s));
}

// Each press, drag and release the tap hands over carries the click count of its series: the
// second press of a double-click and its release answer 2, whether the press was passed on (its
// release is only observed) or taken (its release arrives through the tap's own grab).
TEST_F(MouseTapX11Test, PressesAndReleasesCarryTheirClickCount) {
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());
    const auto interval =
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    struct Case {
        const char* name;
        platform::CGEventTapDecision decision;
    };
    for (const Case& with : {Case{"passed on", platform::CGEventTapDecision::passOn},
                             Case{"taken", platform::CGEventTapDecision::swallow}}) {
        SCOPED_TRACE(with.name);
        std::vector<std::pair<platform::CGEventType, int64_t>> seen;
        const auto tap =
            input_->createEventTap(platform::CGEventMaskBit(platform::CGEventType::leftMouseDown) |
                                       platform::CGEventMaskBit(platform::CGEventType::leftMouseUp),
                                   [&](platform::CGEventType type, const platform::CGEvent& event) {
                                       seen.emplace_back(type, event.clickCount);
                                       return with.decision;
                                   });
        ASSERT_TRUE(tap);
        // One click at a time: the grab holds the pointer's events back until each press is
        // decided, while a move would go on at once.
        const auto click = [&](int x, std::chrono::milliseconds after) {
            client.moveTo(x, 400);
            client.pressAfter(after);
            client.release();
            const size_t expected = seen.size() + 2;
            return waitUntil([&] { return seen.size() == expected; });
        };
        ASSERT_TRUE(click(1100, interval + 200ms)); // long after any earlier press
        ASSERT_TRUE(click(1102, 0ms));              // a double-click, two pixels apart
        ASSERT_TRUE(click(1103, 0ms));              // and a triple one
        ASSERT_TRUE(click(1200, 0ms));              // quick, but elsewhere
        ASSERT_TRUE(click(1200, interval + 200ms)); // in place, but late
        using enum platform::CGEventType;
        EXPECT_EQ(seen, (std::vector<std::pair<platform::CGEventType, int64_t>>{{leftMouseDown, 1},
                                                                                {leftMouseUp, 1},
                                                                                {leftMouseDown, 2},
                                                                                {leftMouseUp, 2},
                                                                                {leftMouseDown, 3},
                                                                                {leftMouseUp, 3},
                                                                                {leftMouseDown, 1},
                                                                                {leftMouseUp, 1},
                                                                                {leftMouseDown, 1},
                                                                                {leftMouseUp, 1}}));
    }
}

// The tap's grab covers every modifier combination, so presses with modifiers held are decided
// too, and when passed on reach the window exactly as they were, modifiers included: a window
// manager's Alt-drag starts with such a press. (The test session's openbox binds no Alt-drag
// of its own; its press bindings are the next test's.)
//
// The tap waits only briefly for this thread before it passes a press on undecided and switches
// itself off, as the program's tap manager expects (it switches the tap on again). This thread
// therefore sends each press from inside its event loop, already waiting for the question, and
// a case the tap gave up on is repeated after switching it on again; every repeat is reported.
TEST_F(MouseTapX11Test, PressesWithModifiersHeldAreDecidedAndReachTheWindowUnchanged) {
    X11Probe probe;
    PointerClient client(Rect(1000, 300, 300, 200));
    ASSERT_TRUE(client.waitUntilMapped());
    int decided = 0;
    bool timedOut = false;
    const auto tap =
        input_->createEventTap(platform::CGEventMaskBit(platform::CGEventType::leftMouseDown),
                               [&](platform::CGEventType type, const platform::CGEvent&) {
                                   if (type == platform::CGEventType::leftMouseDown) {
                                       ++decided;
                                   } else if (type == platform::CGEventType::tapDisabledByTimeout) {
                                       timedOut = true;
                                   }
                                   return platform::CGEventTapDecision::passOn;
                               });
    ASSERT_TRUE(tap);

    int x = 100;
    // One click on the window with whatever keys are held; true once the window has the press
    // and the tap's side is known (the press decided, or the tap timed out).
    const auto click = [&] {
        x += 10; // apart, so no two presses make a double-click
        const size_t before = client.presses.size();
        decided = 0;
        timedOut = false;
        bool sent = false;
        return waitUntil(
            [&] {
                if (!sent) {
                    sent = true;
                    client.moveTo(1000 + x, 400);
                    client.press();
                    client.release();
                }
                client.read();
                return client.presses.size() == before + 1 && (decided == 1 || timedOut);
            },
            5s, &probe);
    };
    const auto hold = [&](const char* keys, bool down) {
        const CommandResult result = runCommand("xdotool", {down ? "keydown" : "keyup", keys});
        EXPECT_EQ(result.exitCode, 0)
            << "xdotool " << (down ? "keydown " : "keyup ") << keys << ": " << result.error;
        return result.exitCode == 0;
    };

    // A plain press first: the tap is in place and answered before any key is held.
    struct Case {
        const char* keys;
        uint16_t modifiers;
    };
    int repeats = 0;
    for (const Case& with :
         {Case{nullptr, 0}, Case{"alt", XCB_MOD_MASK_1}, Case{"ctrl", XCB_MOD_MASK_CONTROL},
          Case{"shift", XCB_MOD_MASK_SHIFT},
          Case{"ctrl+alt", XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1}, Case{"super", XCB_MOD_MASK_4}}) {
        SCOPED_TRACE(with.keys ? with.keys : "no keys");
        constexpr int kTries = 3;
        bool answered = false;
        for (int tries = 0; tries < kTries && !answered; ++tries) {
            if (with.keys) {
                ASSERT_TRUE(hold(with.keys, true));
            }
            const bool held = waitUntil([&] { return client.modifiers() == with.modifiers; });
            const bool arrived = held && click();
            if (with.keys) {
                ASSERT_TRUE(hold(with.keys, false));
            }
            ASSERT_TRUE(held) << "modifiers " << client.modifiers();
            ASSERT_TRUE(arrived) << "presses " << client.presses.size() << ", decided " << decided;
            if (timedOut) {
                ++repeats;
                std::cerr << "[   NOTE   ] the tap gave up waiting for the program at "
                          << (with.keys ? with.keys : "no keys") << "; the case is repeated\n";
                tap->setEnabled(true);
                continue;
            }
            answered = true;
            EXPECT_EQ(decided, 1) << "the tap decided the press";
            EXPECT_EQ(client.presses.back(), x);
            EXPECT_EQ(client.pressModifiers.back(), with.modifiers);
        }
        EXPECT_TRUE(answered) << "the tap gave up at each of " << kTries << " tries";
    }
    RecordProperty("TapTimeouts", repeats);
}

// A thumbnail card of a program that is not the active one does not get the clicks itself: the
// tap takes them, and the release of a double-click's second press, which carries its click
// count, restores the card's window.
TEST_F(MouseTapX11Test, ARealDoubleClickOnACardRestoresItsWindowWhileAnotherProgramIsActive) {
    useX11Desktop();
    X11Probe probe;
    if (!probe.hasWindowManager()) {
        GTEST_SKIP() << "needs a window manager";
    }
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    TestClient source({"--title", "Card source", "--geometry", "400x300+200+200"});
    ASSERT_TRUE(source.start());
    TestClient other({"--title", "Active", "--geometry", "300x200+1500+100"});
    ASSERT_TRUE(other.start());
    const uint32_t window = source.window();
    const auto pid = static_cast<int32_t>(source.pid());
    ASSERT_TRUE(waitUntil(
        [&] {
            return probe.frameRect(window).has_value() &&
                   platform::RunningApplication::withProcessIdentifier(pid);
        },
        5s, &probe));
    // Registered as the window scan would.
    const ScreenRect frame = *probe.frameRect(window);
    const CGRect rect(frame.x, frame.y, frame.width, frame.height);
    qvnshared::AppInfo(pid, "org.example.test", "Card source");
    qvnshared::WinInfo(window, "Card source", 0, pid, "org.example.test", "Card source", rect);
    auto& cards = DetachedWindowManager::shared();
    cards.detach(window, rect, CGPoint(1000, 500), true);
    ASSERT_TRUE(cards.isDetached(window));
    const uint32_t cardWindow = cards.card(window)->windowNumber();
    ASSERT_TRUE(waitUntil([&] { return probe.isViewable(cardWindow); }, 5s, &probe));

    PointerClient pointer(Rect(1900, 1060, 10, 10));
    ASSERT_TRUE(pointer.waitUntilMapped());
    ASSERT_TRUE(nudgeUntilMovementArrives(pointer));
    // The window manager may still be handing the focus around after the detach; the other
    // program is the active one once that has settled.
    runCommand("xdotool", {"windowactivate", QString::number(other.window())});
    ASSERT_TRUE(waitUntil(
        [&] {
            return probe.activeWindow() == other.window() && !platform::NSApplication::isActive();
        },
        5s, &probe));
    {
        // What the pointer's arrival on the card starts runs before the clicks, so the program
        // answers each press in time.
        const CGRect card = cards.card(window)->getWindowFrame();
        const CGPoint middle(int(card.midX()), int(card.midY()));
        MoveRecorder recorder;
        pointer.moveTo(int(middle.x), screenHeight() - int(middle.y));
        ASSERT_TRUE(
            waitUntil([&] { return !recorder.moves.empty() && recorder.moves.back() == middle; }));
        bool drained = false;
        platform::dispatch::MainQueue::async([&] { drained = true; });
        ASSERT_TRUE(waitUntil([&] { return drained; }));
    }
    ASSERT_FALSE(platform::NSApplication::isActive());
    pointer.press();
    pointer.release();
    pointer.press();
    pointer.release();

    EXPECT_TRUE(waitUntil([&] { return !cards.isDetached(window); }, 5s, &probe));
    EXPECT_TRUE(log().contains("[DetachedWindow] Global double-click detected (clickCount=2) for "
                               "window=" +
                               platform::formatWindowNumber(window)));
    EXPECT_TRUE(waitUntil([&] { return probe.wmState(window) == 1u && probe.isViewable(window); },
                          5s, &probe))
        << "the window is shown again";
}

// The window manager's own click bindings (here: a click focuses and raises) sit in passive
// grabs below the root window's; a press the tap passes on still reaches them.
TEST_F(MouseTapX11Test, AClickPassedOnStillReachesTheWindowManagersBindings) {
    PanelResizeMonitor::shared();
    onePanel();
    X11Probe probe;
    if (!probe.hasWindowManager()) {
        GTEST_SKIP() << "needs a window manager";
    }
    TestClient back({"--title", "Back", "--geometry", "300x200+1000+500"});
    ASSERT_TRUE(back.start());
    TestClient front({"--title", "Front", "--geometry", "300x200+1100+550"});
    ASSERT_TRUE(front.start());
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == front.window(); }, 5s, &probe));

    PointerClient pointer(Rect(1900, 1060, 10, 10));
    ASSERT_TRUE(pointer.waitUntilMapped());
    pointer.moveTo(1050, 600); // the back window, outside the front one
    pointer.press();
    pointer.release();
    EXPECT_TRUE(waitUntil([&] { return probe.activeWindow() == back.window(); }, 5s, &probe));
    EXPECT_TRUE(waitUntil([&] { return back.presses() == 1; }, 5s, &probe))
        << "and the client itself receives the press";
    EXPECT_EQ(front.presses(), 0);
}

} // namespace
} // namespace quorvane::mouse
