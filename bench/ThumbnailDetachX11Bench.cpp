// Detaching a real window into a thumbnail card under a real X server and window manager. Run
// it on the private session:
//
//   scripts/x11-session build/bench/ThumbnailDetachX11Bench --benchmark_repetitions=5
//
// - BM_DetachRealWindowToCardShown: a 1280 x 800 client window in an arrangement panel's tray;
//   from the thumbnail button's press (its action) to the card shown on screen with the
//   window's picture: the window's pixels read from the server, the card built and mapped, the
//   window minimised. Restoring the window between iterations is not measured.
// Wall time. The main queue runs on the manual clock; X events are waited for on the
// connection, never slept for.

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/ManualClock.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11WindowCompositing.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using platform::CGRect;
using platform::dispatch::ManualClock;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

// The test client next to the tests of the same build.
QString testClientPath() {
    return QCoreApplication::applicationDirPath() + "/../tests/quorvane-test-client";
}

// Takes in X events, Qt's events and the main queue until the condition holds (at most 5 s).
bool waitFor(X11Desktop& desktop, const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(5000);
    while (true) {
        desktop.processPendingEvents();
        QCoreApplication::processEvents();
        ManualClock::runUntilIdle();
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        pollfd fd{desktop.fileDescriptor(), POLLIN, 0};
        poll(&fd, 1, 2);
    }
}

void BM_DetachRealWindowToCardShown(benchmark::State& state) {
    ManualClock::install();
    platform::SharedInstances::resetAll();
    platform::WindowCompositing::install(std::make_shared<platform::x11::X11WindowCompositing>());
    auto desktop = X11Desktop::open();
    if (!desktop) {
        state.SkipWithError("no X display: run it inside scripts/x11-session");
        return;
    }
    platform::Desktop::setBackend(desktop.get());

    QProcess client;
    client.start(testClientPath(), {"--title", "Large document", "--geometry", "1280x800+320+140",
                                    "--color", "5fad56"});
    uint32_t window = 0;
    const QDeadlineTimer started(20000);
    while (!started.hasExpired() && window == 0) {
        if (!client.canReadLine() && !client.waitForReadyRead(1000)) {
            continue;
        }
        while (client.canReadLine()) {
            const QByteArray line = client.readLine().trimmed();
            if (line.startsWith("window ")) {
                window = line.mid(7).toUInt();
            }
        }
    }
    const auto pid = static_cast<int32_t>(client.processId());
    auto listed = [&] {
        const auto ids = desktop->clientWindows();
        return std::find(ids.begin(), ids.end(), window) != ids.end() &&
               platform::RunningApplication::withProcessIdentifier(pid).has_value();
    };
    if (window == 0 || !waitFor(*desktop, listed)) {
        state.SkipWithError("the test client did not start");
        return;
    }
    const std::string bundle =
        platform::RunningApplication::withProcessIdentifier(pid)->bundleIdentifier().value_or("");
    qvnshared::AppInfo(pid, bundle, "Client");
    // Registered first, so its live frame can be read through its application.
    WinInfo(window, "Large document", 0, pid, bundle, "Client", CGRect());
    const CGRect frame = WinInfo::getAXUIRect(window);
    WinInfo(window, "Large document", 0, pid, bundle, "Client", frame);
    // One panel holding the window in its tray, small enough to leave room for the card.
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(700, 300, 400, 400));
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    PanInfo::getPanInfo(panel).calcTrackingAreas();
    PanInfo::addWindowID(panel, window);
    WinInfo::setPanelID(window, panel);
    WinInfo::bringToFront(window);

    auto& cards = DetachedWindowManager::shared();
    for (auto _ : state) {
        PopoutButtons::makeThumbnail(panel);
        DetachedWindowView* card = cards.card(window);
        const bool shown = card && waitFor(*desktop, [&] { return card->window()->isVisible(); });

        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("no card was shown");
            break;
        }
        cards.restore(window);
        if (!waitFor(*desktop, [&] { return !WinInfo::isMinimized(window); })) {
            state.SkipWithError("the window did not come back");
            break;
        }
        state.ResumeTiming();
    }
    client.closeWriteChannel();
    client.waitForFinished(3000);
    platform::SharedInstances::resetAll();
    platform::Desktop::setBackend(nullptr);
    desktop.reset();
    platform::WindowCompositing::install(nullptr);
    ManualClock::uninstall();
}
BENCHMARK(BM_DetachRealWindowToCardShown)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "ThumbnailDetachX11Bench needs an X display: run it inside "
                             "scripts/x11-session\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
