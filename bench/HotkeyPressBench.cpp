// From a key press on the X server to the command it is bound to: XTEST presses Ctrl+Alt+D on
// the display, the hot-key grab reports it, the hotkey manager runs its action in the next turn
// of the main queue and the command dispatcher steps the dimmer. Needs an X server ($DISPLAY,
// for example under scripts/x11-session); without one the benchmark reports an error.

#include "Managers/HotkeyManager.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/GlobalHotKey.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11HotKeys.h"
#include "qvncore/Core.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <memory>

namespace {

// X key codes of the left Control, the left Alt and D.
constexpr uint8_t kControl = 37;
constexpr uint8_t kAlt = 64;
constexpr uint8_t kD = 40;

void fake(xcb_connection_t* connection, uint8_t type, uint8_t keycode) {
    xcb_test_fake_input(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void BM_KeyPressToCommandDispatched(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "HotkeyPressBench";
    static char* argv[] = {name, nullptr};
    // The dim stepper belongs to the desktop layer, whose controller makes a window.
    static QApplication app(argc, argv);

    platform::dispatch::ManualClock::install();
    platform::SharedInstances::resetAll();
    qvncore::Core::init("bench", "", "", 0);
    auto backends = platform::x11::X11Backends::install(platform::x11::X11Backends::kHotKeys);
    platform::x11::X11HotKeys* hotKeys = backends ? backends->hotKeys() : nullptr;
    xcb_connection_t* presser = xcb_connect(nullptr, nullptr);
    if (hotKeys == nullptr || xcb_connection_has_error(presser) != 0) {
        state.SkipWithError("no X server: run under scripts/x11-session");
        xcb_disconnect(presser);
        qvncore::Core::deinit();
        return;
    }
    HotkeyManager::shared();
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::registerHotkeys);
    platform::dispatch::ManualClock::runUntilIdle();

    int dispatched = 0;
    BackgroundLayerController::shared().dimStepper.setChangeCallback([&](int) { ++dispatched; });

    for (auto _ : state) {
        const int before = dispatched;
        const auto start = std::chrono::steady_clock::now();
        fake(presser, XCB_KEY_PRESS, kControl);
        fake(presser, XCB_KEY_PRESS, kAlt);
        fake(presser, XCB_KEY_PRESS, kD);
        fake(presser, XCB_KEY_RELEASE, kD);
        fake(presser, XCB_KEY_RELEASE, kAlt);
        fake(presser, XCB_KEY_RELEASE, kControl);
        xcb_flush(presser);
        while (dispatched == before) {
            pollfd fd{hotKeys->fileDescriptor(), POLLIN, 0};
            if (poll(&fd, 1, 1000) <= 0) {
                state.SkipWithError("the key press never arrived");
                break;
            }
            hotKeys->processEvents();
            platform::dispatch::ManualClock::runUntilIdle();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    platform::SharedInstances::resetAll();
    backends.reset();
    xcb_disconnect(presser);
    qvncore::Core::deinit();
}

} // namespace

BENCHMARK(BM_KeyPressToCommandDispatched)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
