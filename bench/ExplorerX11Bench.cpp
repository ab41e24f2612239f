// The Explorer on a real X server (run it inside scripts/x11-session, best with
// QUORVANE_X11_SCREEN=1600x1000x24 as a person's screen):
// - BM_HotkeyShowsExplorerAmongWindows/windows:N: the whole path as a person meets it. The real
//   program runs as a process after a start that goes to the desktop with two panels, N windows
//   of a test client are open, and Ctrl+Alt+E is typed through XTEST. "Shown" runs from the key
//   to the Explorer's window painted (its contents damaged after it was mapped; viewable alone is
//   counted too), "hidden" from the next key to its window unmapped. Between keys everything
//   settles (the fade-in, the backdrop). The X server's and the program's CPU time per show and
//   per hide (the settling included) come from /proc; their CPU time while idle, per second, is
//   counted beside them. N is 2, 30 and 100, in one run.
// - BM_HotkeyTogglesExplorerOnAPersonsDesktop/windows:N/rest_ms:R: the same hotkey as a person's
//   desktop has it, measured from outside the program: a first start answered among N xlogo
//   windows, 20 toggles one after another (at once, or after R ms of rest), and the X server's
//   and the program's CPU time from the first key until both rest after the last, per toggle.
// - BM_OpenAndCloseAmongWindows/windows:N: among the same N windows, a window opened over a panel
//   until it stands in the panel, and closed again until the desktop layer has settled (its
//   last change painted), with the CPU time of both; N is 2 and 100.
// - BM_OpenRightAfterStartUpAmongWindows/windows:100: the same start, but a window opened at
//   once, while the program may still be arranging the others: until it stands in a panel, and
//   how long after the arrangement the X server and the program came to rest.
// - BM_ToggleHiddenExplorerToMapped: in this process, from a toggle of the hidden, preloaded
//   Explorer on the workspaces tab to its window being mapped (viewable) on the X server, with
//   no other windows: the Explorer's own part of the path.
// - BM_SwitchTabRebuildsTheScreen: a tab switch that builds the new tab's screen, until the
//   window has laid it out.
// In this process the dispatch layer runs on its live clock, as in the program: work a screen
// sends to the global queue (the workspaces screen encodes its desktop picture there) runs on
// the pool's threads, not in the main thread's way as the manual clock of the tests would run it.

#include "TestClientProcess.h"
#include "X11BenchMain.h"
#include "support/Mean.h"
#include "support/ProcessCpu.h"
#include "support/RunningProgram.h"
#include "support/XWatch.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "Windows/ExplorerWindow.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using benchsupport::mean;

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

// ---- the whole path: the real program among real windows

using benchsupport::Clock;
using benchsupport::XRect;
using benchsupport::XWatch;
using Kind = XWatch::Event::Kind;
using namespace std::chrono_literals;

constexpr uint32_t kControlL = 0xffe3;
constexpr uint32_t kAltL = 0xffe9;
constexpr uint32_t kKeyE = 0x65;
constexpr uint32_t kKeyP = 0x70;
constexpr uint32_t kReturn = 0xff0d;
// The Explorer's window on a fresh home: its content size, centred.
constexpr int kExplorerWidth = 1024;
constexpr int kExplorerHeight = 620;
// Nothing changed on the watched windows for this long: what an action set off has ended.
constexpr auto kQuiet = 200ms;
// CPU time within a quarter of a second below which a process counts as at rest.
constexpr double kRestingCpuMs = 10;
// A window opened among the others.
constexpr int kNewWidth = 360;
constexpr int kNewHeight = 240;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// CPU time of the X server and of the program since the last look.
class CpuMeter {
public:
    explicit CpuMeter(int64_t program)
        : program_(program) {
        look();
    }
    // Milliseconds since the last look: {X server, program}.
    std::pair<double, double> look() {
        const double server = benchsupport::processCpuMs(benchsupport::xServerPid());
        const double program = benchsupport::processCpuMs(program_);
        const std::pair<double, double> spent{server - server_, program - programSpent_};
        server_ = server;
        programSpent_ = program;
        return spent;
    }

private:
    int64_t program_;
    double server_ = 0;
    double programSpent_ = 0;
};

