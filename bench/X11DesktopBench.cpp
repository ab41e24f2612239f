// The X11 desktop against a real X server and window manager. Run it on the private session:
//
//   scripts/x11-session build/bench/X11DesktopBench --benchmark_repetitions=5
//
// - BM_MapToPlacedAndFitted: a client maps a window; from the window-created notification the
//   window is moved and sized onto a panel rectangle through accessibility, and its frame read
//   back, end to end through the X server and openbox.
// - BM_FullScanOfRealWindows: a full scan of 200 client windows of 20 processes, every window
//   new to the model.
// Both measure wall time. The main queue runs on the manual clock (as in the other benchmarks);
// X events are waited for on the connection, never slept for.

#include "TestClientProcess.h"
#include "X11BenchMain.h"

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/AXUIElement.h"
#include "platform/Desktop.h"
#include "platform/DetachedTask.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"
#include "qvncore/FeatureFlags.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <poll.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using platform::CGRect;
using platform::dispatch::ManualClock;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::WinInfo;

using Client = TestClientProcess;

// Takes in X events and runs the main queue until the condition holds (at most 5 s).
bool waitFor(X11Desktop& desktop, const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(5000);
    while (true) {
        desktop.processPendingEvents();
        ManualClock::runUntilIdle();
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        pollfd fd{desktop.fileDescriptor(), POLLIN, 0};
        poll(&fd, 1, 5);
    }
}

bool listed(X11Desktop& desktop, uint32_t window) {
    const auto ids = desktop.clientWindows();
    return std::find(ids.begin(), ids.end(), window) != ids.end();
}

std::unique_ptr<X11Backends> openDesktop(benchmark::State& state) {
    ManualClock::install();
    platform::SharedInstances::resetAll();
    auto backends = X11Backends::install(X11Backends::kDesktop);
    if (!backends) {
        state.SkipWithError("no X display: run it inside scripts/x11-session");
    }
    return backends;
}

void closeDesktop(std::unique_ptr<X11Backends>& backends) {
    platform::SharedInstances::resetAll();
    backends.reset();
    ManualClock::uninstall();
}

bool framesMatch(const CGRect& a, const CGRect& b) {
    return std::abs(a.minX() - b.minX()) <= 2 && std::abs(a.minY() - b.minY()) <= 2 &&
           std::abs(a.maxX() - b.maxX()) <= 2 && std::abs(a.maxY() - b.maxY()) <= 2;
}

void BM_MapToPlacedAndFitted(benchmark::State& state) {
    auto backends = openDesktop(state);
    X11Desktop* desktop = backends ? backends->desktop() : nullptr;
    if (!desktop) {
        return;
    }
    const int windows = static_cast<int>(state.max_iterations) + 2;
    Client client;
    if (!client.start({"--title", "Document", "--geometry", "300x200+900+500", "--unmapped",
                       "--windows", QString::number(windows)})) {
        state.SkipWithError("the test client did not start");
        return;
    }
    // The application appears with its first window; observing it starts from there.
    client.send("map 0");
    if (!waitFor(*desktop, [&] { return listed(*desktop, client.windows.at(0)); })) {
        state.SkipWithError("the first window was not managed");
        return;
    }
    const auto pid = static_cast<int32_t>(client.pid());
    std::vector<uint32_t> created;
    auto observer = platform::AXObserverCreate(
        pid,
        [&](const platform::AXObserver&, const platform::AXUIElement& element, const std::string&) {
            created.push_back(static_cast<uint32_t>(element.token()));
        });
    platform::AXObserverAddNotification(observer.value, platform::AXUIElement::application(pid),
                                        platform::kAXWindowCreatedNotification);
    const CGRect panelRect(731, 135, 432, 540);

    size_t next = 1;
    for (auto _ : state) {
        const uint32_t window = client.windows.at(next);
        client.send("map " + QByteArray::number(static_cast<qulonglong>(next)));
        bool done = waitFor(*desktop, [&] {
            return std::find(created.begin(), created.end(), window) != created.end();
        });
        if (done) {
            const auto element = platform::AXUIElement::window(pid, window);
            platform::AXUIElementSetAttributeValue(element, platform::kAXPositionAttribute,
                                                   panelRect.origin);
            platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute,
                                                   panelRect.size);
            // Normally there at once (the move waits for the window manager's answer); a
            // loaded machine may answer late.
            done = waitFor(*desktop, [&] {
                const auto position =
                    platform::valueAs<platform::CGPoint>(platform::AXUIElementCopyAttributeValue(
                        element, platform::kAXPositionAttribute));
                const auto size = platform::valueAs<platform::CGSize>(
                    platform::AXUIElementCopyAttributeValue(element, platform::kAXSizeAttribute));
                return position && size && framesMatch(CGRect(*position, *size), panelRect);
            });
        }

        state.PauseTiming();
        if (!done) {
            state.SkipWithError("the window did not take the panel's frame");
            break;
        }
        client.send("destroy " + QByteArray::number(static_cast<qulonglong>(next)));
        waitFor(*desktop, [&] { return !listed(*desktop, window); });
        ++next;
        state.ResumeTiming();
    }
    closeDesktop(backends);
}
BENCHMARK(BM_MapToPlacedAndFitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

QCoro::Task<void> scanInto(std::shared_ptr<bool> done) {
    co_await ShareableContent::shared().scanForAppsAndWindows();
    *done = true;
}

void BM_FullScanOfRealWindows(benchmark::State& state) {
    constexpr int kProcesses = 20;
    constexpr int kWindowsEach = 10;
    auto backends = openDesktop(state);
    X11Desktop* desktop = backends ? backends->desktop() : nullptr;
    if (!desktop) {
        return;
    }
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    Accessibility::shared();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kProcesses; ++i) {
        auto client = std::make_unique<Client>();
        if (!client->start({"--title", "Window of " + QString::number(i), "--windows",
                            QString::number(kWindowsEach), "--geometry",
                            QString("500x400+%1+%2").arg(20 * i).arg(10 * i)})) {
            state.SkipWithError("a test client did not start");
            return;
        }
        clients.push_back(std::move(client));
    }
    if (!waitFor(*desktop,
                 [&] { return desktop->clientWindows().size() >= kProcesses * kWindowsEach; })) {
        state.SkipWithError("not every window was managed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (uint64_t key : WinInfo::getAllKeys()) {
            WinInfo::eraseContainerEntry(static_cast<unsigned int>(key));
        }
        state.ResumeTiming();
        auto done = std::make_shared<bool>(false);
        platform::startDetached(scanInto(done), "bench scan");
        ManualClock::runUntilIdle();
        if (!*done) {
            state.SkipWithError("the scan did not finish");
            break;
        }
    }
    if (WinInfo::getAllKeys().size() != kProcesses * kWindowsEach) {
        state.SkipWithError("not every window was registered");
    }
    clients.clear();
    closeDesktop(backends);
}
BENCHMARK(BM_FullScanOfRealWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksOnX11<QGuiApplication>("X11DesktopBench", argc, argv);
}
