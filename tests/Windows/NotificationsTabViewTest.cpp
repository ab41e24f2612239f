#include "Components/ComponentTest.h"
#include "support/MessageFeedWriter.h"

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

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;
using qvncore::Core;

class NotificationsTabViewTest : public ComponentTest {
protected:
    // n messages, "m0" the newest; pinned ones as given.
    void feed(int n, std::set<int> pinned = {}) {
        for (int i = 0; i < n; ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2026-11-%02dT10:00:00Z", 28 - (i % 28));
            writeFeedMessage({"m" + std::to_string(i), i % 3, date,
                              "<p>Message number " + std::to_string(i) + "</p>"},
                             "f" + std::to_string(1000 + i) + ".json");
        }
        rescanFeed();
        for (int i : pinned) {
            Core::messages().pin("m" + std::to_string(i));
        }
        NotificationsViewModel::shared().loadMessages();
    }

    static void notice(const QVariant& id) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::openNotificationMessage, {}, {{"messageId", id}});
    }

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
    EXPECT_TRUE(view.markAllReadButton()->isHidden());
    EXPECT_TRUE(view.dismissAllButton()->isHidden());
}

TEST_F(NotificationsTabViewTest, FiltersCountAndNarrowTheList) {
    feed(4, {1});
    NotificationsTabView view;
    EXPECT_EQ(rowIds(view).size(), 4u);
    EXPECT_EQ(view.filterTab(NotificationFilter::all)->count(), 4);
    EXPECT_EQ(view.filterTab(NotificationFilter::pinned)->count(), 1);

    view.filterTab(NotificationFilter::pinned)->click();
    EXPECT_EQ(rowIds(view), (std::vector<std::string>{"m1"}));
    view.rows().front()->pinButton()->click();
    EXPECT_TRUE(view.isShowingEmptyState()) << "unpinned under Pinned leaves the list";
    EXPECT_EQ(view.emptyStateTitleText(), "No Pinned Notifications");
    EXPECT_EQ(view.filterTab(NotificationFilter::pinned)->count(), 0);
    EXPECT_EQ(view.filterTab(NotificationFilter::all)->count(), 4);
    EXPECT_TRUE(view.dismissAllButton()->isHidden());
}

TEST_F(NotificationsTabViewTest, UnderPinnedMarkAllReadReadsAllAndDismissAllOnlyThePinned) {
    feed(4, {0, 2});
    NotificationsTabView view;
    view.setSelectedFilter(NotificationFilter::pinned);
    AudioPlayer::clearPlayedSounds();

    view.markAllReadButton()->click();
    EXPECT_EQ(NotificationsViewModel::shared().unreadCount(), 0);
    view.dismissAllButton()->click();
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{
                  {AudioPlayer::Kind::explorer, qvncore::toInt(qvncore::SystemSound::click)}}));
    std::vector<std::string> left;
    for (const auto& m : NotificationsViewModel::shared().messages()) {
        left.push_back(m.id);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"m1", "m3"}));
    EXPECT_TRUE(view.isShowingEmptyState());
}

TEST_F(NotificationsTabViewTest, ARowClickReadsAndOpensItsPageAndBackReturns) {
    feed(3);
    NotificationsTabView view;
    view.show();
    view.rows()[1]->handleRowTap();
    advance(0.1);
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    EXPECT_TRUE(view.selectedMessage()->read);
    ASSERT_NE(view.detailView(), nullptr);
    view.detailView()->backButton()->click();
    EXPECT_FALSE(view.selectedMessage());
    EXPECT_EQ(view.detailView(), nullptr);
}

TEST_F(NotificationsTabViewTest, ANoticeOpensAnyMessageKeepsTheFilterAndReplacesAnOpenPage) {
    feed(3, {0});
    NotificationsTabView view;
    view.show();
    view.setSelectedFilter(NotificationFilter::pinned);

    notice(QStringLiteral("m2"));
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m2");
    EXPECT_TRUE(view.selectedMessage()->read);
    EXPECT_EQ(view.selectedFilter(), NotificationFilter::pinned);
    runUntilIdle();
    ASSERT_NE(view.detailView()->bodyView(), nullptr);
    EXPECT_EQ(view.detailView()->htmlContent(), "<p>Message number 2</p>");

    notice(QStringLiteral("m1"));
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    runUntilIdle();
    EXPECT_EQ(view.detailView()->htmlContent(), "<p>Message number 1</p>")
        << "a page given another id shows that message's own body";
    EXPECT_EQ(view.detailView()->bodyView()->htmlString(), "<p>Message number 1</p>");

    notice(42);
    notice(QStringLiteral("nobody"));
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    view.detailView()->backButton()->click();
    EXPECT_EQ(view.selectedFilter(), NotificationFilter::pinned);
}

