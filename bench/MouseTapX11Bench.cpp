// How long a left-button press takes from the X server to the window under the pointer while
// the program's tap holds the left button: the grab's press read on the tap's thread, the
// decision (three panels, every handler registered, none taking the press) and the replay to the
// client; once with the main thread running, once with it blocked for 300 ms. Run it on an X
// display, for example inside scripts/x11-session.

#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/PanInfo.h"
#include "platform/Input.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11Backends.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace {

using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::Rect;

// Processes the program's events until the client connection delivers an event of `type`.
bool waitForEvent(xcb_connection_t* connection, uint8_t type) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool match = (event->response_type & 0x7f) == type;
            std::free(event);
            if (match) {
                return true;
            }
        }
    }
    return false;
}

// Waits for an event of `type` on the client connection alone, the program's main thread not
// running meanwhile; answers when it came.
std::optional<std::chrono::steady_clock::time_point>
waitForEventBlocking(xcb_connection_t* connection, uint8_t type) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool match = (event->response_type & 0x7f) == type;
            std::free(event);
            if (match) {
                return std::chrono::steady_clock::now();
            }
        }
        poll(&descriptor, 1, 1);
    }
    return std::nullopt;
}

// The program's tap on the X server with three panels and the handlers of their chrome, as at
// run time; none (the benchmark skipped) without an X display or X11 input.
std::unique_ptr<platform::x11::X11Backends> tapOverThreePanels(benchmark::State& state,
                                                               bool withDimmerSlider) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display");
        return nullptr;
    }
    platform::SharedInstances::resetAll();
    platform::sim::SimulatedDesktop::shared().setDisplays(
        {platform::sim::SimDisplay{1, CGRect(0, 0, 1920, 1080), CGRect(0, 0, 1920, 1080)}});
    auto backends = platform::x11::X11Backends::install(platform::x11::X11Backends::kInput);
    if (!backends || !backends->input()) {
        state.SkipWithError("no X11 input");
        return nullptr;
    }
    PanelButtonHandler::shared();
    PanelResizeMonitor::shared();
    if (withDimmerSlider) {
        DimmerSliderHandler::shared();
    }
    PanInfo::setArrangementCount(3);
    const Rect rects[] = {Rect(100, 135, 400, 540), Rect(522, 135, 400, 540),
                          Rect(944, 135, 400, 540)};
    for (uint64_t slot = 1; slot <= 3; ++slot) {
        PanInfo(0, 0, slot, true, true, rects[slot - 1]);
        PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(slot)).calcTrackingAreas();
    }
    return backends;
}

// A client of its own with one window that takes the presses (no window manager's frame), the
// pointer over it, pressed through XTest.
class PressedWindow {
public:
    PressedWindow(const Rect& rect, int pointerX, int pointerY)
        : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                          XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(rect.x),
                          int16_t(rect.y), uint16_t(rect.width), uint16_t(rect.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        waitForEvent(connection_, XCB_MAP_NOTIFY);
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                            int16_t(pointerX), int16_t(pointerY), 0);
        xcb_flush(connection_);
    }
    ~PressedWindow() { xcb_disconnect(connection_); }
    PressedWindow(const PressedWindow&) = delete;
    PressedWindow& operator=(const PressedWindow&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    void press() { fake(XCB_BUTTON_PRESS); }
    // Lets go of the button and waits until the window has the release.
    void release() {
        fake(XCB_BUTTON_RELEASE);
        waitForEvent(connection_, XCB_BUTTON_RELEASE);
    }

private:
    void fake(uint8_t type) {
        xcb_test_fake_input(connection_, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
};

void BM_X11PressDecidedAndReplayed(benchmark::State& state) {
    const auto backends = tapOverThreePanels(state, false);
    if (!backends) {
        return;
    }
    PressedWindow window(Rect(1500, 300, 200, 200), 1600, 400);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.press();
        if (!waitForEvent(window.connection(), XCB_BUTTON_PRESS)) {
            state.SkipWithError("the press did not arrive");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window.release();
    }
    platform::SharedInstances::resetAll();
}

BENCHMARK(BM_X11PressDecidedAndReplayed)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same press on the same window, while the main thread is blocked for 300 ms from just
// before the press on (a first paint, a save, a busy machine): the press lies outside every
// press region of the chrome, so the tap's thread decides it alone. The time is from the press
// to its arrival at the window, without the main thread running at all.
void BM_X11PressOutsideOurRegionsWhileTheMainThreadIsBlocked(benchmark::State& state) {
    const auto backends = tapOverThreePanels(state, true);
    if (!backends) {
        return;
    }
    QCoreApplication::processEvents(); // the regions reach the tap

    // A window in the middle panel, well inside its edges.
    PressedWindow window(Rect(572, 185, 300, 440), 722, 400);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.press();
        const auto arrived = waitForEventBlocking(window.connection(), XCB_BUTTON_PRESS);
        // The main thread stays blocked for the whole 300 ms.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(300));
        if (!arrived) {
            state.SkipWithError("the press did not arrive");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*arrived - start).count());
        window.release();
    }
    platform::SharedInstances::resetAll();
}

BENCHMARK(BM_X11PressOutsideOurRegionsWhileTheMainThreadIsBlocked)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

// The thumbnail cards' handler in the chain works with widgets.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
