/*
 * Tests the notifications screen and its message page as a whole: filters, bulk actions, opening
 * by click or by posted notice, and the animations between states. Messages are written as feed
 * files, rescanned into the core and loaded into the shared view model, which the views then
 * follow. Because that model is shared, the feed normally comes before the view, and changes made
 * through a view are checked in the model. A change of state shows at once in the view's
 * accessors, while the widgets it replaces stay until their animation ends, so many tests look
 * half-way through and again at the end.
 */
#include "Components/ComponentTest.h"
#include "support/MessageFeedWriter.h"

#include "Components/LayerSlideTransition.h"
#include "Components/ScaleFadeTransition.h"
#include "QvnShared/QvnNotifications.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/ActionButton.h"
#include "Windows/Notifications/FilterTab.h"
#include "Windows/Notifications/HTMLTextView.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationRow.h"
#include "Windows/Notifications/NotificationsTabView.h"
#include "Windows/Notifications/SymbolTextButton.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/SystemSound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;
using qvncore::Core;

class NotificationsTabViewTest : public ComponentTest {
protected:
    // n messages, "m0" (or prefix + "0") the newest; pinned ones as given.
    void feed(int n, std::set<int> pinned = {}, const std::string& prefix = "m") {
        for (int i = 0; i < n; ++i) {
            char date[32];
            // Day 28 for message 0, 27 for message 1, and so on, so a higher number is older. From
            // message 28 on the days repeat; the tests here feed four at most.
            std::snprintf(date, sizeof date, "2026-11-%02dT10:00:00Z", 28 - (i % 28));
            writeFeedMessage({prefix + std::to_string(i), i % 3, date,
                              "<p>Message number " + std::to_string(i) + "</p>"},
                             prefix + std::to_string(1000 + i) + ".json");
        }
        // Pinning goes by id, so the files are read in first, and the view model loads last so
        // that it sees the pins.
        rescanFeed();
        for (int i : pinned) {
            Core::messages().pin(prefix + std::to_string(i));
        }
        NotificationsViewModel::shared().loadMessages();
    }

    // Posts the notice that asks for a message to be opened. The id is a QVariant so that a test
    // can also send something that is not a string.
    static void notice(const QVariant& id) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::openNotificationMessage, {}, {{"messageId", id}});
    }

    // Ids in the order of the rows. A row that is still fading out is no longer in rows(), so it
    // is not listed here.
    static std::vector<std::string> rowIds(const NotificationsTabView& view) {
        std::vector<std::string> ids;
        for (auto* row : view.rows()) {
            ids.push_back(row->message().id);
        }
        return ids;
    }
};

TEST_F(NotificationsTabViewTest, AFreshScreenWithoutMessagesIsAllCaughtUp) {
    NotificationsTabView view;
    EXPECT_EQ(view.selectedFilter(), NotificationFilter::all);
    EXPECT_FALSE(view.selectedMessage());
    EXPECT_TRUE(view.isShowingEmptyState());
    EXPECT_EQ(view.emptyStateTitleText(), "All Caught Up");
    EXPECT_EQ(view.filterTab(NotificationFilter::all)->count(), 0);
    EXPECT_EQ(view.filterTab(NotificationFilter::pinned)->count(), 0);
    // isHidden() and not isVisible(): the screen was never shown, so isVisible() would be false
    // for its children whatever their own state.
    EXPECT_TRUE(view.markAllReadButton()->isHidden());
    EXPECT_TRUE(view.dismissAllButton()->isHidden());
}

TEST_F(NotificationsTabViewTest, FiltersCountAndNarrowTheList) {
    // Four messages of which "m1" is pinned, so the two tabs must show different counts.
    feed(4, {1});
    NotificationsTabView view;
    EXPECT_EQ(rowIds(view).size(), 4u);
    EXPECT_EQ(view.filterTab(NotificationFilter::all)->count(), 4);
    EXPECT_EQ(view.filterTab(NotificationFilter::pinned)->count(), 1);

    view.filterTab(NotificationFilter::pinned)->click();
    EXPECT_EQ(rowIds(view), (std::vector<std::string>{"m1"}));
    // The row's button toggles, so pressing it on a pinned message unpins it; the message then no
    // longer fits the filter, and the list is left empty.
    view.rows().front()->pinButton()->click();
    EXPECT_TRUE(view.isShowingEmptyState()) << "unpinned under Pinned leaves the list";
    EXPECT_EQ(view.emptyStateTitleText(), "No Pinned Notifications");
    EXPECT_EQ(view.filterTab(NotificationFilter::pinned)->count(), 0);
    EXPECT_EQ(view.filterTab(NotificationFilter::all)->count(), 4);
    // Once it has faded out.
    advance(0.2);
    EXPECT_TRUE(view.dismissAllButton()->isHidden());
}

