// The message centre on a real X server with a window manager and a compositor, on the program's
// own X11 backends: the Explorer on its notifications tab, a message page half-way in over the
// list and at rest, half-way back, and a dismissed row half-way out, each pictured from the
// screen as a person sees it. Half-way frames of the page must show on the screen exactly what the
// screen paints: no ghost of a layer where it stood a frame before. And a hostile message opened
// with a real click: nothing of a picture on the disk shows, only its first images load, and Back
// while one of them still loads closes the page.

#include "support/MessageFeedWriter.h"
#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include "Components/LayerSlideTransition.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/MessageImageView.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationRow.h"
#include "Windows/Notifications/NotificationsTabView.h"

#include <QApplication>
#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::FeedMessage;

class NotificationsX11Test : public ExplorerX11Fixture {
protected:
    // The Explorer's part of the screen as it is now, saved as <name>.png beside the screen.
    QImage picture(const std::string& name) {
        // Whatever the last step changed is painted and on the server before the picture.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        probe.sync();
        const QImage screen = saveScreenshot(name);
        EXPECT_FALSE(screen.isNull()) << name;
        const QWidget* window = explorer().window();
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        return screen.copy(frame);
    }
};

// How much of a picture is near black: a fading layer drawn over an uncleared picture shows as
// dark patches.
double darkShare(const QImage& image) {
    qint64 dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(image.pixel(x, y)) < 40) {
                ++dark;
            }
        }
    }
    return static_cast<double>(dark) / ((image.width() / 2) * (image.height() / 2));
}

TEST_F(NotificationsX11Test, APageComesInOverTheListAndARowLeavesAsAPersonSeesIt) {
    for (int i = 0; i < 5; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-12-%02dT09:30:00Z", 14 - i);
        quorvane::testing::writeFeedMessage(
            {"m" + std::to_string(i), i % 3, date,
             "<h2>Release " + std::to_string(i) +
                 "</h2><p>Workspaces open faster, and panels keep their windows across "
                 "restarts.</p><ul><li>Faster start</li><li>Fewer flickers</li></ul>"},
            "f" + std::to_string(i) + ".json");
    }
    quorvane::testing::rescanFeed();
    NotificationsViewModel::shared().loadMessages();

    explorer().toggleVisibility(SidebarItem::notifications());
    ASSERT_TRUE(waitUntilShown());
    QPointer<NotificationsTabView> screen = detailScreen<NotificationsTabView>();
    ASSERT_TRUE(screen) << "the notifications tab shows the message list";
    ASSERT_EQ(screen->rows().size(), 5u);
    const QImage list = picture("x11-notifications-list");

    // A click on the second row opens its page 0.1 s later, over the standard 0.2 s.
    screen->rows()[1]->handleRowTap();
    advance(0.1);
    ASSERT_NE(screen->detailView(), nullptr);
    advance(0.1);
    ASSERT_TRUE(screen->isTransitioning());
    // Half-way both layers stand right of their places, fading: on the screen the strip left of
    // them is the plain background, and every pixel is what the screen paints.
    EXPECT_LT(screenMatchesPainting(*screen, "x11-notifications-page-half"), kMatching);
    {
        const QImage shot = saveScreenshot("x11-notifications-page-half");
        const QWidget* stage = screen->slideStage();
        const QPoint origin = stage->mapToGlobal(QPoint(0, 0));
        // Up to where the nearer layer is drawn: the ghosts stood just left of it.
        const int clear = std::min(LayerSlideTransition::of(*screen->listLayer())->offset(),
                                   LayerSlideTransition::of(*screen->detailView())->offset());
        ASSERT_GT(clear, stage->width() / 4);
        const QColor background = screen->palette().color(QPalette::Window);
        int stray = 0;
        for (int y = 0; y < stage->height(); y += 2) {
            for (int x = 0; x < clear; x += 2) {
                const QColor seen = shot.pixelColor(origin + QPoint(x, y));
                stray += std::abs(seen.red() - background.red()) > 8 ||
                                 std::abs(seen.green() - background.green()) > 8 ||
                                 std::abs(seen.blue() - background.blue()) > 8
                             ? 1
                             : 0;
            }
        }
        EXPECT_EQ(stray, 0) << "left of the layers something of them shows half-way";
    }
    const QImage coming = picture("x11-notifications-page-half");
    advance(0.2);
    runUntilIdle();
    const QImage page = picture("x11-notifications-page");
    EXPECT_NE(coming, page);
    EXPECT_NE(page, list);

    screen->detailView()->backButton()->click();
    advance(0.1);
    EXPECT_LT(screenMatchesPainting(*screen, "x11-notifications-page-going"), kMatching);
    const QImage going = picture("x11-notifications-page-going");
    advance(0.2);
    const QImage back = picture("x11-notifications-list-back");
    EXPECT_NE(going, back);

    // A dismissed row half-way out, over the quick 0.15 s.
    screen->rows()[0]->dismissButton()->click();
    advance(0.075);
    const QImage leaving = picture("x11-notifications-row-leaving");
    advance(0.2);
    const QImage left = picture("x11-notifications-row-left");
    EXPECT_NE(leaving, left);

    // The window's light background shows through every frame: no layer is drawn as a dark
    // patch while it fades.
    for (const auto& [name, image] :
         {std::pair{"page coming", coming}, std::pair{"page going", going},
          std::pair{"row leaving", leaving}, std::pair{"page", page}}) {
        EXPECT_LT(darkShare(image), 0.01) << name;
    }
    explorer().hide();
}

