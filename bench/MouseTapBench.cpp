// How long a left-button press takes through the tap's handler chain with three arrangement
// panels and every handler registered, on the simulated desktop: a press on a window that every
// handler looks at and lets pass, and a press on a panel edge that the resize takes (with its
// release). The desktop's left button waits for exactly this work.

#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using platform::CGEvent;
using platform::CGEventType;
using platform::CGPoint;
using platform::dispatch::ManualClock;
using qvnshared::PanInfo;
using qvnshared::Rect;

void setUpThreePanels() {
    ManualClock::install();
    platform::SharedInstances::resetAll();
    PanelButtonHandler::shared();
    PanelResizeMonitor::shared();
    const Rect rects[] = {Rect(100, 135, 400, 540), Rect(522, 135, 400, 540),
                          Rect(944, 135, 400, 540)};
    PanInfo::setArrangementCount(3);
    for (uint64_t slot = 1; slot <= 3; ++slot) {
        PanInfo(0, 0, slot, true, true, rects[slot - 1]);
    }
    for (uint64_t slot = 1; slot <= 3; ++slot) {
        PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(slot)).calcTrackingAreas();
    }
    ManualClock::runUntilIdle();
}

void press(benchmark::State& state, CGPoint point, bool expectTaken) {
    setUpThreePanels();
    MouseEventTapManager& tap = MouseEventTapManager::shared();
    const CGEvent down{CGEventType::leftMouseDown, point, 1};
    const CGEvent up{CGEventType::leftMouseUp, point, 1};
    int64_t count = 0;
    for (auto _ : state) {
        const auto decision = tap.handleEvent(CGEventType::leftMouseDown, down);
        benchmark::DoNotOptimize(decision);
        tap.handleEvent(CGEventType::leftMouseUp, up);
        // The tap observers queue their bookkeeping for the main queue; run it as the main
        // loop would, now and then.
        if ((++count & 255) == 0) {
            ManualClock::runUntilIdle();
        }
    }
    if ((tap.activeHandler() != nullptr) ||
        (expectTaken != PanelResizeMonitor::shared().canHandle(point))) {
        state.SkipWithError("the press did not go where it should");
    }
    platform::SharedInstances::resetAll();
}

// The middle of the second panel's window: every handler is asked and none takes it.
void BM_MouseDownPassedThroughChain(benchmark::State& state) {
    press(state, CGPoint(722, 900 - 400), false);
}

// The right edge of the first panel (y up): the panel-edge resize takes it.
void BM_MouseDownTakenByEdgeResize(benchmark::State& state) {
    press(state, CGPoint(505, 900 - 400), true);
}

BENCHMARK(BM_MouseDownPassedThroughChain)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_MouseDownTakenByEdgeResize)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

// A taken press asks the desktop layer for a hover redraw, and the thumbnail cards' handler
// works with widgets: both need a widget application (offscreen unless a platform is given).
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
