// How long a new window takes from its creation event on the simulated desktop to its place in
// an arrangement panel: the accessibility notification, the window's registration, the
// creation post and the puller's placement with its accessibility move. Everything runs on the
// manual clock, so one iteration is one pass of the main queue.

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using platform::CGRect;
using platform::dispatch::ManualClock;
using platform::sim::SimulatedDesktop;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::WinInfo;

constexpr int32_t kPid = 7000;

void BM_WindowCreationToPlacement(benchmark::State& state) {
    ManualClock::install();
    platform::SharedInstances::resetAll();
    SimulatedDesktop& desktop = SimulatedDesktop::shared();

    Accessibility::shared();
    WindowSuckManager::shared();
    desktop.launchApplication(platform::sim::SimApplication{kPid, "com.example.editor", "Editor"});
    ManualClock::runUntilIdle();

    const Rect rects[] = {Rect(277, 135, 432, 540), Rect(731, 135, 432, 540)};
    PanInfo::setArrangementCount(2);
    for (uint64_t slot = 1; slot <= 2; ++slot) {
        PanInfo(0, 0, slot, true, true, rects[slot - 1]);
    }
    const uint64_t target = PanInfo::panelIDFromArrangementID(2);

    for (auto _ : state) {
        platform::sim::SimWindow window;
        window.title = "Document";
        window.frame = CGRect(800, 300, 300, 200);
        const uint32_t number = desktop.addWindow(kPid, window);
        ManualClock::runUntilIdle();

        state.PauseTiming();
        if (PanInfo::getWindowID(target) != number) {
            state.SkipWithError("the window was not placed");
            break;
        }
        // Out of the panel and off the desktop, so every iteration starts from the same state.
        WinInfo::eraseContainerEntry(number);
        desktop.closeWindow(number);
        ManualClock::runUntilIdle();
        state.ResumeTiming();
    }

    platform::SharedInstances::resetAll();
    ManualClock::uninstall();
}
BENCHMARK(BM_WindowCreationToPlacement)->Unit(benchmark::kMicrosecond);

} // namespace
