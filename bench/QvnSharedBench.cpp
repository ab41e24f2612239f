// Costs of the desktop model's hot paths: recomputing the tracking areas of a three-panel
// arrangement (done on every panel redraw) and registry lookups with a realistic number of
// tracked windows.
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace qvnshared;

constexpr int kPid = 1000;
constexpr unsigned int kWindows = 1000;

// Lays three 480-wide panels side by side with 22-unit gaps: the first ends at 218 + 480 = 698 and
// the next starts at 720. Slots count from 1, hence the `slot - 1` index.
void registerArrangement() {
    const Rect rects[] = {Rect(218, 162, 480, 648), Rect(720, 162, 480, 648),
                          Rect(1222, 162, 480, 648)};
    for (uint64_t slot = 1; slot <= 3; ++slot) {
        // The object is discarded at once; the constructor call is made for its effect on the
        // shared registry, which the benchmarks read back later.
        PanInfo(0, 0, slot, true, true, rects[slot - 1]);
    }
    PanInfo::setArrangementCount(3);
}

std::vector<unsigned int> registerWindows() {
    AppInfo(kPid, "com.example.bench", "Bench");
    std::vector<unsigned int> ids;
    for (unsigned int i = 0; i < kWindows; ++i) {
        // Ids are unique but not consecutive, running from 100 to 100 + 999 * 7 = 7093, so callers
        // must use the returned list.
        const unsigned int id = 100 + i * 7;
        // Origins shift by one unit per window and y wraps at 800, so window 850 sits at (850,
        // 50).
        const CGRect frame(i % 1500, i % 800, 400, 300);
        WinInfo(id, "Window " + std::to_string(i), 0, kPid, "com.example.bench", "Bench", frame);
        PanInfo(id, 0, 0, false, false, Rect(frame));
        ids.push_back(id);
    }
    return ids;
}

void BM_CalcTrackingAreasThreePanels(benchmark::State& state) {
    // The library may call this function several times while choosing an iteration count, so each
    // call starts from cleared shared state.
    platform::SharedInstances::resetAll();
    registerArrangement();
    for (auto _ : state) {
        // One iteration covers the whole arrangement, so the reported time includes fetching the
        // keys and looking up each panel.
        for (uint64_t panelID : PanInfo::getAllArrangementKeys()) {
            PanInfo panel = PanInfo::getPanInfo(panelID);
            panel.calcTrackingAreas();
            benchmark::DoNotOptimize(panel.trackingAreas);
        }
    }
    benchmark::DoNotOptimize(PanInfo::getArrangementCGRect());
}
BENCHMARK(BM_CalcTrackingAreasThreePanels);

void BM_WinInfoLookup(benchmark::State& state) {
    platform::SharedInstances::resetAll();
    registerArrangement();
    const std::vector<unsigned int> ids = registerWindows();
    size_t i = 0;
    for (auto _ : state) {
        const WinInfo info = WinInfo::getWinInfo(ids[i]);
        benchmark::DoNotOptimize(info.rect);
        // 97 shares no factor with 1000, so the walk jumps around (0, 97, ... 970, 67) yet visits
        // each id once before repeating.
        i = (i + 97) % ids.size();
    }
}
BENCHMARK(BM_WinInfoLookup);

void BM_WinInfoStaticRead(benchmark::State& state) {
    platform::SharedInstances::resetAll();
    const std::vector<unsigned int> ids = registerWindows();
    size_t i = 0;
    for (auto _ : state) {
        // Reads just the rectangle by id, where BM_WinInfoLookup first builds a local WinInfo.
        benchmark::DoNotOptimize(WinInfo::getRect(ids[i]));
        i = (i + 97) % ids.size();
    }
}
BENCHMARK(BM_WinInfoStaticRead);

void BM_PanInfoLookup(benchmark::State& state) {
    platform::SharedInstances::resetAll();
    registerArrangement();
    const std::vector<unsigned int> ids = registerWindows();
    std::vector<uint64_t> panels;
    for (unsigned int id : ids) {
        // Ids are translated before the timed loop, which keeps that cost out of the lookup
        // figure.
        panels.push_back(PanInfo::panelIDFromWindowID(id));
    }
    size_t i = 0;
    for (auto _ : state) {
        const PanInfo info = PanInfo::getPanInfo(panels[i]);
        benchmark::DoNotOptimize(info.windowRect);
        i = (i + 97) % panels.size();
    }
}
BENCHMARK(BM_PanInfoLookup);

} // namespace
