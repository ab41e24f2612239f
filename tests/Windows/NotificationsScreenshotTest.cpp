// The message centre's screens as a person sees them: the list empty, with 5 and with 200
// messages, a row swiped open, and a message page in the light and the dark appearance, saved
// under build/screenshots/.

#include "Components/ComponentTest.h"
#include "support/MessageFeedWriter.h"

#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/FilterTab.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationRow.h"
#include "Windows/Notifications/NotificationsTabView.h"
#include "Windows/Notifications/SymbolTextButton.h"
#include "qvncore/Core.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace quorvane::testing {
namespace {

// feed() deals these out by i % 5, so "m4" gets the last one, whose heading, link and list give
// the message page the most to lay out.
const char* const kBodies[] = {
    "<p>Version <b>2.4</b> is available with faster workspace switching &amp; fixes.</p>",
    "<p>Scheduled maintenance of the sync service on Saturday night.</p>",
    "<p>You have 3 unread items in your shared workspaces.</p>",
    "<p>Tip: pin a message to keep it at the top of the list.</p>",
    "<h2>Welcome</h2><p>Thanks for trying <a href=\"https://example.org\">Quorvane</a>. "
    "Drag windows into panels and save the arrangement as a workspace.</p>"
    "<ul><li>Panels snap windows</li><li>Workspaces keep the layout</li></ul>",
};

class NotificationsScreenshotTest : public ComponentTest {
protected:
    // A frame of a transition, drawn as the screen shows it: grab() would draw the fading
    // layers' effects over an uncleared picture.
    static QImage saveFrame(QWidget& view, const QString& name) {
        QImage image(view.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and two frames are later compared with each other,
        // so it must be filled before drawing.
        image.fill(view.palette().color(QPalette::Window));
        view.render(&image);
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
        // A failed save is reported but does not stop the test, so the picture can still be
        // compared.
        EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
        return image;
    }

    // Writes n messages as feed files, "m0" the newest, has them read in, then pins one and marks
    // two as read so that the pictures show rows in different states.
    void feed(int n) {
        for (int i = 0; i < n; ++i) {
            char date[32];
            // Hours before the test clock's "now" (2023-11-14 22:13 UTC), newest first.
            const int hour = 21 - (i % 20);
            // Twenty messages to a day, an hour apart: 0 is the 14th at 21:05, 19 the 14th at
            // 02:05, 20 the 13th at 21:05 and 199 the 5th at 02:05. Past 200 messages the dates
            // would start again.
            std::snprintf(date, sizeof date, "2023-11-%02dT%02d:05:00Z", 14 - (i / 20) % 10, hour);
            writeFeedMessage({"m" + std::to_string(i), i % 4, date, kBodies[i % 5]},
                             "f" + std::to_string(1000 + i) + ".json");
        }
        // The order matters: the messages must be read from their files before they can be pinned
        // or marked by id, and the view model loads last so that it picks up those changes.
        rescanFeed();
        auto& manager = qvncore::Core::messages();
        // The callers pass 5 or 200, so the three ids used here exist.
        if (n > 2) {
            manager.pin("m1");
            manager.markRead("m2");
            manager.markRead("m3");
        }
        NotificationsViewModel::shared().loadMessages();
    }
};

TEST_F(NotificationsScreenshotTest, TheListEmptyWithFiveAndWithTwoHundredMessages) {
    useAppearance(Appearance::aqua);
    {
        // The scope destroys this view before the feed is written, so the second picture comes
        // from a view that was made with the messages already there.
        NotificationsTabView view;
        const QImage image = saveScreenshot(view, "notifications-empty", {760, 560});
        EXPECT_FALSE(image.isNull());
    }
    feed(5);
    {
        NotificationsTabView view;
        const QImage image = saveScreenshot(view, "notifications-5", {760, 560});
        EXPECT_EQ(view.rows().size(), 5u);
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(NotificationsScreenshotTest, TwoHundredMessagesAndASwipedRow) {
    useAppearance(Appearance::aqua);
    feed(200);
    NotificationsTabView view;
    saveScreenshot(view, "notifications-200", {760, 560});
    // Stops the test here if rows are missing, since the next lines index them.
    ASSERT_GE(view.rows().size(), 2u);
    // There is no dragEnded, so the rows stay open for the picture. Both distances are below the
    // row's limit of 80 and show in full: the first row to the left, the second to the right.
    view.rows()[0]->dragChanged(-70);
    view.rows()[1]->dragChanged(55);
    saveScreenshot(view, "notifications-row-swiped", {760, 560});
}

TEST_F(NotificationsScreenshotTest, AMessagePageInLightAndDark) {
    feed(5);
    for (const auto appearance : {Appearance::aqua, Appearance::darkAqua}) {
        useAppearance(appearance);
        // A new view for each appearance, made after the switch, so that nothing is carried over
        // from the light page to the dark one.
        NotificationsTabView view;
        view.resize(760, 560);
        view.show();
        for (const auto& message : NotificationsViewModel::shared().messages()) {
            // Found by id and not by position, because the picture needs the body with the heading
            // and the list.
            if (message.id == "m4") {
                view.openMessage(message);
            }
        }
        ASSERT_NE(view.detailView(), nullptr);
        // The body's parse runs on the main queue; the page has come in after 0.2 s.
        runUntilIdle();
        advance(0.3);
        saveScreenshot(view,
                       appearance == Appearance::aqua ? "notifications-detail-light"
                                                      : "notifications-detail-dark",
                       {760, 560});
    }
}

TEST_F(NotificationsScreenshotTest, APageHalfWayInOverTheListAndHalfWayBack) {
    useAppearance(Appearance::aqua);
    feed(5);
    NotificationsTabView view;
    view.resize(760, 560);
    view.show();
    view.openMessage(NotificationsViewModel::shared().messages()[4]);
    // Half of the 0.2 s slide; the 0.2 s that follow carry it well past its end.
    advance(0.1);
    const QImage coming = saveFrame(view, "notifications-detail-coming-in");
    advance(0.2);
    const QImage in = saveFrame(view, "notifications-detail-in");
    // Checked before the Back button is reached through it.
    ASSERT_NE(view.detailView(), nullptr);
    view.detailView()->backButton()->click();
    advance(0.1);
    const QImage going = saveFrame(view, "notifications-detail-going");
    advance(0.2);
    const QImage back = saveFrame(view, "notifications-list-back");
    // Half-way, the page's left part shows the list through it: not the page at rest.
    EXPECT_NE(coming, in);
    // The same holds on the way back: the page still covers part of the list half-way, and none of
    // it at rest.
    EXPECT_NE(going, back);
}

TEST_F(NotificationsScreenshotTest, RowsAndTheEmptyStateHalfWayAndSettled) {
    useAppearance(Appearance::aqua);
    feed(5);
    NotificationsTabView view;
    view.resize(760, 560);
    view.show();
    QApplication::processEvents();
    // Half-way through each quick (0.15 s) change, and after it.
    auto frames = [&](const char* name) {
        advance(0.075);
        // Lets pending layout and repaint events run, so that the frame shows the rows where the
        // animation has put them.
        QApplication::processEvents();
        const QImage half = saveFrame(view, QString("notifications-%1-half").arg(name));
        advance(0.1);
        QApplication::processEvents();
        const QImage settled = saveFrame(view, QString("notifications-%1-settled").arg(name));
        EXPECT_NE(half, settled) << name;
    };
    // The changes from here on build on each other in one view; each starts from the settled state
    // the one before has left.
    view.rows()[1]->dismissButton()->click();
    frames("row-dismissed");
    view.filterTab(NotificationFilter::pinned)->click();
    frames("pinned-chosen");
    view.filterTab(NotificationFilter::all)->click();
    frames("all-chosen");
    // Both changes are made before the clock moves, so a single pair of frames covers the two
    // together.
    NotificationsViewModel::shared().togglePin("m0");
    NotificationsViewModel::shared().markRead("m0");
    frames("markers");
    view.dismissAllButton()->click();
    frames("all-dismissed");
}

} // namespace
} // namespace quorvane::testing
