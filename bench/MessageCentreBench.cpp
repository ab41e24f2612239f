// The message centre with a large feed: reloading and sorting 5,000 messages in the model, and
// the list screen's first paint with them. The core reads the feed once, from a real folder and
// database in a temporary home; the dispatch layer runs on the manual clock. Then one message:
// reading a body that names thousands of images, resizing the page of a long body, and opening
// a long body with pictures from the list.

#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/HTMLContent.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationsTabView.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/MessageManager.h"
#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::dispatch::ManualClock;

constexpr int kMessages = 5000;

void writeLargeFeed(const QString& folder) {
    for (int i = 0; i < kMessages; ++i) {
        char date[32];
        // Dates out of order, some equal, a few unparsable.
        std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:00:00Z", 1 + (i * 7) % 12,
                      1 + (i * 13) % 28, (i * 5) % 24);
        QFile file(folder + QStringLiteral("/%1.json").arg(i, 5, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("{\"id\": \"message-%1\", \"type\": %2, \"createdAt\": \"%3\", "
                                  "\"body\": \"<p>Message <b>%1</b> with a short text "
                                  "&amp; a link <a href='https://example.org'>here</a>"
                                  "</p>\"}")
                       .arg(i)
                       .arg(i % 4)
                       .arg(i % 97 == 0 ? QStringLiteral("not a date") : QString::fromLatin1(date))
                       .toUtf8());
    }
}

// One message as long as a hostile sender makes it: a picture on the disk (refused), thirty small
// inline pictures between parts, and two hundred paragraphs that wrap.
void writeLongMessageWithPictures(const QString& folder) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage blue(24, 24, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    blue.save(&buffer, "PNG");
    QString body = QStringLiteral("<p>Hi <img src=/etc/secret.png> <a href=\"file:///etc/passwd\">"
                                  "file</a> <a href=\"https://example.org\">web</a></p>");
    for (int i = 0; i < 30; ++i) {
        body += QStringLiteral("<p>Part %1</p><img src=\"data:image/png;base64,%2\">")
                    .arg(i)
                    .arg(QString::fromLatin1(png.toBase64()));
    }
    for (int i = 0; i < 200; ++i) {
        body += QStringLiteral("<p>Paragraph %1 of a long message, long enough to wrap over more "
                               "than one line.</p>")
                    .arg(i);
    }
    QFile file(folder + QStringLiteral("/long.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"id", "long"},
                                         {"type", 1},
                                         {"createdAt", "2026-12-14T09:30:00Z"},
                                         {"body", body}})
                   .toJson());
}

class Session {
public:
    explicit Session(void (*writeFeed)(const QString& folder) = writeLargeFeed) {
        setenv("XDG_DATA_HOME", home_.path().toUtf8().constData(), 1);
        // No desktop notifications on the bus of whoever runs this.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        const QString support = home_.path() + "/support";
        QDir().mkpath(support + "/messages");
        writeFeed(support + "/messages");
        ManualClock::install();
        platform::SharedInstances::resetAll();
        qvncore::Core::init("bench", support.toStdString(), "", 0);
    }
    ~Session() {
        platform::SharedInstances::resetAll();
        qvncore::Core::deinit();
    }

private:
    QTemporaryDir home_;
};

void BM_LoadAndSort5000Messages(benchmark::State& state) {
    Session session;
    auto& model = NotificationsViewModel::shared();
    if (model.messages().size() != kMessages) {
        state.SkipWithError("the feed was not read");
        return;
    }
    for (auto _ : state) {
        model.loadMessages();
        benchmark::DoNotOptimize(model.messages().data());
    }
}
BENCHMARK(BM_LoadAndSort5000Messages)->Unit(benchmark::kMillisecond);

