// The message centre on a real X server with a window manager and a compositor, on the program's
// own X11 backends: the Explorer on its notifications tab, a message page half-way in over the
// list and at rest, half-way back, and a dismissed row half-way out, each pictured from the
// screen as a person sees it. Half-way frames of the page must show on the screen exactly what the
// screen paints: no ghost of a layer where it stood a frame before.

#include "support/MessageFeedWriter.h"
#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include "Components/LayerSlideTransition.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationRow.h"
#include "Windows/Notifications/NotificationsTabView.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>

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

} // namespace
