// Cost of a full window scan on the simulated desktop: 20 applications with 10 windows each,
// every window confirmed through accessibility. The manual clock runs the lookups that the
// program sends to the global queue on this thread, so the figure is the scan's own work
// without thread hand-offs.
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "QvnShared/WinInfo.h"
#include "platform/DetachedTask.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/FeatureFlags.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using platform::sim::SimulatedDesktop;

constexpr int kApplications = 20;
constexpr int kWindowsPerApplication = 10;

void buildDesktop() {
    platform::dispatch::ManualClock::install();
    platform::SharedInstances::resetAll();
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    SimulatedDesktop& desktop = SimulatedDesktop::shared();
    for (int app = 0; app < kApplications; ++app) {
        const int32_t pid = 1000 + app;
        const std::string n = std::to_string(app);
        desktop.addApplication({pid, "com.example.app" + n, "App " + n});
        for (int w = 0; w < kWindowsPerApplication; ++w) {
            const double offset = 20.0 * w;
            desktop.addWindow(pid,
                              platform::sim::SimWindow(0, "Window " + std::to_string(w),
                                                       platform::CGRect(offset, offset, 800, 600)));
        }
    }
    Accessibility::shared();
    platform::dispatch::ManualClock::runUntilIdle();
}

QCoro::Task<void> scanInto(std::shared_ptr<bool> done) {
    co_await ShareableContent::shared().scanForAppsAndWindows();
    *done = true;
}

void runScan() {
    auto done = std::make_shared<bool>(false);
    platform::startDetached(scanInto(done), "bench scan");
    platform::dispatch::ManualClock::runUntilIdle();
    if (!*done) {
        throw std::runtime_error("the scan did not finish");
    }
}

// The first scan after start-up: every window is new to the model.
void BM_FullScanNewWindows(benchmark::State& state) {
    buildDesktop();
    for (auto _ : state) {
        state.PauseTiming();
        for (uint64_t key : qvnshared::WinInfo::getAllKeys()) {
            qvnshared::WinInfo::eraseContainerEntry(static_cast<unsigned int>(key));
        }
        state.ResumeTiming();
        runScan();
    }
    if (qvnshared::WinInfo::getAllKeys().size() != kApplications * kWindowsPerApplication) {
        state.SkipWithError("not every window was registered");
    }
    // Here, not at exit: the instances must go newest first.
    platform::SharedInstances::resetAll();
}
BENCHMARK(BM_FullScanNewWindows)->Unit(benchmark::kMillisecond);

// A rescan after a window closed: every window is known already.
void BM_FullScanKnownWindows(benchmark::State& state) {
    buildDesktop();
    runScan();
    for (auto _ : state) {
        runScan();
    }
    if (qvnshared::WinInfo::getAllKeys().size() != kApplications * kWindowsPerApplication) {
        state.SkipWithError("not every window was registered");
    }
    platform::SharedInstances::resetAll();
}
BENCHMARK(BM_FullScanKnownWindows)->Unit(benchmark::kMillisecond);

} // namespace