TEST_F(NotificationsTabViewTest, UnderPinnedMarkAllReadReadsAllAndDismissAllOnlyThePinned) {
    feed(4, {0, 2});
    NotificationsTabView view;
    view.setSelectedFilter(NotificationFilter::pinned);
    // Drops sounds recorded earlier, so the comparison below covers just the two clicks of this
    // test.
    AudioPlayer::clearPlayedSounds();

    view.markAllReadButton()->click();
    // "m1" and "m3" are not in the filtered list, yet they count as read too: this action ignores
    // the filter.
    EXPECT_EQ(NotificationsViewModel::shared().unreadCount(), 0);
    view.dismissAllButton()->click();
    // One click sound for both buttons together, although two messages were dismissed: the sound
    // does not repeat for each message.
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{
                  {AudioPlayer::Kind::explorer, qvncore::toInt(qvncore::SystemSound::click)}}));
    std::vector<std::string> left;
    for (const auto& m : NotificationsViewModel::shared().messages()) {
        left.push_back(m.id);
    }
    // Dismiss All keeps to the filter: of the four, "m0" and "m2" were pinned and are gone.
    EXPECT_EQ(left, (std::vector<std::string>{"m1", "m3"}));
    EXPECT_TRUE(view.isShowingEmptyState());
}

TEST_F(NotificationsTabViewTest, ARowClickReadsAndOpensItsPageAndBackReturns) {
    feed(3);
    NotificationsTabView view;
    view.show();
    view.rows()[1]->handleRowTap();
    // A row delays its tap by a tenth of a second, so the page is not open before this.
    advance(0.1);
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    EXPECT_TRUE(view.selectedMessage()->read);
    ASSERT_NE(view.detailView(), nullptr);
    view.detailView()->backButton()->click();
    // The selection and the page accessor are cleared as soon as Back is clicked, with no time
    // passing, even though the page still has to slide out.
    EXPECT_FALSE(view.selectedMessage());
    EXPECT_EQ(view.detailView(), nullptr);
}

TEST_F(NotificationsTabViewTest, ANoticeOpensAnyMessageKeepsTheFilterAndReplacesAnOpenPage) {
    feed(3, {0});
    NotificationsTabView view;
    view.show();
    view.setSelectedFilter(NotificationFilter::pinned);

    // "m2" is not pinned, so it has no row under this filter; the notice opens it all the same and
    // leaves the filter alone.
    notice(QStringLiteral("m2"));
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m2");
    EXPECT_TRUE(view.selectedMessage()->read);
    EXPECT_EQ(view.selectedFilter(), NotificationFilter::pinned);
    // The page loads its body on the main queue, so the content can be checked once that has run.
    runUntilIdle();
    ASSERT_NE(view.detailView()->bodyView(), nullptr);
    EXPECT_EQ(view.detailView()->htmlContent(), "<p>Message number 2</p>");

    // Sent while the page for "m2" is open, so this covers switching from one message to another
    // without going back.
    notice(QStringLiteral("m1"));
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    runUntilIdle();
    EXPECT_EQ(view.detailView()->htmlContent(), "<p>Message number 1</p>")
        << "a page given another id shows that message's own body";
    EXPECT_EQ(view.detailView()->bodyView()->htmlString(), "<p>Message number 1</p>");

    // A number is not a message id and "nobody" matches no message; either way the open page stays
    // as it is.
    notice(42);
    notice(QStringLiteral("nobody"));
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    view.detailView()->backButton()->click();
    EXPECT_EQ(view.selectedFilter(), NotificationFilter::pinned);
}

// How far a layer stands in its transition, as it is drawn: its x (0 in place, the width when
// beyond the trailing edge) and its opacity.
struct LayerState {
    int x;
    double opacity;
    bool visible;
};

