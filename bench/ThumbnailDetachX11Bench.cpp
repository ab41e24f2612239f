// Detaching a real window into a thumbnail card under a real X server and window manager. Run
// it on the private session:
//
//   scripts/x11-session build/bench/ThumbnailDetachX11Bench --benchmark_repetitions=5
//
// - BM_DetachRealWindowToCardShown: a 1280 x 800 client window in an arrangement panel's tray;
//   from the thumbnail button's press (its action) to the card shown on screen with the
//   window's picture: the window's pixels read from the server, the card built and mapped, the
//   window minimised. The card counts as shown once the server exposed it to us. Restoring
//   the window between iterations (back into the panel, at its full size) is not measured,
//   nor the process's first card.
// Wall time. The main queue runs on the manual clock; X events are waited for on the
// connection, never slept for.

#include "X11BenchMain.h"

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
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QWindow>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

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

// The size of the window as the server has it now, decorations included (its top-level
// ancestor: the window manager's frame). Between iterations the window manager animates the
// restored window back to its size; detaching before it got there would grab a small picture.
std::pair<int, int> frameSize(xcb_connection_t* connection, uint32_t window) {
    xcb_window_t top = window;
    while (true) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr);
        if (tree == nullptr) {
            return {0, 0};
        }
        const bool atRoot = tree->parent == tree->root || tree->parent == XCB_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (atRoot) {
            break;
        }
        top = parent;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr);
    if (geometry == nullptr) {
        return {0, 0};
    }
    const std::pair<int, int> size{geometry->width, geometry->height};
    std::free(geometry);
    return size;
}

void BM_DetachRealWindowToCardShown(benchmark::State& state) {
    ManualClock::install();
    platform::SharedInstances::resetAll();
    auto backends = platform::x11::X11Backends::install(platform::x11::X11Backends::kDesktop |
                                                        platform::x11::X11Backends::kCompositing);
    X11Desktop* desktop = backends ? backends->desktop() : nullptr;
    if (!desktop) {
        state.SkipWithError("no X display: run it inside scripts/x11-session");
        return;
    }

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
    // One panel holding the window in its tray, its window rectangle where the window is, so
    // each restore docks it back at 1280 x 800; the desktop beside it leaves room for the card.
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(frame));
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    PanInfo::getPanInfo(panel).calcTrackingAreas();
    PanInfo::addWindowID(panel, window);
    WinInfo::setPanelID(window, panel);
    WinInfo::bringToFront(window);

    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const std::pair<int, int> fullSize = frameSize(probe, window);
    auto& cards = DetachedWindowManager::shared();
    // Shown: the server mapped the card and told Qt it can be seen (Qt's own visible flag is
    // set before the window reaches the server at all).
    auto detachShown = [&] {
        PopoutButtons::makeThumbnail(panel);
        DetachedWindowView* card = cards.card(window);
        return card && waitFor(*desktop, [&] {
                   const QWindow* handle = card->window()->windowHandle();
                   return handle != nullptr && handle->isExposed();
               });
    };
    auto restored = [&] {
        cards.restore(window);
        return waitFor(*desktop, [&] {
            return !WinInfo::isMinimized(window) && frameSize(probe, window) == fullSize;
        });
    };
    // The process's first card loads fonts and the translucent visual: made once untimed.
    if (!detachShown() || !restored()) {
        state.SkipWithError("no card was shown, or the window did not come back");
    }
    for (auto _ : state) {
        const bool shown = detachShown();
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("no card was shown");
            break;
        }
        if (!restored()) {
            state.SkipWithError("the window did not come back");
            break;
        }
        state.ResumeTiming();
    }
    xcb_disconnect(probe);
    client.closeWriteChannel();
    client.waitForFinished(3000);
    platform::SharedInstances::resetAll();
    backends.reset();
    ManualClock::uninstall();
}
BENCHMARK(BM_DetachRealWindowToCardShown)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksOnX11<QApplication>("ThumbnailDetachX11Bench", argc, argv);
}