// Pixels of the colour of the picture on the disk that a hostile body names.
int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(NotificationsX11Test, AHostileMessageShowsItsTextAndFirstImagesAndGoesBackWhileOneLoads) {
    // A red picture on the disk, named by its path; a small blue one, inline, thirty times; a
    // picture from a server that never answers; and a long text.
    const QString secret = homePath() + "/secret.png";
    QImage red(60, 60, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(secret));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage blue(24, 24, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    blue.save(&buffer, "PNG");
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::string body = "<p>Hi <img src=" + secret.toStdString() +
                       "> <a href=\"file:///etc/passwd\">file</a> "
                       "<a href=\"https://example.org\">web</a></p><img src=\"http://127.0.0.1:" +
                       std::to_string(silent.serverPort()) + "/slow.png\">";
    for (int i = 0; i < 30; ++i) {
        body += "<p>Part " + std::to_string(i) + "</p><img src=\"data:image/png;base64," +
                png.toBase64().toStdString() + "\">";
    }
    for (int i = 0; i < 200; ++i) {
        body += "<p>Paragraph " + std::to_string(i) +
                " of a long message, long enough to wrap over more than one line.</p>";
    }
    quorvane::testing::writeFeedMessage({"hostile", 1, "2026-12-14T09:30:00Z", body});
    quorvane::testing::rescanFeed();
    NotificationsViewModel::shared().loadMessages();

    explorer().toggleVisibility(SidebarItem::notifications());
    ASSERT_TRUE(waitUntilShown());
    QPointer<NotificationsTabView> screen = detailScreen<NotificationsTabView>();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->rows().size(), 1u);
    picture("x11-notifications-hostile-list");
    ASSERT_TRUE(click(screen->rows()[0]));
    HTMLTextView* html = nullptr;
    // Laying out two hundred paragraphs and thirty pictures takes over a second on a quiet
    // machine, and several seconds under the sanitizers beside other work: this waits for what
    // the message shows, not for how soon.
    ASSERT_TRUE(waitFor(
        [&] {
            advance(0.05);
            html = screen->detailView() != nullptr
                       ? screen->detailView()->findChild<HTMLTextView*>()
                       : nullptr;
            return html != nullptr && html->content() && !screen->isTransitioning();
        },
        20s));
    int loaded = 0;
    int loading = 0;
    ASSERT_TRUE(waitFor([&] {
        loaded = 0;
        loading = 0;
        for (auto* image : html->findChildren<MessageImageView*>()) {
            loaded += image->loader().state() == MessageImageLoader::State::loaded ? 1 : 0;
            loading += image->loader().state() == MessageImageLoader::State::loading ? 1 : 0;
        }
        return loaded == 19;
    })) << loaded;
    EXPECT_EQ(loading, 1) << "the picture of the silent server still loads";
    // Where the body's first line shows, nothing of the picture on the disk does.
    const QImage page = picture("x11-notifications-hostile-page");
    const QWidget* firstLine = html->elementViews().front();
    const QRect shownAt(firstLine->mapTo(explorer().window(), QPoint(0, 0)), firstLine->size());
    EXPECT_EQ(redPixels(page.copy(shownAt)), 0);
    EXPECT_GT(shownAt.width() * shownAt.height(), 0);

    // Back, with a real click, while that picture loads: the page and its views go.
    const QPointer<HTMLTextView> shown = html;
    ASSERT_TRUE(click(screen->detailView()->backButton()));
    ASSERT_TRUE(waitFor([&] {
        advance(0.05);
        // No event loop runs the deletions here.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen->detailView() == nullptr && !screen->isTransitioning() && shown.isNull();
    })) << (screen->detailView() != nullptr)
        << screen->isTransitioning() << shown.isNull();
    picture("x11-notifications-hostile-back");
    explorer().hide();
}

} // namespace