void BM_ListFirstPaint5000Messages(benchmark::State& state) {
    Session session;
    NotificationsViewModel::shared();
    for (auto _ : state) {
        NotificationsTabView view;
        view.resize(760, 640);
        view.show();
        QCoreApplication::sendPostedEvents();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
}
BENCHMARK(BM_ListFirstPaint5000Messages)->Unit(benchmark::kMillisecond);

// A body naming `state.range(0)` images between paragraphs: the parse reads it once, whatever
// the number, and shows the first images only.
void BM_ParseBodyWithManyImages(benchmark::State& state) {
    QString html;
    for (int i = 0; i < state.range(0); ++i) {
        html +=
            QStringLiteral("<p>Paragraph %1</p><img src=\"https://example.org/%1.png\">").arg(i);
    }
    for (auto _ : state) {
        const HTMLContent content = HTMLContent::parse(html);
        benchmark::DoNotOptimize(content.elements.data());
    }
}
BENCHMARK(BM_ParseBodyWithManyImages)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

// The detail page of a long body resized: each width lays the text out once.
void BM_ResizeLongBody(benchmark::State& state) {
    QString html;
    for (int i = 0; i < 2000; ++i) {
        html += QStringLiteral("<p>Paragraph %1 of a long message, long enough to wrap over more "
                               "than one line at the widths of the detail page.</p>")
                    .arg(i);
    }
    ManualClock::install();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->addWidget(new HTMLTextView(html, &page));
    page.resize(500, 400);
    page.show();
    ManualClock::runUntilIdle();
    QApplication::processEvents();
    int width = 500;
    for (auto _ : state) {
        width = width == 500 ? 560 : 500;
        page.resize(width, 400);
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.grab().cacheKey());
    }
    ManualClock::uninstall();
}
BENCHMARK(BM_ResizeLongBody)->Unit(benchmark::kMillisecond);

// From the click on a row of a long message with pictures to its page shown, the slide in done:
// the page is built, its body read and laid out, and the frames of the slide drawn. Besides the
// whole, it counts the frames and reports the longest turn of the main thread among them (the
// click's own included), which is how long the screen stands still at worst. The loop goes back
// to the list between runs, untimed.
void BM_OpenLongMessageWithPictures(benchmark::State& state) {
    Session session(writeLongMessageWithPictures);
    auto& model = NotificationsViewModel::shared();
    if (model.messages().size() != 1) {
        state.SkipWithError("the feed was not read");
        return;
    }
    const qvncore::Message message = model.messages().front();
    NotificationsTabView view;
    view.resize(760, 640);
    view.show();
    QCoreApplication::sendPostedEvents();
    using Clock = std::chrono::steady_clock;
    double longestTurn = 0;
    double frames = 0;
    const auto timed = [&longestTurn](const auto& turn) {
        const auto start = Clock::now();
        turn();
        longestTurn = std::max(
            longestTurn, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    const auto settle = [&](const auto& done) {
        // Frames of the slide until it is done; the clock moves a frame at a time.
        for (int frame = 0; frame < 200 && !done(); ++frame) {
            timed([&view] {
                ManualClock::advance(1.0 / 60);
                QApplication::sendPostedEvents();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // What the window shows of this frame.
                benchmark::DoNotOptimize(view.grab().cacheKey());
            });
            ++frames;
        }
        return done();
    };
    for (auto _ : state) {
        timed([&] { view.openMessage(message); });
        const bool shown = settle([&view] {
            const NotificationDetailView* page = view.detailView();
            const HTMLTextView* body = page != nullptr ? page->bodyView() : nullptr;
            return body != nullptr && body->content() && !view.isTransitioning();
        });
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the page was not shown");
            break;
        }
        const double openLongest = longestTurn;
        const double openFrames = frames;
        view.closeDetail();
        if (!settle([&view] { return view.detailView() == nullptr && !view.isTransitioning(); })) {
            state.SkipWithError("the list did not come back");
            break;
        }
        longestTurn = openLongest;
        frames = openFrames;
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    // The worst over all runs, in milliseconds.
    state.counters["longest_turn_ms"] = longestTurn;
}
BENCHMARK(BM_OpenLongMessageWithPictures)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets need an application object.
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