// How far a layer stands in its transition: its x (0 in place, the width when beyond the
// trailing edge) and its opacity (1 when no fading effect is on).
struct LayerState {
    int x;
    double opacity;
    bool visible;
};

LayerState stateOf(const QWidget& layer) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(layer.graphicsEffect());
    const double opacity = effect != nullptr && effect->isEnabled() ? effect->opacity() : 1.0;
    return {layer.x(), opacity, layer.isVisible()};
}

void deleteLeftovers() {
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

    advance(0.15);
    EXPECT_FALSE(view.isTransitioning());
    const LayerState pageEnd = stateOf(*page);
    EXPECT_EQ(pageEnd.x, 0);
    EXPECT_EQ(pageEnd.opacity, 1.0);
    EXPECT_TRUE(pageEnd.visible);
    EXPECT_FALSE(view.listLayer()->isVisible()) << "the list rests hidden under the page";

    QPointer<NotificationDetailView> leaving = page;
    page->backButton()->click();
    EXPECT_EQ(view.detailView(), nullptr);
    advance(0.1);
    ASSERT_TRUE(leaving);
    EXPECT_GT(leaving->x(), 0);
    EXPECT_TRUE(view.listLayer()->isVisible());
    advance(0.15);
    deleteLeftovers();
    EXPECT_FALSE(leaving) << "a page that has left is deleted";
    const LayerState listEnd = stateOf(*view.listLayer());
    EXPECT_EQ(listEnd.x, 0);
    EXPECT_EQ(listEnd.opacity, 1.0);
    EXPECT_TRUE(listEnd.visible);
}

TEST_F(NotificationsTabViewTest, ClicksDuringATransitionEndInTheStateOfTheLastOne) {
    feed(3);
    NotificationsTabView view;
    view.resize(600, 500);
    view.show();
    const auto messages = NotificationsViewModel::shared().messages();
    auto pages = [&view] {
        deleteLeftovers();
        return view.findChildren<NotificationDetailView*>().size();
    };

    // Open, Back half-way, open again half-way back: one page, in place, showing the last.
    view.openMessage(messages[0]);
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
    view.openMessage(messages[1]);
    advance(0.03);
    view.closeDetail();
    advance(0.5);
    EXPECT_FALSE(view.isTransitioning());
    EXPECT_EQ(pages(), 0u);
    EXPECT_FALSE(view.selectedMessage());
    const LayerState list = stateOf(*view.listLayer());
    EXPECT_EQ(list.x, 0);
    EXPECT_EQ(list.opacity, 1.0);
    EXPECT_TRUE(list.visible);
}

TEST_F(NotificationsTabViewTest, AClickBeforeTheScreenExistsOpensTheMessageWhenItIsMade) {
    feed(2);
    notice(QStringLiteral("m1"));
    NotificationsTabView view;
    ASSERT_TRUE(view.selectedMessage());
    EXPECT_EQ(view.selectedMessage()->id, "m1");
    NotificationsTabView later;
    EXPECT_FALSE(later.selectedMessage()) << "taken once";
}

class NotificationDetailViewTest : public NotificationsTabViewTest {};

TEST_F(NotificationDetailViewTest, ThePinButtonFollowsTheModelAndTheDateRowNeedsADate) {
    writeFeedMessage({"p", 1, "2026-12-01T10:00:00.5Z", ""});
    rescanFeed();
    Core::messages().pin("p");
    auto& model = NotificationsViewModel::shared();
    model.loadMessages();
    int toggles = 0;
    NotificationDetailView page(
        "p", [] {},
        [&] {
            ++toggles;
            model.togglePin("p");
        });
    page.show();
    auto* pin = static_cast<SymbolTextButton*>(page.pinButton());
    EXPECT_EQ(pin->text(), "Unpin");
    EXPECT_EQ(pin->symbol(), "pin.slash.fill");
    EXPECT_EQ(pin->toolTip(), "Unpin notification");
    pin->click();
    EXPECT_EQ(toggles, 1);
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
    NotificationsViewModel::shared().dismiss("m0", false);
    EXPECT_FALSE(page.isFound());
    ASSERT_NE(page.notFoundBackButton(), nullptr);
    EXPECT_TRUE(page.notFoundBackButton()->isVisibleTo(&page));
    page.notFoundBackButton()->click();
    EXPECT_EQ(backs, 1);
}

} // namespace
} // namespace quorvane::testing
