// The Workspaces screen with 1,000 saved workspaces, each with a screenshot: building it up to
// its first paint, one search keystroke until the grid is painted filtered, and scrolling the
// grid from top to bottom with the longest main-thread frame reported. The dispatch layer runs
// on Qt's event loop here (no manual clock), so thumbnails decode on the global queue as in the
// program and only the main thread's share is timed.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

// One turn of the event loop as the program's own loop takes it: the queued events, then the
// deletions they asked for. Outside an event loop Qt never carries out deleteLater(), so without
// the second step every card the grid lets go would stay behind as a hidden child and slow each
// later frame.
void runEventLoopTurn() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the global queue's work and takes its results in, outside the timed part.
void settle() {
    platform::dispatch::GlobalQueue::waitUntilIdle(3600);
    runEventLoopTurn();
}

class Session {
public:
    Session() {
        setenv("XDG_DATA_HOME", home_.path().toUtf8().constData(), 1);
        platform::SharedInstances::resetAll();
        qvncore::Core::init("bench", (home_.path() + "/support").toStdString(), "", 0);
    }
    ~Session() {
        settle();
        platform::SharedInstances::resetAll();
        qvncore::Core::deinit();
    }

private:
    QTemporaryDir home_;
};

// A desktop-sized picture, encoded once and shared by every record (as copies of one stored
// screenshot would be).
qvncore::Screenshot sampleScreenshot() {
    QImage image(960, 540, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(38, 40, 46));
    for (int i = 0; i < 6; ++i) {
        painter.fillRect(QRect(40 + i * 140, 60 + i * 50, 300, 220),
                         QColor::fromHsv((i * 57) % 360, 90, 200));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return qvncore::Screenshot::fromEncoded(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// `tagLength` > 0 gives every workspace one tag of that many characters instead of two words.
void fillModel(int count, int tagLength = 0) {
    const QStringList words = {"client", "design",  "review", "backend",  "notes",
                               "travel", "finance", "music",  "research", "home"};
    const qvncore::Screenshot screenshot = sampleScreenshot();
    std::vector<WorkspaceData> list;
    for (int i = 0; i < count; ++i) {
        WorkspaceData w;
        w.id = "id-" + std::to_string(i);
        w.name = words[i % 10] + " " + words[(i / 10) % 10] + " " + QString::number(i);
        w.tags = tagLength > 0 ? QStringList{QString(tagLength, QLatin1Char('W'))}
                               : QStringList{words[(i / 3) % 10], words[(i / 7) % 10] + "-team"};
        w.numTimesOpened = i % 17;
        w.lastOpened = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
        w.screenshot = screenshot;
        list.push_back(std::move(w));
    }
    WorkspacesTabViewModel::shared().setWorkspaces(std::move(list));
}

// The main thread's processor time so far: what a frame costs it, whatever the machine's load.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The typical frame, the slow ones and the slowest of the frames' wall times, as counters: what
// a person feels while scrolling.
void reportFrames(benchmark::State& state, std::vector<double> frames) {
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double q) {
        return frames.empty() ? 0.0 : frames[static_cast<size_t>(q * (frames.size() - 1))];
    };
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_frame_ms"] = at(0.5);
    state.counters["p95_frame_ms"] = at(0.95);
    state.counters["p99_frame_ms"] = at(0.99);
    state.counters["longest_frame_ms"] = frames.empty() ? 0.0 : frames.back();
    state.counters["frames_over_16ms"] =
        static_cast<double>(frames.end() - std::upper_bound(frames.begin(), frames.end(), 16.0));
}

// The median, 95th percentile and longest of the frames' processor times, as counters.
void reportFrameCpu(benchmark::State& state, std::vector<double> cpu) {
    std::sort(cpu.begin(), cpu.end());
    const auto at = [&](double q) {
        return cpu.empty() ? 0.0 : cpu[static_cast<size_t>(q * (cpu.size() - 1))];
    };
    state.counters["median_frame_cpu_ms"] = at(0.5);
    state.counters["p95_frame_cpu_ms"] = at(0.95);
    state.counters["longest_frame_cpu_ms"] = cpu.empty() ? 0.0 : cpu.back();
    state.counters["frames_over_16ms_cpu"] =
        static_cast<double>(cpu.end() - std::upper_bound(cpu.begin(), cpu.end(), 16.0));
}

// The cards that exist, shown or not: what the grid holds on to.
double countCards(const QWidget& screen) {
    return static_cast<double>(screen.findChildren<WorkspaceCardView*>().size());
}

void paint(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
}

void BM_ScreenFirstPaint1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    for (auto _ : state) {
        WorkspacesTabView screen{qvncore::Screenshot()};
        screen.resize(1000, 800);
        screen.show();
        paint(screen);
        state.PauseTiming();
        screen.hide();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenFirstPaint1000Workspaces)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void BM_SearchKeystrokeToFilteredGrid1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    auto& model = WorkspacesTabViewModel::shared();
    WorkspacesTabView screen{qvncore::Screenshot()};
    screen.resize(1000, 800);
    screen.show();
    paint(screen);
    const QStringList keystrokes = {"r", "re", "rev", "revi", "revie", "review", ""};
    int k = 0;
    for (auto _ : state) {
        const QString query = keystrokes[k++ % keystrokes.size()];
        model.setSearchText(query);
        // What the search debounce does when it fires.
        model.setDebouncedSearchQuery(query);
        runEventLoopTurn();
        paint(screen);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchKeystrokeToFilteredGrid1000Workspaces)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The paint alone of the built screen, to tell what the two above spend in painting.
void BM_RepaintBuiltScreen1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    WorkspacesTabView screen{qvncore::Screenshot()};
    screen.resize(1000, 800);
    screen.show();
    paint(screen);
    settle();
    for (auto _ : state) {
        paint(screen);
    }
}
BENCHMARK(BM_RepaintBuiltScreen1000Workspaces)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The process's resident memory now, in megabytes.
double residentMb() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The screen over six workspaces, each with a tag of 10,000 characters (pasted by mistake, or
// written into the store by another program), the current one too: the memory the built and
// painted screen holds once its pictures are made, and how wide it lays out its content.
void BM_ScreenWithLongTags(benchmark::State& state) {
    Session session;
    fillModel(6, 10'000);
    WorkspacesTabViewModel::shared().setTags({QString(10'000, QLatin1Char('W'))});
    for (auto _ : state) {
        const double before = residentMb();
        WorkspacesTabView screen{qvncore::Screenshot()};
        screen.resize(1000, 800);
        screen.show();
        paint(screen);
        settle();
        paint(screen);
        state.counters["resident_growth_mb"] = residentMb() - before;
        state.counters["content_width_px"] = screen.widget()->width();
        screen.hide();
        settle();
    }
}
BENCHMARK(BM_ScreenWithLongTags)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScrollGrid1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    std::vector<double> frames;
    std::vector<double> cpu;
    double cardsAtEnd = 0;
    for (auto _ : state) {
        WorkspacesTabView screen{qvncore::Screenshot()};
        screen.resize(1000, 800);
        screen.show();
        paint(screen);
        runEventLoopTurn();
        QScrollBar* bar = screen.verticalScrollBar();
        QElapsedTimer frame;
        for (int value = 0; value <= bar->maximum(); value += 120) {
            frame.start();
            const double cpuBefore = threadCpuMs();
            bar->setValue(value);
            runEventLoopTurn();
            paint(*screen.viewport());
            frames.push_back(frame.nsecsElapsed() / 1e6);
            cpu.push_back(threadCpuMs() - cpuBefore);
        }
        cardsAtEnd += countCards(screen);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    reportFrames(state, std::move(frames));
    reportFrameCpu(state, std::move(cpu));
    state.counters["cards_alive_at_bottom"] = cardsAtEnd / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollGrid1000Workspaces)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the window itself repaints: the paint events a widget receives, as a share of its area.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget* watched)
        : watched_(watched) {
        watched->installEventFilter(this);
    }
    void reset() { pixels_ = 0; }
    // The pixels painted since reset() over the pixels of `visible`.
    double fractionOf(const QSize& visible) const {
        return visible.isEmpty() ? 0.0
                                 : pixels_ / (static_cast<double>(visible.width()) *
                                              static_cast<double>(visible.height()));
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_ && event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                pixels_ += static_cast<double>(r.width()) * static_cast<double>(r.height());
            }
        }
        return false;
    }

private:
    QWidget* watched_;
    double pixels_ = 0;
};

// Scrolling as the window does it: each step is the scroll bar's move and the event loop's turn
// in which the window repaints what the move exposed into its backing store. Reports the frames
// like the one above and the share of the viewport repainted per frame (1 means the whole
// viewport is painted again on every step; a scroll that moves painted content paints only the
// strip it exposes).
void BM_ScrollGridOnScreen1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    std::vector<double> frames;
    std::vector<double> cpu;
    double painted = 0;
    double cardsAtEnd = 0;
    for (auto _ : state) {
        WorkspacesTabView screen{qvncore::Screenshot()};
        screen.resize(1000, 800);
        screen.show();
        paint(screen);
        runEventLoopTurn();
        PaintedArea area(screen.widget());
        QScrollBar* bar = screen.verticalScrollBar();
        QElapsedTimer frame;
        for (int value = 0; value <= bar->maximum(); value += 120) {
            frame.start();
            const double cpuBefore = threadCpuMs();
            bar->setValue(value);
            runEventLoopTurn();
            frames.push_back(frame.nsecsElapsed() / 1e6);
            cpu.push_back(threadCpuMs() - cpuBefore);
        }
        painted += area.fractionOf(screen.viewport()->size());
        cardsAtEnd += countCards(screen);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    const double count = static_cast<double>(frames.size());
    reportFrames(state, std::move(frames));
    reportFrameCpu(state, std::move(cpu));
    state.counters["viewport_painted_per_frame"] = count > 0 ? painted / count : 0.0;
    state.counters["cards_alive_at_bottom"] = cardsAtEnd / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollGridOnScreen1000Workspaces)->Unit(benchmark::kMillisecond)->Iterations(3);

// A search keystroke as the window shows it: the filter's refresh and the window's own repaint
// in the event loop's turn, without painting the whole screen again into an image.
void BM_SearchKeystrokeOnScreen1000Workspaces(benchmark::State& state) {
    Session session;
    fillModel(1000);
    auto& model = WorkspacesTabViewModel::shared();
    WorkspacesTabView screen{qvncore::Screenshot()};
    screen.resize(1000, 800);
    screen.show();
    paint(screen);
    runEventLoopTurn();
    PaintedArea area(screen.widget());
    const QStringList keystrokes = {"r", "re", "rev", "revi", "revie", "review", ""};
    int k = 0;
    for (auto _ : state) {
        const QString query = keystrokes[k++ % keystrokes.size()];
        model.setSearchText(query);
        model.setDebouncedSearchQuery(query);
        runEventLoopTurn();
        runEventLoopTurn();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["viewport_painted_per_keystroke"] =
        area.fractionOf(screen.viewport()->size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SearchKeystrokeOnScreen1000Workspaces)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
