// The desktop layer's redraw pass on the simulated desktop: three panels with trays of five
// windows each. A full pass redraws every panel's chrome (frame, buttons, flyouts, tray); a
// hover-only pass follows one changed hover state. Both update the layer tree only (CPU, no
// window system); painting the tree is measured apart.
// BM_WindowLeavesAPanelAmongWindows/windows:N: two panels, N windows in the first (its tray grows
// with them) and one in the second; a window leaves the first panel's tray, and the pass and
// the paint of what it asked to repaint (as the layer's window paints it) are measured.
//
// Report the median: --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/LayerRenderer.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/Core.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using platform::CGRect;
using platform::dispatch::ManualClock;
using platform::sim::SimulatedDesktop;
using qvnshared::PanInfo;

class BenchHover : public PanelHoverQueries {
public:
    std::optional<PanelTrayItemRef> trayItem;
    std::optional<PanelTrayItemRef> hoveredTrayItem() const override { return trayItem; }
};

// The process state every benchmark starts from: a Qt application on the offscreen platform,
// a core library in a temporary folder, and panels with windows: three with five each unless
// the counts per panel are given.
struct Desktop {
    explicit Desktop(std::vector<int> windowsPerPanel = {5, 5, 5}) {
        static int argc = 1;
        static char name[] = "DesktopLayerBench";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QApplication app(argc, argv);
        static QTemporaryDir home;
        setenv("HOME", home.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
        ManualClock::install();
        platform::SharedInstances::resetAll();
        qvncore::Core::init("1.0.0 (1)", home.path().toStdString() + "/support",
                            home.path().toStdString() + "/resources", 0);

        hover = std::make_shared<BenchHover>();
        PanelHoverQueries::install(hover);
        qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
        if (windowsPerPanel.size() == 2) {
            plan.fill2();
        } else {
            plan.fill3();
        }
        const auto rects = plan.getAdjusted();
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
        SimulatedDesktop& desktop = SimulatedDesktop::shared();
        for (size_t slot = 1; slot <= rects.size(); ++slot) {
            PanInfo(0, 0, slot, true, true, rects[slot - 1]);
            const uint64_t panel = PanInfo::panelIDFromArrangementID(slot);
            for (int i = 0; i < windowsPerPanel.at(slot - 1); ++i) {
                const int32_t pid = static_cast<int32_t>(9000 + slot * 1000 + i);
                desktop.addApplication(
                    platform::sim::SimApplication{pid, "com.example.app", "App"});
                qvnshared::AppInfo(pid, "com.example.app", "App");
                platform::sim::SimWindow window;
                window.title = "Window " + std::to_string(i) + " of panel " + std::to_string(slot);
                const auto& r = rects[slot - 1];
                window.frame = CGRect(r.x, r.y, r.width, r.height);
                const uint32_t number = desktop.addWindow(pid, window);
                qvnshared::WinInfo(number, window.title, 0, pid, "com.example.app", "App",
                                   window.frame);
                if (i == 0) {
                    PanInfo::setWindowID(panel, number);
                } else {
                    PanInfo::addWindowID(panel, number);
                }
            }
        }
        window = BackgroundLayerController::shared().window;
        ManualClock::runUntilIdle();
        window->redrawPanelLayer(false);
    }
    ~Desktop() {
        window.reset();
        platform::SharedInstances::resetAll();
        qvncore::Core::deinit();
    }

    std::shared_ptr<BenchHover> hover;
    std::shared_ptr<BackgroundWindow> window;
};

void BM_FullRedrawPassThreePanels(benchmark::State& state) {
    Desktop desktop;
    for (auto _ : state) {
        // Forgetting what was drawn makes every panel's decision a full redraw.
        desktop.window->lastRenderSnapshots.clear();
        desktop.window->redrawPanelLayer(false);
    }
    if (desktop.window->lastPassDecisions().size() != 3) {
        state.SkipWithError("the pass did not see three panels");
    }
}
BENCHMARK(BM_FullRedrawPassThreePanels)->Unit(benchmark::kMicrosecond);

void BM_HoverOnlyPass(benchmark::State& state) {
    Desktop desktop;
    const auto panel = static_cast<int64_t>(PanInfo::panelIDFromArrangementID(2));
    int index = 0;
    for (auto _ : state) {
        // The pointer moves from one tray entry to the next: one panel's hover changes.
        index = (index + 1) % 5;
        desktop.hover->trayItem = PanelTrayItemRef{panel, index};
        desktop.window->redrawPanelLayer(true);
    }
    if (desktop.window->lastPassDecisions().at(panel) != PanelRedrawDecision::hoverOnly) {
        state.SkipWithError("the pass was not a hover-only redraw");
    }
}
BENCHMARK(BM_HoverOnlyPass)->Unit(benchmark::kMicrosecond);

void BM_DimmingBitmap(benchmark::State& state) {
    Desktop desktop;
    for (auto _ : state) {
        desktop.window->rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    }
}
BENCHMARK(BM_DimmingBitmap)->Unit(benchmark::kMicrosecond);

void BM_PaintTheLayerTree(benchmark::State& state) {
    Desktop desktop;
    desktop.window->rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::LayerRenderer::renderImage(*desktop.window->contentView().layer()));
    }
}
BENCHMARK(BM_PaintTheLayerTree)->Unit(benchmark::kMillisecond);

// What the layer's window does with a repaint it was asked for: clears each rectangle of the
// region and paints the tree into it.
void paintAskedRegion(BackgroundWindow& window, QImage& screen) {
    QPainter painter(&screen);
    for (const QRect& rect : window.lastDisplayRegion()) {
        painter.setClipRect(rect);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        platform::LayerRenderer::render(painter, *window.contentView().layer(), screen.height(),
                                        rect);
    }
}

void BM_WindowLeavesAPanelAmongWindows(benchmark::State& state) {
    const auto windows = static_cast<int>(state.range(0));
    Desktop desktop({windows, 1});
    BackgroundWindow& window = *desktop.window;
    window.rebuildBackgroundLayer(BackgroundWindow::BackgroundLayerMode::dim, true);
    const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
    QImage screen(window.hostWindow().size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    paintAskedRegion(window, screen);
    const std::vector<unsigned int> tray = PanInfo::getTray(panel);
    if (tray.size() < 2) {
        state.SkipWithError("no window to take out of the tray");
        return;
    }
    for (auto _ : state) {
        // A window from the middle of the tray leaves; it comes back (unmeasured) at its end.
        const unsigned int leaving = PanInfo::getTray(panel)[tray.size() / 2];
        const auto start = std::chrono::steady_clock::now();
        PanInfo::delWindowID(panel, leaving);
        window.redrawPanelLayer(false);
        paintAskedRegion(window, screen);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        PanInfo::addWindowID(panel, leaving);
        window.redrawPanelLayer(false);
        paintAskedRegion(window, screen);
    }
    if (window.lastPassDecisions().at(static_cast<int64_t>(panel)) != PanelRedrawDecision::full) {
        state.SkipWithError("the window's panel was not redrawn");
    }
}
BENCHMARK(BM_WindowLeavesAPanelAmongWindows)
    ->ArgName("windows")
    ->Arg(2)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
