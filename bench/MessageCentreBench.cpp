// The message centre with a large feed: reloading and sorting 5,000 messages in the model, and
// the list screen's first paint with them. The core reads the feed once, from a real folder and
// database in a temporary home; the dispatch layer runs on the manual clock. Then one message:
// reading a body that names thousands of images, and resizing the page of a long body.

#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/HTMLContent.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/NotificationsTabView.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/MessageManager.h"
#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using platform::dispatch::ManualClock;

constexpr int kMessages = 5000;

class Session {
public:
    Session() {
        setenv("XDG_DATA_HOME", home_.path().toUtf8().constData(), 1);
        // No desktop notifications on the bus of whoever runs this.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        const QString support = home_.path() + "/support";
        QDir().mkpath(support + "/messages");
        for (int i = 0; i < kMessages; ++i) {
            char date[32];
            // Dates out of order, some equal, a few unparsable.
            std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:00:00Z", 1 + (i * 7) % 12,
                          1 + (i * 13) % 28, (i * 5) % 24);
            QFile file(support + QStringLiteral("/messages/%1.json").arg(i, 5, 10, QChar('0')));
            file.open(QIODevice::WriteOnly);
            file.write(
                QStringLiteral("{\"id\": \"message-%1\", \"type\": %2, \"createdAt\": \"%3\", "
                               "\"body\": \"<p>Message <b>%1</b> with a short text "
                               "&amp; a link <a href='https://example.org'>here</a>"
                               "</p>\"}")
                    .arg(i)
                    .arg(i % 4)
                    .arg(i % 97 == 0 ? QStringLiteral("not a date") : QString::fromLatin1(date))
                    .toUtf8());
        }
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

} // namespace

// Widgets need an application object.
int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
