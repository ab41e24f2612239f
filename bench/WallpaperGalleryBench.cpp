// The wallpaper gallery's file work and its main thread: scanning a synced tree of 2,000
// wallpapers with their thumbnails, making the thumbnail of a 6000 x 4000 JPEG, and the longest
// time the main thread is held while a gallery screen loads and shows 2,000 wallpapers (the
// dispatch layer on Qt's event loop and the real clock, the scans on the global queue).

#include "ExplorerTabs/WallpaperScanner.h"
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "Windows/WallpaperGallery/WallpaperSection.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/WallpaperThumbnail.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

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
    }
    state.counters["wallpapers"] = static_cast<double>(found);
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

// Loads a gallery screen over 2,000 synced wallpapers (small real thumbnails) and reports the
// longest gap between two turns of the main thread's event loop while it loads and draws.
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

    double worstMs = 0;
    double loadMs = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        auto gallery = std::make_unique<GalleryTabView>();
        gallery->resize(900, 700);
        gallery->show();
        QElapsedTimer turn;
        turn.start();
        double worst = 0;
        bool loaded = false;
        while (total.elapsed() < 20'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            worst = std::max(worst, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            turn.restart();
            if (!loaded && !gallery->isShowingLoadingView() && !gallery->sections().empty()) {
                loaded = true;
                loadMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
                // A few more turns for the first thumbnails to arrive and be drawn.
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 300) {
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    worst = std::max(worst, static_cast<double>(turn.nsecsElapsed()) / 1e6);
                    turn.restart();
                }
                break;
            }
        }
        if (!loaded) {
            state.SkipWithError("the gallery did not load");
            break;
        }
        worstMs = std::max(worstMs, worst);
        gallery.reset();
        QApplication::processEvents();
    }
    state.counters["worst_main_thread_stall_ms"] = worstMs;
    state.counters["load_ms"] = loadMs;
    qvncore::Core::deinit();
}
BENCHMARK(BM_MainThreadWhileGalleryLoads)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Widgets and images need an application object.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