// The screen as a person leaves it: the root a plain grey, and windows of a real client, each
// its own process (xlogo, 200x150), spread over the screen in a fixed pattern that overlaps
// them as a busy desktop does.
class XlogoDesktop {
public:
    XlogoDesktop() = default;
    XlogoDesktop(const XlogoDesktop&) = delete;
    XlogoDesktop& operator=(const XlogoDesktop&) = delete;
    ~XlogoDesktop() {
        for (auto& client : clients_) {
            client->terminate();
        }
        for (auto& client : clients_) {
            client->waitForFinished(5000);
        }
    }

    bool open(int count) {
        QProcess::execute("xsetroot", {"-solid", "#808080"});
        for (int i = 1; i <= count; ++i) {
            auto client = std::make_unique<QProcess>();
            client->start("xlogo",
                          {"-geometry",
                           QStringLiteral("200x150+%1+%2").arg(i * 37 % 1300).arg(i * 53 % 800)});
            if (!client->waitForStarted(10000)) {
                return false;
            }
            clients_.push_back(std::move(client));
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<QProcess>> clients_;
};

// The program after a start to the desktop, among `windows` windows of a test client (or of
// xlogo, on a person's desktop).
struct ProgramAmongWindows {
    TestClientProcess clients;
    XlogoDesktop xlogos;
    benchsupport::RunningProgram program;
    XWatch x;

    // An error to report, or empty: the program started and arranged among the windows, and
    // the X server and the program at rest again.
    std::string start(int windows) {
        if (std::string error = startAndArrange(windows); !error.empty()) {
            return error;
        }
        return waitForRest() ? std::string()
                             : "the X server or the program did not come to rest after start-up";
    }

    // The program started, its windows arranged as a person arranges them; returns at once,
    // while the program may still be at work on it.
    std::string startAndArrange(int windows) {
        if (!x.ok()) {
            return "no X server with Damage and XTEST: run under scripts/x11-session";
        }
        if (benchsupport::xServerPid() == 0) {
            return "the X server's process is not named: run under scripts/x11-session";
        }
        // Spread by the window manager over the screen, as a person's windows are.
        if (!clients.start({"--title", "Open window", "--windows", QString::number(windows),
                            "--geometry", "360x240"})) {
            return "the test client's windows did not open";
        }
        if (!program.start()) {
            return "the program did not reach its initialised state";
        }
        // Whatever start-up set off (the first scan) ends, and the hotkeys are the program's.
        x.settle(500ms, 10s, [](const XWatch::Event&) { return true; });
        constexpr uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        if (!x.waitForGrab(kControlAlt, kKeyE, 10s) || !x.waitForGrab(kControlAlt, kKeyP, 10s)) {
            return "the program did not take its hotkeys";
        }
        // Start-up without the start-up choice leaves the windows where they are; Ctrl+Alt+P
        // steps the panels through three and one back to two, as a person arranges them, and
        // the windows go into them as after "Proceed to the Desktop".
        for (int step = 0; step < 3; ++step) {
            x.typeChord({kControlL, kAltL}, kKeyP);
            x.settle(300ms, 5s, [](const XWatch::Event&) { return true; });
        }
        arranged = Clock::now();
        return {};
    }

    // A first start as a person meets it: `windows` xlogo windows are open (see XlogoDesktop),
    // the start-up choice is answered with Return ("Proceed to the Desktop", the card it
    // highlights), the pointer is parked in the screen's bottom-left corner, outside every
    // window, and the X server and the program come to rest.
    std::string startOnAPersonsDesktop(int windows) {
        if (!x.ok()) {
            return "no X server with Damage and XTEST: run under scripts/x11-session";
        }
        if (benchsupport::xServerPid() == 0) {
            return "the X server's process is not named: run under scripts/x11-session";
        }
        if (!xlogos.open(windows)) {
            return "xlogo did not start";
        }
        const auto deadline = Clock::now() + 30s;
        while (static_cast<int>(x.clientList().size()) < windows && Clock::now() < deadline) {
            x.waitFor([](const XWatch::Event&) { return false; }, 100ms);
        }
        if (static_cast<int>(x.clientList().size()) < windows) {
            return "the xlogo windows did not all open";
        }
        // The choice takes the keyboard once the window manager gives it the focus: Return is
        // typed again while start-up waits, at most twice a second.
        Clock::time_point lastReturn;
        const bool started = program.start(60000, [&] {
            if (Clock::now() - lastReturn < 500ms) {
                return;
            }
            for (const uint32_t window : x.clientList()) {
                if (x.pid(window) == program.pid() && x.isViewable(window)) {
                    x.typeChord({}, kReturn);
                    lastReturn = Clock::now();
                    return;
                }
            }
        });
        if (!started) {
            std::fprintf(stderr, "%s\n", program.logTail().constData());
            return "the start-up choice was not answered";
        }
        x.movePointer(5, 995);
        constexpr uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        if (!x.waitForGrab(kControlAlt, kKeyE, 10s)) {
            return "the program did not take its hotkeys";
        }
        arranged = Clock::now();
        return waitForRest() ? std::string()
                             : "the X server or the program did not come to rest after start-up";
    }

    // With many windows the X server (and the compositor through it) can be busy for seconds
    // after the program moved them: what is measured starts once both are at rest. Records how
    // long after the arrangement that was, and the CPU time both spent until then.
    bool waitForRest() {
        CpuMeter meter(program.pid());
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            x.waitFor([](const XWatch::Event&) { return false; }, 250ms);
            const auto [server, own] = meter.look();
            serverCpuUntilRest += server;
            programCpuUntilRest += own;
            if (server < kRestingCpuMs && own < kRestingCpuMs) {
                // The quarter of a second that showed the rest is not counted.
                untilRest = Clock::now() - arranged - 250ms;
                return true;
            }
        }
        return false;
    }

    // The last arrangement key typed at start-up (its effects settled as far as the watched
    // windows tell).
    Clock::time_point arranged;
    Clock::duration untilRest{};
    double serverCpuUntilRest = 0;
    double programCpuUntilRest = 0;

    // The CPU both spend per second while nothing happens.
    std::pair<double, double> idleCpuPerSecond() {
        CpuMeter meter(program.pid());
        const auto start = Clock::now();
        x.waitFor([](const XWatch::Event&) { return false; }, 1000ms);
        const auto [server, own] = meter.look();
        const double seconds = milliseconds(Clock::now() - start) / 1000;
        return {server / seconds, own / seconds};
    }
};

std::optional<uint32_t> findExplorer(ProgramAmongWindows& desk) {
    for (const uint32_t window : desk.x.clientList()) {
        const auto rect = desk.x.rect(window);
        if (desk.x.pid(window) == desk.program.pid() && desk.x.isViewable(window) && rect &&
            rect->width == kExplorerWidth && rect->height == kExplorerHeight) {
            return window;
        }
    }
    return std::nullopt;
}

// The Explorer's window, found at a first show and hidden again (neither is counted: the first
// show places the window once), its map state (with `contents`, its contents' damage) watched
// from then on; none, with the benchmark skipped, when it did not show or hide. The hotkey's grab
// may still be on its way when start-up reports itself complete: the key is typed again until
// the Explorer stands shown after a wait.
std::optional<uint32_t> showAndHideOnce(benchmark::State& state, ProgramAmongWindows& desk,
                                        bool contents) {
    XWatch& x = desk.x;
    std::optional<uint32_t> explorer;
    for (int attempt = 0; attempt < 5 && !explorer; ++attempt) {
        x.typeChord({kControlL, kAltL}, kKeyE);
        x.waitFor([&](const XWatch::Event&) { return findExplorer(desk).has_value(); }, 3s);
        x.settle(kQuiet, 3s, [](const XWatch::Event&) { return true; });
        explorer = findExplorer(desk);
    }
    if (!explorer) {
        std::fprintf(stderr, "%s\n", desk.program.logTail().constData());
        state.SkipWithError("the Explorer did not show on its hotkey");
        return std::nullopt;
    }
    x.watch(*explorer, contents);
    x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
    x.typeChord({kControlL, kAltL}, kKeyE);
    if (!x.waitFor(
            [&](const XWatch::Event& e) { return e.window == *explorer && e.kind == Kind::unmap; },
            5s)) {
        state.SkipWithError("the Explorer did not hide on its hotkey");
        return std::nullopt;
    }
    x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
    return explorer;
}

void BM_HotkeyShowsExplorerAmongWindows(benchmark::State& state) {
    ProgramAmongWindows desk;
    if (const std::string error = desk.start(static_cast<int>(state.range(0))); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    XWatch& x = desk.x;
    const std::optional<uint32_t> explorer = showAndHideOnce(state, desk, true);
    if (!explorer) {
        return;
    }
    const auto [idleServer, idleProgram] = desk.idleCpuPerSecond();

    std::vector<double> shown, viewable, hidden, serverShow, programShow, serverHide, programHide;
    CpuMeter cpu(desk.program.pid());
    for (auto _ : state) {
        cpu.look();
        const auto key = Clock::now();
        x.typeChord({kControlL, kAltL}, kKeyE);
        std::optional<Clock::time_point> mapped, painted;
        x.waitFor(
            [&](const XWatch::Event& e) {
                if (e.window != *explorer) {
                    return false;
                }
                if (e.kind == Kind::map) {
                    mapped = e.at;
                } else if (e.kind == Kind::damage && mapped) {
                    painted = e.at;
                }
                return painted.has_value();
            },
            5s);
        if (!painted) {
            state.SkipWithError("the Explorer was not shown and painted");
            break;
        }
        x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
        const auto [server1, own1] = cpu.look();
        state.SetIterationTime(milliseconds(*painted - key) / 1000);
        shown.push_back(milliseconds(*painted - key));
        viewable.push_back(milliseconds(*mapped - key));
        serverShow.push_back(server1);
        programShow.push_back(own1);

        const auto hideKey = Clock::now();
        x.typeChord({kControlL, kAltL}, kKeyE);
        std::optional<Clock::time_point> unmapped;
        x.waitFor(
            [&](const XWatch::Event& e) {
                if (e.window == *explorer && e.kind == Kind::unmap) {
                    unmapped = e.at;
                }
                return unmapped.has_value();
            },
            5s);
        if (!unmapped) {
            state.SkipWithError("the Explorer was not hidden");
            break;
        }
        x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
        const auto [server2, own2] = cpu.look();
        hidden.push_back(milliseconds(*unmapped - hideKey));
        serverHide.push_back(server2);
        programHide.push_back(own2);
    }
    state.counters["shown_median_ms"] = percentile(shown, 0.5);
    state.counters["shown_p90_ms"] = percentile(shown, 0.9);
    state.counters["viewable_median_ms"] = percentile(viewable, 0.5);
    state.counters["hidden_median_ms"] = percentile(hidden, 0.5);
    state.counters["xserver_cpu_show_ms"] = mean(serverShow);
    state.counters["xserver_cpu_hide_ms"] = mean(serverHide);
    state.counters["program_cpu_show_ms"] = mean(programShow);
    state.counters["program_cpu_hide_ms"] = mean(programHide);
    state.counters["xserver_idle_ms_per_s"] = idleServer;
    state.counters["program_idle_ms_per_s"] = idleProgram;
}
BENCHMARK(BM_HotkeyShowsExplorerAmongWindows)
    ->ArgName("windows")
    ->Arg(2)
    ->Arg(30)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// What the Explorer costs on a person's desktop, measured from outside the program as a person's
// use has it: a first start answered among windows:N xlogo windows (startOnAPersonsDesktop), then
// Ctrl+Alt+E typed 20 times (each iteration one toggle: ten shows, ten hides), each once the
// Explorer became viewable (or unmapped) after the one before, at once (rest_ms:0: a show's fade
// and whatever follows it overlap the next hide) or after rest_ms of rest. The X server's and the
// program's CPU time run from the first key until both came to rest after the last, divided by
// the toggles: everything the toggles set off is counted, also what the program does after a
// show or a hide. The time is from the key to the Explorer viewable, for the shows. Compare the X
// server's figure with CompositorFloorX11Bench's parts:15/windows:100 (the mean of its show and
// hide) of the same sitting.
void BM_HotkeyTogglesExplorerOnAPersonsDesktop(benchmark::State& state) {
    ProgramAmongWindows desk;
    if (const std::string error = desk.startOnAPersonsDesktop(static_cast<int>(state.range(0)));
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    XWatch& x = desk.x;
    const std::optional<uint32_t> explorer = showAndHideOnce(state, desk, false);
    if (!explorer || !desk.waitForRest()) {
        if (explorer) {
            state.SkipWithError("the X server or the program did not come to rest");
        }
        return;
    }
    const auto rest = std::chrono::milliseconds(state.range(1));
    std::vector<double> viewable;
    CpuMeter cpu(desk.program.pid());
    int toggles = 0;
    for (auto _ : state) {
        const bool showing = !x.isViewable(*explorer);
        const Kind awaited = showing ? Kind::map : Kind::unmap;
        const auto key = Clock::now();
        x.typeChord({kControlL, kAltL}, kKeyE);
        std::optional<Clock::time_point> changed;
        x.waitFor(
            [&](const XWatch::Event& e) {
                if (e.window == *explorer && e.kind == awaited) {
                    changed = e.at;
                }
                return changed.has_value();
            },
            5s);
        if (!changed) {
            state.SkipWithError(showing ? "the Explorer was not shown"
                                        : "the Explorer was not hidden");
            return;
        }
        state.SetIterationTime(milliseconds(*changed - key) / 1000);
        if (showing) {
            viewable.push_back(milliseconds(*changed - key));
        }
        ++toggles;
        if (rest.count() > 0) {
            x.waitFor([](const XWatch::Event&) { return false; }, rest);
        }
    }
    if (!desk.waitForRest()) {
        state.SkipWithError("the X server or the program did not come to rest after the toggles");
        return;
    }
    const auto [server, own] = cpu.look();
    state.counters["xserver_cpu_per_toggle_ms"] = server / toggles;
    state.counters["program_cpu_per_toggle_ms"] = own / toggles;
    state.counters["shown_viewable_median_ms"] = percentile(viewable, 0.5);
    state.counters["shown_viewable_p90_ms"] = percentile(viewable, 0.9);
}
BENCHMARK(BM_HotkeyTogglesExplorerOnAPersonsDesktop)
    ->ArgNames({"windows", "rest_ms"})
    ->ArgsProduct({{2, 100}, {0, 600}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The largest of the test client's windows shown: one standing in a panel, or over both.
std::optional<XRect> largestShownWindow(ProgramAmongWindows& desk) {
    std::optional<XRect> found;
    for (const uint32_t window : desk.clients.windows) {
        const auto rect = desk.x.rect(window);
        if (rect && desk.x.isViewable(window) &&
            (!found || rect->width * rect->height > found->width * found->height)) {
            found = *rect;
        }
    }
    return found;
}

// The program's full-screen layer window.
std::optional<uint32_t> findLayer(ProgramAmongWindows& desk, const XRect& screen) {
    std::vector<uint32_t> windows = desk.x.topLevels();
    const std::vector<uint32_t> managed = desk.x.clientList();
    windows.insert(windows.end(), managed.begin(), managed.end());
    for (const uint32_t window : windows) {
        const auto rect = desk.x.rect(window);
        if (desk.x.isViewable(window) && rect && *rect == screen &&
            desk.x.pid(window) == desk.program.pid()) {
            return window;
        }
    }
    return std::nullopt;
}

bool near(const XRect& a, const XRect& b) {
    constexpr int kTolerance = 4;
    return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance &&
           std::abs(a.width - b.width) <= kTolerance && std::abs(a.height - b.height) <= kTolerance;
}

// A window opened over a panel, until it stands in the panel (as big as the panel's window
// was), and closed again, until the desktop layer painted its last change (nothing on it for
// kQuiet). Each round opens one more window of a client whose windows wait unmapped, so the
// time is the program's and the window manager's, not a process starting.
void BM_OpenAndCloseAmongWindows(benchmark::State& state) {
    ProgramAmongWindows desk;
    if (const std::string error = desk.start(static_cast<int>(state.range(0))); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    XWatch& x = desk.x;
    const auto shown = largestShownWindow(desk);
    const auto screen = x.rect(x.root());
    const auto layer = screen ? findLayer(desk, *screen) : std::nullopt;
    if (!shown || !layer) {
        state.SkipWithError("no window shown, or no desktop layer");
        return;
    }
    TestClientProcess opened;
    const QString geometry = QStringLiteral("%1x%2+%3+%4")
                                 .arg(kNewWidth)
                                 .arg(kNewHeight)
                                 .arg(shown->x + shown->width / 2 - kNewWidth / 2)
                                 .arg(shown->y + shown->height / 2 - kNewHeight / 2);
    if (!opened.start({"--title", "New window", "--windows",
                       QString::number(state.max_iterations + 1), "--geometry", geometry,
                       "--unmapped"})) {
        state.SkipWithError("the test client's new windows were not made");
        return;
    }
    x.watch(*layer, true);
    // The first window opened shows where the panel is: where the program puts it.
    x.watch(opened.windows.at(0), false);
    opened.send("map 0");
    x.waitFor(
        [&](const XWatch::Event& e) {
            const auto rect = x.rect(opened.windows.at(0));
            return e.window == opened.windows.at(0) && rect &&
                   (rect->width != kNewWidth || rect->height != kNewHeight);
        },
        10s);
    x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
    const auto panel = x.rect(opened.windows.at(0));
    if (!panel || (panel->width == kNewWidth && panel->height == kNewHeight)) {
        std::fprintf(stderr, "%s\n", desk.program.logTail().constData());
        state.SkipWithError("the new window did not go into a panel");
        return;
    }

    std::vector<double> open, close, serverOpen, programOpen, serverClose, programClose;
    CpuMeter cpu(desk.program.pid());
    size_t round = 1;
    for (auto _ : state) {
        const uint32_t window = opened.windows.at(round);
        x.watch(window, false);
        cpu.look();
        const auto mapAsked = Clock::now();
        opened.send("map " + QByteArray::number(static_cast<qulonglong>(round)));
        std::optional<Clock::time_point> placed;
        x.waitFor(
            [&](const XWatch::Event& e) {
                if (e.window == window && e.kind != Kind::damage) {
                    if (const auto rect = x.rect(window); rect && near(*rect, *panel)) {
                        placed = e.at;
                    }
                }
                return placed.has_value();
            },
            5s);
        if (!placed) {
            const auto rect = x.rect(window);
            std::fprintf(stderr, "panel %d,%d %dx%d; the new window at %d,%d %dx%d\n%s\n", panel->x,
                         panel->y, panel->width, panel->height, rect ? rect->x : 0,
                         rect ? rect->y : 0, rect ? rect->width : 0, rect ? rect->height : 0,
                         desk.program.logTail().constData());
            state.SkipWithError("the new window did not go into the panel");
            break;
        }
        x.settle(kQuiet, 5s, [](const XWatch::Event&) { return true; });
        const auto [server1, own1] = cpu.look();
        state.SetIterationTime(milliseconds(*placed - mapAsked) / 1000);
        open.push_back(milliseconds(*placed - mapAsked));
        serverOpen.push_back(server1);
        programOpen.push_back(own1);

        const auto closeAsked = Clock::now();
        opened.send("destroy " + QByteArray::number(static_cast<qulonglong>(round)));
        const auto settled = x.settle(kQuiet, 5s, [&](const XWatch::Event& e) {
            return e.window == *layer && e.kind == Kind::damage;
        });
        const auto [server2, own2] = cpu.look();
        close.push_back(settled ? milliseconds(*settled - closeAsked) : 0.0);
        serverClose.push_back(server2);
        programClose.push_back(own2);
        ++round;
    }
    state.counters["open_median_ms"] = percentile(open, 0.5);
    state.counters["open_p90_ms"] = percentile(open, 0.9);
    state.counters["close_settled_median_ms"] = percentile(close, 0.5);
    state.counters["close_settled_p90_ms"] = percentile(close, 0.9);
    state.counters["xserver_cpu_open_ms"] = mean(serverOpen);
    state.counters["program_cpu_open_ms"] = mean(programOpen);
    state.counters["xserver_cpu_close_ms"] = mean(serverClose);
    state.counters["program_cpu_close_ms"] = mean(programClose);
}
BENCHMARK(BM_OpenAndCloseAmongWindows)
    ->ArgName("windows")
    ->Arg(2)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Right after start-up, as a person who opens a window at once meets it: the program started
// among N windows and arranged them (the first benchmark's start), and a window opened over the
// screen's middle at once, until it stands in a panel (it took the panel's size); then how long
// after the arrangement the X server and the program came to rest (the new window's own
// placement included), and the CPU time both spent until then. Each round is a fresh program.
void BM_OpenRightAfterStartUpAmongWindows(benchmark::State& state) {
    std::vector<double> open, rest, serverCpu, programCpu;
    for (auto _ : state) {
        ProgramAmongWindows desk;
        TestClientProcess opened;
        const auto screen = desk.x.ok() ? desk.x.rect(desk.x.root()) : std::nullopt;
        if (!screen) {
            state.SkipWithError("no X server with Damage and XTEST: run under scripts/x11-session");
            break;
        }
        const QString geometry = QStringLiteral("%1x%2+%3+%4")
                                     .arg(kNewWidth)
                                     .arg(kNewHeight)
                                     .arg(screen->width / 2 - kNewWidth / 2)
                                     .arg(screen->height / 2 - kNewHeight / 2);
        // Made before the program starts, unmapped: what is timed is not a process starting.
        if (!opened.start({"--title", "New window", "--windows", "1", "--geometry", geometry,
                           "--unmapped"})) {
            state.SkipWithError("the test client's new window was not made");
            break;
        }
        if (const std::string error = desk.startAndArrange(static_cast<int>(state.range(0)));
            !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        XWatch& x = desk.x;
        const uint32_t window = opened.windows.at(0);
        x.watch(window, false);
        const auto mapAsked = Clock::now();
        opened.send("map 0");
        std::optional<Clock::time_point> placed;
        x.waitFor(
            [&](const XWatch::Event& e) {
                if (e.window == window && e.kind != Kind::damage) {
                    if (const auto rect = x.rect(window);
                        rect && (rect->width != kNewWidth || rect->height != kNewHeight)) {
                        placed = e.at;
                    }
                }
                return placed.has_value();
            },
            30s);
        if (!placed) {
            std::fprintf(stderr, "%s\n", desk.program.logTail().constData());
            state.SkipWithError("the new window did not go into a panel");
            break;
        }
        if (!desk.waitForRest()) {
            state.SkipWithError("the X server or the program did not come to rest");
            break;
        }
        state.SetIterationTime(milliseconds(*placed - mapAsked) / 1000);
        open.push_back(milliseconds(*placed - mapAsked));
        rest.push_back(milliseconds(desk.untilRest));
        serverCpu.push_back(desk.serverCpuUntilRest);
        programCpu.push_back(desk.programCpuUntilRest);
    }
    state.counters["open_median_ms"] = percentile(open, 0.5);
    state.counters["open_max_ms"] = percentile(open, 1.0);
    state.counters["rest_after_arranging_median_ms"] = percentile(rest, 0.5);
    state.counters["xserver_cpu_until_rest_ms"] = mean(serverCpu);
    state.counters["program_cpu_until_rest_ms"] = mean(programCpu);
}
BENCHMARK(BM_OpenRightAfterStartUpAmongWindows)
    ->ArgName("windows")
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksOnX11<QApplication>("ExplorerX11Bench", argc, argv);
}
