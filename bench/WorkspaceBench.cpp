// Workspace operations as the user meets them: one search keystroke over a large saved list,
// opening a workspace of three panels holding 20 windows on the simulated desktop, and saving a
// workspace with its screenshot. The core runs on a real database in a temporary folder and the
// dispatch layer on the manual clock, so an iteration is the operation's own work.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/DetachedTask.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/Core.h"
#include "qvncore/WorkspaceManager.h"
#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

namespace {

using platform::CGRect;
using platform::dispatch::ManualClock;
using qvnshared::PanInfo;
using qvnshared::Rect;

// A fresh process state and core in a temporary home, for one benchmark.
class Session {
public:
    // The order matters: the data home is redirected and the manual clock installed before the
    // core starts, and the shared instances are reset so nothing from an earlier benchmark carries
    // over. The last argument of setenv replaces a value that is already set.
    Session() {
        setenv("XDG_DATA_HOME", home_.path().toUtf8().constData(), 1);
        ManualClock::install();
        platform::SharedInstances::resetAll();
        qvncore::Core::init("bench", (home_.path() + "/support").toStdString(), "", 0);
    }
    // Shared instances go while the core is still up, then the core is shut down. The temporary
    // folder is a member, so it is removed only after this body, once the core has let go of it.
    ~Session() {
        platform::SharedInstances::resetAll();
        qvncore::Core::deinit();
    }

private:
    QTemporaryDir home_;
};

// Turns the task's answer into a plain value the caller can read. The task is taken by value so
// the coroutine frame owns it across the await; `result` is written only after that await, so it
// must outlive the coroutine.
QCoro::Task<void> collect(QCoro::Task<bool> task, std::optional<bool>* result) {
    *result = co_await std::move(task);
}

// Drives a coroutine to its end from ordinary code by draining the main queue. False means either
// that the task answered false or that it had not finished when the queue went idle, because the
// optional is then still empty.
bool run(QCoro::Task<bool> task) {
    std::optional<bool> result;
    platform::startDetached(collect(std::move(task), &result), "bench operation");
    ManualClock::runUntilIdle();
    return result.value_or(false);
}

void BM_SearchKeystroke10000Workspaces(benchmark::State& state) {
    // Comes before any shared() call: the constructor resets the shared instances, so a reference
    // taken earlier would not survive it. The library may call this function several times while
    // it settles the iteration count, and each call gets its own session.
    Session session;
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();
    const QStringList words = {"client", "design",  "review", "backend",  "notes",
                               "travel", "finance", "music",  "research", "home"};
    std::vector<WorkspaceData> list;
    for (int i = 0; i < 10000; ++i) {
        WorkspaceData w;
        w.id = std::to_string(i);
        // The last two digits pick the words: 1234 becomes "notes backend 1234", with the tags
        // "design" and "finance-team". "review" is in 1,900 of the 10,000 names.
        w.name = words[i % 10] + " " + words[(i / 10) % 10] + " " + QString::number(i);
        w.tags = {words[(i / 3) % 10], words[(i / 7) % 10] + "-team"};
        w.numTimesOpened = i % 17;
        list.push_back(std::move(w));
    }
    model.setWorkspaces(std::move(list));
    const QStringList keystrokes = {"r", "re", "rev", "revi", "revie", "review"};
    int k = 0;
    for (auto _ : state) {
        // Wraps from "review" back to "r", so no iteration repeats the query of the one before it.
        model.setDebouncedSearchQuery(keystrokes[k++ % keystrokes.size()]);
        benchmark::DoNotOptimize(model.filteredWorkspaces());
    }
}
BENCHMARK(BM_SearchKeystroke10000Workspaces)->Unit(benchmark::kMillisecond);

void BM_OpenWorkspaceThreePanelsTwentyWindows(benchmark::State& state) {
    Session session;
    auto& desktop = platform::sim::SimulatedDesktop::shared();
    Accessibility::shared();
    constexpr int32_t pid = 7100;
    desktop.launchApplication(platform::sim::SimApplication{pid, "com.example.editor", "Editor"});
    ManualClock::runUntilIdle();
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();

    // Two saved workspaces of three panels each, in different places.
    const std::vector<std::vector<Rect>> layouts = {
        {Rect(100, 100, 400, 600), Rect(522, 100, 400, 600), Rect(944, 100, 400, 600)},
        {Rect(60, 80, 300, 700), Rect(382, 80, 500, 700), Rect(904, 80, 450, 700)}};
    std::vector<std::string> ids;
    for (size_t i = 0; i < layouts.size(); ++i) {
        std::vector<qvncore::Panel> panels;
        for (const auto& r : layouts[i]) {
            panels.emplace_back(r.x, r.y, r.width, r.height, "");
        }
        qvncore::WorkspaceManager::updateCurrentWorkspace(
            [&](qvncore::Workspace& w) { w.setArrangement(panels); });
        qvncore::WorkspaceManager::saveAs("layout " + std::to_string(i), true);
        // Read right after the save, while the layout just saved is the current workspace, so
        // ids[i] belongs to layouts[i].
        ids.push_back(qvncore::WorkspaceManager::currentWorkspace().id);
    }
    model.syncWorkspaceData(true, true);

    // 20 windows spread over the three panels' trays.
    auto placeWindows = [&] {
        for (int i = 0; i < 20; ++i) {
            platform::sim::SimWindow window;
            window.title = "Document " + std::to_string(i);
            window.frame = CGRect(200 + i * 10, 150 + i * 5, 300, 200);
            const uint32_t number = desktop.addWindow(pid, window);
            // Lets the work set off by the new window finish before the window is assigned to a
            // panel by hand.
            ManualClock::runUntilIdle();
            // Arrangement ids count from 1; 20 windows over three ids come to 7, 7 and 6.
            const uint64_t panel = PanInfo::panelIDFromArrangementID(1 + i % 3);
            PanInfo::setWindowID(panel, number);
            PanInfo::addWindowID(panel, number);
            qvnshared::WinInfo::setPanelID(number, panel);
        }
    };
    placeWindows();
    // Layout 1 was saved last, so starting with layout 0 makes the first open a real change too.
    size_t next = 0;
    for (auto _ : state) {
        if (!run(model.open(ids[next]))) {
            state.SkipWithError("the workspace did not open");
            break;
        }
        state.PauseTiming();
        if (PanInfo::getArrangementCount() != 3) {
            state.SkipWithError("the panels were not registered");
            break;
        }
        // Alternates 0, 1, 0, so each open replaces the other layout; this works for exactly two
        // workspaces.
        next = 1 - next;
        // The windows went back to the desktop with the old panels; put them in again.
        for (uint32_t number : desktop.windowNumbers()) {
            // Goes by window number, not by position in the list, so a window returns to the same
            // arrangement id every time: number 10 goes to 2.
            const uint64_t panel = PanInfo::panelIDFromArrangementID(1 + number % 3);
            PanInfo::setWindowID(panel, number);
            PanInfo::addWindowID(panel, number);
            qvnshared::WinInfo::setPanelID(number, panel);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWorkspaceThreePanelsTwentyWindows)->Unit(benchmark::kMillisecond);

void BM_SaveWorkspaceWithScreenshot(benchmark::State& state) {
    Session session;
    auto& desktop = platform::sim::SimulatedDesktop::shared();
    constexpr int32_t pid = 7200;
    desktop.launchApplication(platform::sim::SimApplication{pid, "com.example.viewer", "Viewer"});
    for (int i = 0; i < 8; ++i) {
        platform::sim::SimWindow window;
        window.title = "Window " + std::to_string(i);
        window.frame = CGRect(50 + i * 120, 60 + i * 40, 640, 480);
        desktop.addWindow(pid, window);
    }
    ManualClock::runUntilIdle();
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();
    model.setNameTextField("Benchmark");
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!run(model.saveCurrentWorkspace())) {
            state.SkipWithError("the save failed");
            break;
        }
        const auto screenshot = qvncore::WorkspaceManager::currentWorkspace().getScreenshot();
        // Keeps the size from the latest save; a workspace without a screenshot reports 0 bytes
        // and does not fail the benchmark.
        bytes = screenshot ? screenshot->bufferInfo().second : 0;
    }
    state.counters["screenshot_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveWorkspaceWithScreenshot)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets and images need an application object.
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