// The widget itself rests in place while the transition holds an offset that is applied in
// drawing, so the two are added. A layer without a transition stands where its geometry says,
// fully opaque.
LayerState stateOf(const QWidget& layer) {
    const LayerSlideTransition* transition = LayerSlideTransition::of(layer);
    if (transition == nullptr) {
        return {layer.x(), 1.0, layer.isVisible()};
    }
    return {layer.x() + transition->offset(), transition->opacity(), layer.isVisible()};
}

void deleteLeftovers() {
    // Widgets released with deleteLater() wait for an event that Qt does not deliver in a plain
    // processEvents() call from here. Sending the posted deletions directly, for all receivers,
    // lets a test check that a widget is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NotificationsTabViewTest, APageSlidesInFromTheTrailingEdgeOverTheListAndBackOut) {
    feed(3);
    NotificationsTabView view;
    view.resize(600, 500);
    view.show();
    const int width = view.listLayer()->width();
    ASSERT_GT(width, 0);

    view.openMessage(NotificationsViewModel::shared().messages()[1]);
    auto* page = view.detailView();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(view.isTransitioning());
    // Half of the 0.2 s slide.
    advance(0.1);
    const LayerState pageHalf = stateOf(*page);
    const LayerState listHalf = stateOf(*view.listLayer());
    EXPECT_GT(pageHalf.x, 0);
    EXPECT_LT(pageHalf.x, width);
    EXPECT_GT(pageHalf.opacity, 0.0);
    EXPECT_LT(pageHalf.opacity, 1.0);
    EXPECT_GT(listHalf.x, 0) << "the list leaves towards the trailing edge too";
    EXPECT_LT(listHalf.opacity, 1.0);
    EXPECT_TRUE(listHalf.visible);
    // One stage draws both, the page over the list; the layers themselves rest in place and
    // carry no effect of their own.
    const std::vector<QWidget*> drawn{view.listLayer(), page};
    EXPECT_EQ(view.slideStage()->drawnLayers(), drawn);
    EXPECT_TRUE(view.slideStage()->isVisible());
    for (const QWidget* layer : drawn) {
        EXPECT_EQ(layer->pos(), QPoint(0, 0));
        EXPECT_EQ(layer->graphicsEffect(), nullptr);
    }
    // Left of both layers only the screen's background shows: nothing of either layer stays
    // behind where it stood.
    QImage frame(view.size(), QImage::Format_ARGB32);
    view.render(&frame);
    const QColor background = view.palette().color(QPalette::Window);
    // The stage does not have to start at the screen's own corner, so its origin is mapped into
    // the picture's coordinates before pixels are read.
    const QPoint origin = view.slideStage()->mapTo(&view, QPoint(0, 0));
    // Both layers have moved to the right, so the strip up to the nearer one must be empty. With
    // the list at 120 and the page at 300, that would be the first 120 columns.
    const int clear = std::min(pageHalf.x, listHalf.x);
    int stray = 0;
    // Every third pixel in each direction is enough to find a leftover and keeps the loop short.
    for (int y = origin.y(); y < view.height(); y += 3) {
        for (int x = origin.x(); x < origin.x() + clear; x += 3) {
            stray += frame.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels other than the background left of both layers";

    // 0.25 s in all, past the end of the slide.
    advance(0.15);
    EXPECT_FALSE(view.isTransitioning());
    EXPECT_TRUE(view.slideStage()->isHidden()) << "at rest the page shows itself";
    const LayerState pageEnd = stateOf(*page);
    EXPECT_EQ(pageEnd.x, 0);
    EXPECT_EQ(pageEnd.opacity, 1.0);
    EXPECT_TRUE(pageEnd.visible);
    EXPECT_FALSE(view.listLayer()->isVisible()) << "the list rests hidden under the page";

    // The view forgets the page on Back, so the test keeps its own pointer. QPointer turns null
    // when the page is deleted, which is what the end of the test checks.
    QPointer<NotificationDetailView> leaving = page;
    page->backButton()->click();
    EXPECT_EQ(view.detailView(), nullptr);
    advance(0.1);
    ASSERT_TRUE(leaving);
    EXPECT_GT(stateOf(*leaving).x, 0);
    EXPECT_TRUE(view.listLayer()->isVisible());
    advance(0.15);
    // The slide is over, but the page's deletion is still a posted event until this sends it.
    deleteLeftovers();
    EXPECT_FALSE(leaving) << "a page that has left is deleted";
    const LayerState listEnd = stateOf(*view.listLayer());
    EXPECT_EQ(listEnd.x, 0);
    EXPECT_EQ(listEnd.opacity, 1.0);
    EXPECT_TRUE(listEnd.visible);
}

TEST_F(NotificationsTabViewTest, ALayoutPassDuringATransitionKeepsTheLayersWhereTheyStand) {
    // On the X server the page's body loading or a resize lays the screen out mid-way; the
    // layers stay on their way instead of jumping to their resting places for a frame.
    feed(3);
    NotificationsTabView view;
    view.resize(600, 500);
    view.show();
    // Finishes the first layout before the slide starts, so that the passes below are the ones
    // under test.
    QApplication::processEvents();
    view.openMessage(NotificationsViewModel::shared().messages()[1]);
    advance(0.1);
    auto* page = view.detailView();
    ASSERT_NE(page, nullptr);
    const int pageX = stateOf(*page).x;
    const int listX = stateOf(*view.listLayer()).x;
    ASSERT_GT(pageX, 0);
    ASSERT_GT(listX, 0);
    QApplication::processEvents();
    // The width stays the same and the clock does not move, so the positions must be exactly
    // equal; the height alone changes, which shows that the resize did reach the layers.
    view.resize(600, 520);
    QApplication::processEvents();
    EXPECT_EQ(stateOf(*page).x, pageX);
    EXPECT_EQ(stateOf(*view.listLayer()).x, listX);
    EXPECT_EQ(page->height(), view.listLayer()->height()) << "both layers follow the resize";
    EXPECT_EQ(view.slideStage()->size(), page->size()) << "and the stage that draws them";
    advance(0.2);
    EXPECT_EQ(stateOf(*page).x, 0);
}

TEST_F(NotificationsTabViewTest, ClicksDuringATransitionEndInTheStateOfTheLastOne) {
    feed(3);
    NotificationsTabView view;
    view.resize(600, 500);
    view.show();
    // A copy, so that the indexes below keep naming the same messages while opening them changes
    // the model.
    const auto messages = NotificationsViewModel::shared().messages();
    // Counts every page still under the view, including one on its way out, after sending
    // deletions that are due. detailView() alone would not reveal a page left behind.
    auto pages = [&view] {
        deleteLeftovers();
        return view.findChildren<NotificationDetailView*>().size();
    };

    // Open, Back half-way, open again half-way back: one page, in place, showing the last.
    view.openMessage(messages[0]);
    // Less than half of the slide, so closing has to turn round a page that is still moving.
    advance(0.08);
    view.closeDetail();
    advance(0.05);
    view.openMessage(messages[2]);
    advance(0.5);
    EXPECT_FALSE(view.isTransitioning());
    deleteLeftovers();
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->messageId(), "m2");
    EXPECT_EQ(pages(), 1u) << "the page that was leaving is gone";
    const LayerState page = stateOf(*view.detailView());
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.opacity, 1.0);
    EXPECT_FALSE(view.listLayer()->isVisible());

    // Back while the page is still coming in: the list ends in place, no page left.
    view.closeDetail();
    // Opened with no time passed since the close, so the old page has not started to move away
    // when the new one comes.
    view.openMessage(messages[1]);
    advance(0.03);
    view.closeDetail();
    // Longer than two full slides, so nothing can still be moving when the end state is checked.
    advance(0.5);
    EXPECT_FALSE(view.isTransitioning());
    EXPECT_EQ(pages(), 0u);
    EXPECT_FALSE(view.selectedMessage());
    const LayerState list = stateOf(*view.listLayer());
    EXPECT_EQ(list.x, 0);
    EXPECT_EQ(list.opacity, 1.0);
    EXPECT_TRUE(list.visible);
}

