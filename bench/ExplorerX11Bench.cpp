// The Explorer on a real X server (run it inside scripts/x11-session):
// - from a toggle of the hidden, preloaded Explorer on the workspaces tab to its window being
//   mapped (viewable) on the X server;
// - a tab switch that builds the new tab's screen, until the window has laid it out.
// The dispatch layer runs on its live clock, as in the program: work a screen sends to the
// global queue (the workspaces screen encodes its desktop picture there) runs on the pool's
// threads, not in the main thread's way as the manual clock of the tests would run it.

#include "X11BenchMain.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "Windows/ExplorerWindow.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>

namespace {

// A fresh program state in a temporary home, with the Explorer built and preloaded.
class ExplorerSession {
public:
    ExplorerSession() {
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
        platform::SharedInstances::resetAll();
        qvncore::Core::init("bench", (home_.path() + "/data").toStdString(), "", 0);
        ExplorerWindow::connectToPresenter();
        QCoreApplication::processEvents();
    }
    ~ExplorerSession() {
        // What the screens still encode on the pool ends before the instances it reports to go.
        platform::dispatch::GlobalQueue::waitUntilIdle(10);
        QCoreApplication::processEvents();
        platform::SharedInstances::resetAll();
        qvncore::Core::deinit();
    }

private:
    QTemporaryDir home_;
};

bool isViewable(xcb_connection_t* connection, uint32_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

// Lets Qt send its requests and read its events until the window's map state is `viewable`.
bool waitForMapState(xcb_connection_t* probe, uint32_t window, bool viewable) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (isViewable(probe, window) == viewable) {
            return true;
        }
    }
    return false;
}

void BM_ToggleHiddenExplorerToMapped(benchmark::State& state) {
    ExplorerSession session;
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe) != 0) {
        state.SkipWithError("no X server: run under scripts/x11-session");
        xcb_disconnect(probe);
        return;
    }
    ExplorerWindow& explorer = ExplorerWindow::shared();
    const auto window = static_cast<uint32_t>(explorer.window()->winId());
    // No other program runs here to take the focus back: what the window manager does with it
    // between toggles is not what is measured, so the auto-hide stays out of the way.
    explorer.setAutoHideSuspended(true);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        explorer.toggleVisibility(SidebarItem::workspaces());
        if (!waitForMapState(probe, window, true)) {
            state.SkipWithError("the Explorer was never mapped");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        explorer.toggleVisibility(std::nullopt);
        if (!waitForMapState(probe, window, false)) {
            state.SkipWithError("the Explorer was never unmapped");
            break;
        }
    }
    xcb_disconnect(probe);
}
BENCHMARK(BM_ToggleHiddenExplorerToMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_SwitchTabRebuildsTheScreen(benchmark::State& state) {
    ExplorerSession session;
    ExplorerWindow& explorer = ExplorerWindow::shared();
    explorer.show();
    QCoreApplication::processEvents();
    const SidebarItem tabs[] = {SidebarItem::workspaces(),
                                SidebarItem::configCategory(qvncore::CategoryType::audio),
                                SidebarItem::wallpaperGallery(), SidebarItem::notifications()};
    size_t next = 1;
    for (auto _ : state) {
        ExplorerViewModel::shared().setSelectedTab(tabs[next]);
        // The new screen laid out, as the next paint needs it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        explorer.window()->repaint();
        next = (next + 1) % std::size(tabs);
    }
    explorer.hide();
}
BENCHMARK(BM_SwitchTabRebuildsTheScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksOnX11<QApplication>("ExplorerX11Bench", argc, argv);
}
