// The wallpaper gallery's file work and its main thread: scanning a synced tree of 2,000
// wallpapers with their thumbnails, making the thumbnail of a 6000 x 4000 JPEG, and the longest
// time the main thread is held while a gallery screen loads, shows and scrolls through 2,000
// wallpapers (the dispatch layer on Qt's event loop and the real clock, the scans on the global
// queue).

#include "ExplorerTabs/WallpaperScanner.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "Windows/WallpaperGallery/WallpaperSection.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/WallpaperThumbnail.h"
#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kWallpapers = 2000;
constexpr int kCategories = 20;

// A synced tree of small image files with their ".thumb" beside them (the scan reads names and
// existence only), under `root`.
void makeTree(const QString& root) {
    for (int i = 0; i < kWallpapers; ++i) {
        const QString folder =
            root + QString("/Category%1").arg(i % kCategories, 2, 10, QChar('0'));
        QDir().mkpath(folder);
        for (const char* suffix : {".jpg", ".thumb"}) {
            QFile file(folder + QString("/wallpaper%1").arg(i, 4, 10, QChar('0')) + suffix);
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
}

void BM_ScanTwoThousandWallpapers(benchmark::State& state) {
    QTemporaryDir home;
    const QString root = home.path() + "/wallpapers";
    makeTree(root);
    size_t found = 0;
    for (auto _ : state) {
        found = WallpaperScanner::scanWallpaperDirectory(root).size();
        benchmark::DoNotOptimize(found);
        if (found != static_cast<size_t>(kWallpapers)) {
            // A scan that finds fewer would time a smaller (or an empty) tree.
            state.SkipWithError(QString("the scan found %1 of %2 wallpapers under %3")
                                    .arg(found)
                                    .arg(kWallpapers)
                                    .arg(root)
                                    .toStdString()
                                    .c_str());
            break;
        }
    }
    if (found != static_cast<size_t>(kWallpapers)) {
        return;
    }
    // The count is a label, not a counter: with repetitions a counter also gets a standard
    // deviation row, which reads "wallpapers=0" for a count that never varies.
    state.SetLabel(std::to_string(found) + " wallpapers");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(found));
}
BENCHMARK(BM_ScanTwoThousandWallpapers)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ThumbnailOfLargeJpeg(benchmark::State& state) {
    QTemporaryDir home;
    const QString path = home.path() + "/large.jpg";
    {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor(20, 90, 160));
        gradient.setColorAt(1, QColor(220, 140, 60));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(path, "jpeg", 90);
    }
    for (auto _ : state) {
        auto thumbnail = qvncore::WallpaperThumbnail::make(path);
        benchmark::DoNotOptimize(thumbnail);
        if (!thumbnail || thumbnail->size() != QSize(300, 200)) {
            state.SkipWithError("no thumbnail");
            break;
        }
    }
}
BENCHMARK(BM_ThumbnailOfLargeJpeg)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The main thread's own CPU time, beside the wall clock: on a loaded machine a turn's wall time
// also counts the time other processes held the core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One turn of the event loop at a time, remembering the longest.
struct TurnWatch {
    QElapsedTimer wall;
    double cpuStart = threadCpuMs();
    double worstWall = 0;
    double worstCpu = 0;

    TurnWatch() { wall.start(); }
    void turn() {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        worstWall = std::max(worstWall, static_cast<double>(wall.nsecsElapsed()) / 1e6);
        const double cpu = threadCpuMs();
        worstCpu = std::max(worstCpu, cpu - cpuStart);
        wall.restart();
        cpuStart = cpu;
    }
};

// Opens a gallery screen over 2,000 synced wallpapers (small real thumbnails) in a window that
// is already on screen, as the Explorer shows it, waits for it to load and draw, then scrolls
// through it a viewport at a time; reports the longest turn of the main thread's event loop.
// As in the program, the Explorer (which hosts the screen) has been built and preloaded at
// start-up, and the pointer rests beside the screen, where the user chose the tab. The first
// visit of a run is reported apart: it pays what the preload leaves to the first screen.
void BM_MainThreadWhileGalleryLoads(benchmark::State& state) {
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_DATA_DIRS", (home.path() + "/none").toUtf8().constData(), 1);
    platform::dispatch::ManualClock::uninstall();
    platform::SharedInstances::resetAll();
    const std::string support = (home.path() + "/support").toStdString();
    qvncore::Core::init("bench", support, "", 0);
    const QString root = QString::fromStdString(qvncore::Core::wallPaperPath());
    makeTree(root);
    // Real thumbnails, so the cards that come on screen decode them.
    QImage thumb(320, 200, QImage::Format_RGB32);
    thumb.fill(QColor(60, 120, 180));
    for (const QString& category : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(root + "/" + category).entryList({"*.thumb"})) {
            thumb.save(root + "/" + category + "/" + name, "jpeg");
        }
    }

    // The start-up preload's step for the Explorer.
    ExplorerWindow::connectToPresenter();

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.resize(900, 700);
    host.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    // Where the sidebar would be: a pointer left over a card or a button would have it animate
    // its hover through every visit.
    QCursor::setPos(host.mapToGlobal(QPoint(-60, 60)));

    double worstWall = 0;
    double worstCpu = 0;
    double firstWall = -1;
    double firstCpu = -1;
    double loadMs = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        TurnWatch watch;
        auto* gallery = new GalleryTabView(&host);
        layout->addWidget(gallery);
        gallery->show();
        bool loaded = false;
        while (total.elapsed() < 20'000 && !loaded) {
            watch.turn();
            loaded = !gallery->isShowingLoadingView() && !gallery->sections().empty();
        }
        if (!loaded) {
            state.SkipWithError("the gallery did not load");
            break;
        }
        loadMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
        // The first thumbnails arrive and are drawn; then a scroll of a viewport per turn.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            watch.turn();
        }
        QScrollBar* scrollBar = gallery->findChild<QScrollArea*>()->verticalScrollBar();
        while (scrollBar->value() < scrollBar->maximum()) {
            scrollBar->setValue(scrollBar->value() + scrollBar->pageStep());
            for (int i = 0; i < 3; ++i) {
                watch.turn();
            }
        }
        if (firstWall < 0) {
            firstWall = watch.worstWall;
            firstCpu = watch.worstCpu;
        } else {
            worstWall = std::max(worstWall, watch.worstWall);
            worstCpu = std::max(worstCpu, watch.worstCpu);
        }
        delete gallery;
        QApplication::processEvents();
    }
    state.counters["worst_stall_ms"] = worstWall;
    state.counters["worst_stall_cpu_ms"] = worstCpu;
    state.counters["first_visit_worst_stall_ms"] = firstWall;
    state.counters["first_visit_worst_stall_cpu_ms"] = firstCpu;
    state.counters["load_ms"] = loadMs;
    platform::SharedInstances::resetAll();
    qvncore::Core::deinit();
}
BENCHMARK(BM_MainThreadWhileGalleryLoads)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

// Widgets and images need an application object.
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