// Where a view stands in its scale-and-fade: present 0..1, its scale and opacity.
struct FadeState {
    double presence;
    double scale;
    double opacity;
};

// A view without a transition has nothing to animate and counts as fully present.
FadeState fadeOf(const QWidget& view) {
    const ScaleFadeTransition* transition = ScaleFadeTransition::of(view);
    if (transition == nullptr) {
        return {1.0, 1.0, 1.0};
    }
    return {transition->presence(), transition->scale(), transition->opacity()};
}

TEST_F(NotificationsTabViewTest, RowsMarkersTheEmptyStateAndTheBulkActionsComeAndGo) {
    // What a change brings and takes away; each view is checked half-way through the quick
    // animation (0.15 s) and at its end.
    struct Watched {
        // A view that leaves may be deleted before the last check, and a QPointer then reads as
        // null instead of dangling.
        QPointer<QWidget> view;
        // The scale at which the view is fully hidden. Rows shrink to 0.95 and markers almost to
        // nothing, while 1.0 marks views that fade without changing size.
        double hiddenScale;
    };
    struct Case {
        const char* what;
        std::set<int> pinned;
        NotificationFilter startFilter;
        // Given the case's first message id.
        std::function<void(NotificationsTabView&, const std::string&)> act;
        // Taken right after the change.
        std::function<std::vector<Watched>(NotificationsTabView&)> coming;
        // These are collected before the clock moves, because leavingRows() is empty again once
        // the fade has ended.
        std::function<std::vector<Watched>(NotificationsTabView&)> going;
    };
    auto bulk = [](NotificationsTabView& view) {
        return std::vector<Watched>{{view.markAllReadButton(), 1.0},
                                    {view.dismissAllButton(), 1.0}};
    };
    // Takes whatever rows are leaving at the moment of the call, so one helper serves a single
    // dismissal and a change of filter alike.
    auto leaving = [](NotificationsTabView& view) {
        std::vector<Watched> out;
        for (auto* row : view.leavingRows()) {
            out.push_back({row, 0.95});
        }
        return out;
    };
    auto none = [](NotificationsTabView&) {
        return std::vector<Watched>{};
    };
    auto& model = NotificationsViewModel::shared();
    const Case cases[] = {
        {"a row dismissed",
         {},
         NotificationFilter::all,
         [](NotificationsTabView& view, const std::string&) {
             view.rows()[1]->dismissButton()->click();
         },
         none,
         leaving},
        {"Dismiss All",
         {},
         NotificationFilter::all,
         [](NotificationsTabView& view, const std::string&) { view.dismissAllButton()->click(); },
         [](NotificationsTabView& view) {
             return std::vector<Watched>{{view.emptyStateView(), 1.0}};
         },
         [&](NotificationsTabView& view) {
             // The bulk buttons go along with the rows, since an empty list leaves them nothing to
             // act on.
             auto out = leaving(view);
             const auto buttons = bulk(view);
             out.insert(out.end(), buttons.begin(), buttons.end());
             return out;
         }},
        {"a new message",
         {},
         NotificationFilter::all,
         [&](NotificationsTabView&, const std::string&) {
             // Dated in December, after the November dates that feed() gives, so the new message's
             // row comes first and can be found at the front.
             writeFeedMessage({"new", 1, "2026-12-02T10:00:00Z", "<p>New</p>"}, "new.json");
             rescanFeed();
             model.loadMessages();
         },
         [](NotificationsTabView& view) {
             return std::vector<Watched>{{view.rows().front(), 0.95}};
         },
         none},
        {"Pinned chosen",
         {1},
         NotificationFilter::all,
         [](NotificationsTabView& view, const std::string&) {
             // Message 1 is pinned and keeps its row, so the other two rows leave and the empty
             // state does not appear.
             view.filterTab(NotificationFilter::pinned)->click();
         },
         none,
         leaving},
        {"Pinned chosen with nothing pinned",
         {},
         NotificationFilter::all,
         [](NotificationsTabView& view, const std::string&) {
             view.filterTab(NotificationFilter::pinned)->click();
         },
         [](NotificationsTabView& view) {
             return std::vector<Watched>{{view.emptyStateView(), 1.0}};
         },
         [&](NotificationsTabView& view) {
             auto out = leaving(view);
             const auto buttons = bulk(view);
             out.insert(out.end(), buttons.begin(), buttons.end());
             return out;
         }},
        {"All chosen again",
         {},
         NotificationFilter::pinned,
         [](NotificationsTabView& view, const std::string&) {
             // This case starts under Pinned with nothing pinned, so the empty state has to go
             // while every row and both bulk buttons come in.
             view.filterTab(NotificationFilter::all)->click();
         },
         [&](NotificationsTabView& view) {
             auto out = bulk(view);
             for (auto* row : view.rows()) {
                 out.push_back({row, 0.95});
             }
             return out;
         },
         [](NotificationsTabView& view) {
             return std::vector<Watched>{{view.emptyStateView(), 1.0}};
         }},
        {"a message read",
         {},
         NotificationFilter::all,
         [&](NotificationsTabView&, const std::string& first) { model.markRead(first); },
         none,
         [](NotificationsTabView& view) {
             // The row stays and just its dot goes, so the marker is watched and not the row.
             return std::vector<Watched>{{view.rows().front()->unreadDot(), 0.00001}};
         }},
        {"a message pinned",
         {},
         NotificationFilter::all,
         [&](NotificationsTabView&, const std::string& first) { model.togglePin(first); },
         [](NotificationsTabView& view) {
             return std::vector<Watched>{{view.rows().front()->pinMarker(), 0.00001}};
         },
         none},
        {"a message unpinned",
         {0},
         NotificationFilter::all,
         [&](NotificationsTabView&, const std::string& first) { model.togglePin(first); },
         none,
         [](NotificationsTabView& view) {
             // The reverse of the case before: the message starts pinned, and toggling takes its
             // marker away.
             return std::vector<Watched>{{view.rows().front()->pinMarker(), 0.00001}};
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case with messages of its own (a copy: each dismissal changes the list).
        const auto before = model.messages();
        for (const auto& message : before) {
            model.dismiss(message.id, false);
        }
        // A new prefix for each case, "c0-", "c1-" and so on, so that no case uses an id that an
        // earlier one has dismissed.
        const std::string prefix = "c" + std::to_string(round++) + "-";
        feed(3, c.pinned, prefix);
        NotificationsTabView view;
        view.resize(600, 500);
        view.show();
        view.setSelectedFilter(c.startFilter);
        // Lets the animations from the start filter finish, so that what is measured below comes
        // from the case's own change.
        advance(1.0);
        c.act(view, prefix + "0");
        // Asked for right after the change, with no time in between: the new rows already exist
        // and the old ones are still leaving.
        const auto coming = c.coming(view);
        const auto going = c.going(view);
        // A case that watches nothing would pass without checking anything, so it fails here.
        ASSERT_FALSE(coming.empty() && going.empty());

        advance(0.075);
        for (const auto& w : coming) {
            ASSERT_TRUE(w.view);
            const FadeState half = fadeOf(*w.view);
            // Wide bounds: they show that the view is on its way at half time without fixing the
            // shape of the curve.
            EXPECT_GT(half.presence, 0.1) << "coming";
            EXPECT_LT(half.presence, 0.9) << "coming";
            // A view that just fades keeps scale 1.0 throughout, so a check for a scale in between
            // would fail for it.
            if (w.hiddenScale < 1.0) {
                EXPECT_GT(half.scale, w.hiddenScale);
                EXPECT_LT(half.scale, 1.0);
            }
            EXPECT_TRUE(w.view->isVisible());
        }
        for (const auto& w : going) {
            ASSERT_TRUE(w.view);
            const FadeState half = fadeOf(*w.view);
            EXPECT_GT(half.opacity, 0.1) << "going";
            EXPECT_LT(half.opacity, 0.9) << "going";
            if (w.hiddenScale < 1.0) {
                EXPECT_GT(half.scale, w.hiddenScale);
                EXPECT_LT(half.scale, 1.0);
            }
            EXPECT_TRUE(w.view->isVisible()) << "still there while it fades";
        }

        // 0.175 s in all, past the 0.15 s animation.
        advance(0.1);
        deleteLeftovers();
        for (const auto& w : coming) {
            ASSERT_TRUE(w.view);
            const FadeState end = fadeOf(*w.view);
            EXPECT_EQ(end.presence, 1.0);
            EXPECT_EQ(end.scale, 1.0);
            // The effect stays attached to the view but is switched off, so an idle view is not
            // painted through it.
            EXPECT_FALSE(w.view->graphicsEffect()->isEnabled()) << "painted plainly at rest";
            EXPECT_TRUE(w.view->isVisible());
        }
        for (const auto& w : going) {
            // Either end is accepted: leaving rows are deleted, while views that can return, such
            // as the bulk buttons, are just hidden.
            EXPECT_TRUE(!w.view || w.view->isHidden()) << "gone once faded";
        }
        EXPECT_TRUE(view.leavingRows().empty());
    }
}

TEST_F(NotificationsTabViewTest, TheRowsBelowADismissedRowCloseTheGapAsItFades) {
    feed(3);
    NotificationsTabView view;
    view.resize(600, 500);
    view.show();
    QApplication::processEvents();
    // A copy of the list as it is now, so rows[2] still means the same widget after the dismissal
    // has shortened view.rows().
    auto rows = view.rows();
    const int dismissedTop = rows[1]->y();
    const int belowTop = rows[2]->y();
    ASSERT_GT(belowTop, dismissedTop);
    QPointer<NotificationRow> dismissed = rows[1];

    dismissed->dismissButton()->click();
    EXPECT_EQ(view.rows().size(), 2u);
    advance(0.075);
    // Lets the layout run, so that y() gives the rows' positions for this moment of the animation.
    QApplication::processEvents();
    ASSERT_TRUE(dismissed);
    EXPECT_EQ(dismissed->y(), dismissedTop) << "it fades where it stood";
    EXPECT_GT(rows[2]->y(), dismissedTop);
    EXPECT_LT(rows[2]->y(), belowTop);
    EXPECT_TRUE(dismissed->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a leaving row takes no clicks";
    advance(0.1);
    QApplication::processEvents();
    deleteLeftovers();
    EXPECT_FALSE(dismissed);
    // The row below has moved up by the whole gap and stands exactly where the dismissed one was.
    EXPECT_EQ(rows[2]->y(), dismissedTop);

    // A message that comes back while its row is still leaving turns that row round.
    QPointer<NotificationRow> first = rows[0];
    // Nothing is pinned, so both remaining rows start to leave. After 0.05 s of the 0.15 s the
    // filter goes back, while they still exist.
    view.setSelectedFilter(NotificationFilter::pinned);
    advance(0.05);
    view.setSelectedFilter(NotificationFilter::all);
    advance(0.3);
    deleteLeftovers();
    ASSERT_TRUE(first);
    // The same widget, not a new row for the same message: its fade was reversed.
    EXPECT_EQ(view.rows().front(), first.data());
    EXPECT_EQ(fadeOf(*first).presence, 1.0);
    // Leaving had made the row ignore the mouse; coming back must undo that, or the row would be
    // visible but dead to clicks.
    EXPECT_FALSE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(view.rows().size(), 2u);
}

TEST_F(NotificationsTabViewTest, AFilterTabEasesIntoItsSelectedLook) {
    feed(2, {0});
    NotificationsTabView view;
    view.show();
    FilterTab* all = view.filterTab(NotificationFilter::all);
    FilterTab* pinned = view.filterTab(NotificationFilter::pinned);
    EXPECT_EQ(all->selection(), 1.0) << "a fresh screen starts in its look";
    EXPECT_EQ(pinned->selection(), 0.0);
    pinned->click();
    EXPECT_TRUE(pinned->isSelectedTab());
    advance(0.075);
    EXPECT_GT(pinned->selection(), 0.1);
    EXPECT_LT(pinned->selection(), 0.9);
    // The two tabs change over in step, so at each moment their amounts add up to 1: one at 0.7
    // means the other at 0.3.
    EXPECT_NEAR(all->selection(), 1.0 - pinned->selection(), 1e-9);
    advance(0.1);
    EXPECT_EQ(pinned->selection(), 1.0);
    EXPECT_EQ(all->selection(), 0.0);
}

TEST_F(NotificationsTabViewTest, AClickBeforeTheScreenExistsOpensTheMessageWhenItIsMade) {
    feed(2);
    // No screen exists yet to hear this, so the request has to be kept until one is made.
    notice(QStringLiteral("m1"));
    NotificationsTabView view;
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    // The first screen used up the request, so a second one must open on the plain list.
    NotificationsTabView later;
    EXPECT_FALSE(later.selectedMessage()) << "taken once";
}

// Adds nothing of its own; it gives the page's tests their own suite name and keeps feed() and the
// other helpers.
class NotificationDetailViewTest : public NotificationsTabViewTest {};

TEST_F(NotificationDetailViewTest, ThePinButtonFollowsTheModelAndTheDateRowNeedsADate) {
    writeFeedMessage({"p", 1, "2026-12-01T10:00:00.5Z", ""});
    rescanFeed();
    Core::messages().pin("p");
    auto& model = NotificationsViewModel::shared();
    model.loadMessages();
    int toggles = 0;
    // The page does not change the pin itself: its button calls the second callback, and here that
    // goes to the model.
    NotificationDetailView page(
        "p", [] {},
        [&] {
            ++toggles;
            model.togglePin("p");
        });
    page.show();
    // The cast is unchecked, so it relies on the page really building its pin button as a
    // SymbolTextButton; the test needs that type for symbol() and color().
    auto* pin = static_cast<SymbolTextButton*>(page.pinButton());
    EXPECT_EQ(pin->text(), "Unpin");
    EXPECT_EQ(pin->symbol(), "pin.slash.fill");
    EXPECT_EQ(pin->toolTip(), "Unpin notification");
    pin->click();
    EXPECT_EQ(toggles, 1);
    // No time passes and no events are run between the click and this check, so the page must
    // follow the model's change directly.
    EXPECT_EQ(pin->text(), "Pin");
    EXPECT_EQ(pin->symbol(), "pin.fill");
    EXPECT_EQ(pin->color().role(), SystemColor::Role::controlAccent);
    EXPECT_TRUE(page.isFound());
    EXPECT_EQ(page.htmlContent(), QString("")) << "an empty body loads as empty text";
}

TEST_F(NotificationDetailViewTest, AMessageThatLeavesKeepsABackControl) {
    feed(1);
    int backs = 0;
    NotificationDetailView page(
        "m0", [&] { ++backs; }, [] {});
    page.show();
    // Removed through the model while the page is open, as would happen if the message went away
    // by some other route.
    NotificationsViewModel::shared().dismiss("m0", false);
    EXPECT_FALSE(page.isFound());
    ASSERT_NE(page.notFoundBackButton(), nullptr);
    // Asks whether the button would show within the page, and so does not depend on the page's own
    // window being on screen.
    EXPECT_TRUE(page.notFoundBackButton()->isVisibleTo(&page));
    page.notFoundBackButton()->click();
    EXPECT_EQ(backs, 1);
}

TEST_F(NotificationDetailViewTest, ABodyFadesInOverTheTextItReplaces) {
    feed(2);
    NotificationDetailView page(
        "m0", [] {}, [] {});
    page.resize(600, 500);
    page.show();
    // Shown: the preview gives way to the renderer over the standard animation (0.2 s).
    HTMLTextView* first = page.bodyView();
    ASSERT_NE(first, nullptr);
    // The old text is held by a QPointer because it is deleted after its fade, which is checked
    // further down.
    QPointer<QWidget> preview = page.leavingBodyView();
    ASSERT_TRUE(preview);
    // Half of the 0.2 s: one text comes in while the other goes out, so both are partly opaque at
    // the same time.
    advance(0.1);
    EXPECT_GT(fadeOf(*first).opacity, 0.1);
    EXPECT_LT(fadeOf(*first).opacity, 0.9);
    EXPECT_GT(fadeOf(*preview).opacity, 0.1);
    EXPECT_LT(fadeOf(*preview).opacity, 0.9);
    EXPECT_EQ(preview->pos(), first->pos()) << "the old text fades where the new one comes";
    // 0.25 s in all, so the fade is over and the old text can be deleted.
    advance(0.15);
    deleteLeftovers();
    EXPECT_FALSE(preview);
    EXPECT_EQ(fadeOf(*first).opacity, 1.0);
    EXPECT_FALSE(first->graphicsEffect()->isEnabled());

    // Another message on the open page: its body fades in over the first one's.
    page.setMessageId("m1");
    QPointer<HTMLTextView> second = page.bodyView();
    ASSERT_TRUE(second);
    // The renderer that was current a moment ago is now the one that leaves, the same widget and
    // not a copy of it.
    EXPECT_EQ(page.leavingBodyView(), first);
    advance(0.1);
    EXPECT_GT(fadeOf(*second).opacity, 0.1);
    EXPECT_LT(fadeOf(*second).opacity, 0.9);
    advance(0.15);
    deleteLeftovers();
    EXPECT_EQ(page.leavingBodyView(), nullptr);
    EXPECT_EQ(fadeOf(*second).opacity, 1.0);
    // The body shown at the end belongs to the new id, so the fade has not left the first
    // message's text in place.
    EXPECT_EQ(second->htmlString(), "<p>Message number 1</p>");
}

} // namespace
} // namespace quorvane::testing
