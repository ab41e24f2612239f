/*
 * Drives the shared notifications model against a real message core fed from files, and checks its
 * list, its counts, the dock badge, the sounds and the log. A feed change takes two steps:
 * rescanFeed() lets the core read the files, and runUntilIdle() lets the main queue carry the
 * change into the model. Actions called on the model take effect at once, in the core and in the
 * model's own entries. Many tests create the model and run the queue until idle before they act,
 * so that start-up work does not mix with what they measure.
 */
#include "support/MessageFeedWriter.h"
#include "support/QuorvaneTest.h"

#include "ExplorerTabs/SidebarItem.h"
#include "QvnShared/QvnNotifications.h"
#include "ViewModels/MessageDisplay.h"
#include "ViewModels/NotificationsViewModel.h"
#include "platform/DockTile.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/SystemSound.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using qvncore::AudioPlayer;
using qvncore::Core;

const AudioPlayer::Request kClick{AudioPlayer::Kind::explorer,
                                  qvncore::toInt(qvncore::SystemSound::click)};

class NotificationsViewModelTest : public QuorvaneTest {
protected:
    // The first call creates the model, which loads the core's messages right away. Messages
    // written and scanned before it count as present at start-up; later ones can be notified.
    NotificationsViewModel& model() { return NotificationsViewModel::shared(); }

    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& message : model().messages()) {
            out.push_back(message.id);
        }
        return out;
    }

    // A change in the feed, as the core tells it: on its thread, then the hop to the main queue.
    void feedChanged() {
        rescanFeed();
        runUntilIdle();
    }

    // Posts the change of tab as the explorer would. The previous tab is given as workspaces in
    // each call, whatever was posted before.
    static void postTab(SidebarItem::Kind kind) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::explorerTabChanged, {},
            {{"tab", QVariant::fromValue(SidebarItem{kind, std::nullopt})},
             {"previousTab", QVariant::fromValue(SidebarItem::workspaces())}});
    }
};

// Dates are compared as instants. "new" is 23:00 UTC on 5 December and comes first; tieA and tieB
// are both 10:00 UTC that day and keep the core's order. bad1 has the latest date text, but its
// fraction makes it unparsable, so it goes to the end with the empty date of bad2.
TEST_F(NotificationsViewModelTest, SortsNewestFirstWithTiesAndUnparsableDatesInCoreOrder) {
    writeFeedMessage({"old", 1, "2026-11-01T10:00:00Z"}, "1.json");
    writeFeedMessage({"bad1", 1, "2026-12-10T10:00:00.5Z"}, "2.json");
    writeFeedMessage({"tieA", 1, "2026-12-05T10:00:00Z"}, "3.json");
    writeFeedMessage({"new", 1, "2026-12-06T00:00:00+01:00"}, "4.json");
    writeFeedMessage({"bad2", 1, ""}, "5.json");
    writeFeedMessage({"tieB", 1, "2026-12-05T11:00:00+01:00"}, "6.json");
    rescanFeed();

    EXPECT_EQ(ids(), (std::vector<std::string>{"new", "tieA", "tieB", "old", "bad1", "bad2"}));
    EXPECT_EQ(model().unseenCount(), 6);
    EXPECT_EQ(model().unreadCount(), 6);
    EXPECT_TRUE(log().contains("Badge update: 6 unseen, 6 unread (total: 6)"));
    EXPECT_TRUE(log().contains("Setting dock badge to: 6"));
    EXPECT_EQ(platform::DockTile::badgeLabel(), "6");
}

TEST_F(NotificationsViewModelTest, WithNothingUnseenTheBadgeGoes) {
    // Creating the model is enough to set the badge; a count of zero removes the label instead of
    // showing "0".
    model();
    EXPECT_TRUE(log().contains("Badge update: 0 unseen, 0 unread (total: 0)"));
    EXPECT_TRUE(log().contains("Setting dock badge to: nil"));
    EXPECT_EQ(platform::DockTile::badgeLabel(), std::nullopt);
    runUntilIdle();
    EXPECT_EQ(log().count("Setting dock badge to: nil"), 2) << "once more on the next turn";
    EXPECT_TRUE(log().contains("Failed to request notification permissions"))
        << "the tests have no session bus";
}

TEST_F(NotificationsViewModelTest, TheCoreThreadsChangeReachesTheModelOnlyThroughTheMainQueue) {
    model();
    runUntilIdle();
    writeFeedMessage({"a"});
    // Returns with the change known to the core but still queued for the model, so the list stays
    // empty until the queue runs.
    rescanFeed();
    EXPECT_TRUE(model().messages().empty()) << "nothing touched off the main queue";
    runUntilIdle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
}

TEST_F(NotificationsViewModelTest, OnlyNewUnseenMessagesAreNotified) {
    writeFeedMessage({"atStart"});
    rescanFeed();
    model();
    runUntilIdle();
    EXPECT_EQ(log().count("Showing system notification for: System Announcement"), 0)
        << "messages present at start-up are not notified";

    // The two messages have different types so that their log lines can be told apart by label.
    writeFeedMessage({"fresh", 0, "2026-12-02T10:00:00Z"});
    writeFeedMessage({"alreadySeen", 2, "2026-12-03T10:00:00Z"});
    rescanFeed();
    // Marked seen before the main queue runs, so the model meets this message for the first time
    // as already seen and does not notify it.
    Core::messages().markSeen("alreadySeen");
    feedChanged();

    EXPECT_EQ(log().count("Showing system notification for: Version Update Available"), 1);
    EXPECT_EQ(log().count("Showing system notification for: Unread Count Update"), 0);
    feedChanged();
    EXPECT_EQ(log().count("Showing system notification for: Version Update Available"), 1)
        << "a known id is not notified again";
}

TEST_F(NotificationsViewModelTest, AFlagOnlyRefreshReplacesTheListAndAnEqualOneTellsNobody) {
    writeFeedMessage({"a"});
    writeFeedMessage({"b"});
    rescanFeed();
    model();
    runUntilIdle();
    // The spies are attached once start-up has settled, so they count only the signals of the
    // refresh below.
    QSignalSpy listSpy(&model(), &NotificationsViewModel::messagesChanged);
    QSignalSpy unreadSpy(&model(), &NotificationsViewModel::unreadCountChanged);

    // Read elsewhere (another window of the core): same ids, same order.
    Core::messages().markRead("a");
    runUntilIdle();
    // The core answers on its own thread. Waiting for its callbacks makes sure that whatever they
    // queue is there for the second run. A repeated reload finds an equal list and emits nothing,
    // so the count stays at one.
    Core::messages().waitForCallbacks();
    runUntilIdle();
    EXPECT_EQ(listSpy.count(), 1);
    EXPECT_EQ(unreadSpy.count(), 1);
    EXPECT_EQ(model().unreadCount(), 1);
    // Both messages have the same default date, so the check does not rely on which comes first.
    EXPECT_TRUE(model().messages()[0].read || model().messages()[1].read);

    log().clear();
    model().loadMessages();
    EXPECT_EQ(listSpy.count(), 1) << "an equal list notifies no one";
    EXPECT_TRUE(log().contains("Badge update: 2 unseen, 1 unread (total: 2)"))
        << "the counts are still recomputed and logged";
}

TEST_F(NotificationsViewModelTest, ActionsCallTheCoreAndRefreshTheirEntries) {
    // "a" has the later date, so it is entry 0 and "b" entry 1 in the checks below.
    writeFeedMessage({"a", 1, "2026-12-02T10:00:00Z"});
    writeFeedMessage({"b", 1, "2026-12-01T10:00:00Z"});
    rescanFeed();
    auto& m = model();

    m.togglePin("a");
    EXPECT_TRUE(m.messages()[0].pinned);
    EXPECT_TRUE(qvncore::Message::find("a")->pinned);
    m.togglePin("a");
    EXPECT_FALSE(qvncore::Message::find("a")->pinned);
    // Each toggle clicks once, for pinning and unpinning alike.
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick, kClick}));

    m.markRead("b");
    EXPECT_TRUE(m.messages()[1].read);
    EXPECT_EQ(m.unreadCount(), 1);

    m.markAllRead();
    EXPECT_EQ(m.unreadCount(), 0);
    EXPECT_TRUE(qvncore::Message::find("a")->read);

    m.markAllSeen();
    EXPECT_EQ(m.unseenCount(), 0);
    EXPECT_TRUE(qvncore::Message::find("b")->seen);
    EXPECT_EQ(platform::DockTile::badgeLabel(), std::nullopt);

    AudioPlayer::clearPlayedSounds();
    // Fills the cache first, so that the size of 0 after the dismiss shows it was really emptied.
    MessageDisplay::plainTextPreview(m.messages()[1]);
    // With false the dismiss is silent; the test for unknown ids passes true and gets the click.
    m.dismiss("a", false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(qvncore::Message::find("a"));
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
    EXPECT_EQ(MessageDisplay::plainTextCacheSize(), 0) << "every dismiss empties the cache";
}

TEST_F(NotificationsViewModelTest, UnknownIdsMakeNoCoreCallAndNoSoundExceptForDismiss) {
    writeFeedMessage({"a"});
    rescanFeed();
    auto& m = model();
    QSignalSpy listSpy(&m, &NotificationsViewModel::messagesChanged);
    m.togglePin("nobody");
    m.markRead("nobody");
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
    EXPECT_EQ(listSpy.count(), 0);

    MessageDisplay::plainTextPreview(m.messages()[0]);
    // Unlike the other actions, a dismiss clicks and empties the cache without checking that the
    // id is in the list.
    m.dismiss("nobody", true);
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick}));
    EXPECT_EQ(MessageDisplay::plainTextCacheSize(), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));

    // The first call marks "a" seen; the log is then cleared so that only the second call, which
    // has nothing to do, is measured.
    m.markAllSeen();
    log().clear();
    m.markAllSeen();
    EXPECT_TRUE(log().texts().empty()) << "nothing unseen: no core call, no recount";
}

TEST_F(NotificationsViewModelTest, AnEntryTheCoreNoLongerHasIsKeptByTheActions) {
    writeFeedMessage({"a"});
    rescanFeed();
    auto& m = model();
    // The core drops it; the model has not reloaded yet.
    Core::messages().dismiss("a");
    m.markRead("a");
    m.togglePin("a");
    m.markAllRead();
    m.markAllSeen();
    ASSERT_EQ(ids(), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(m.messages()[0].read);
    Core::messages().waitForCallbacks();
    runUntilIdle();
    EXPECT_TRUE(m.messages().empty()) << "the next reload drops it";
}

TEST_F(NotificationsViewModelTest, SelectingTheNotificationsTabMarksEverythingSeen) {
    writeFeedMessage({"a"});
    writeFeedMessage({"b"});
    rescanFeed();
    model();
    runUntilIdle();

    postTab(SidebarItem::Kind::workspaces);
    runUntilIdle();
    EXPECT_EQ(model().unseenCount(), 2) << "another tab changes nothing";

    // The count is read before and after the queue runs: posting only queues the marking, so the
    // poster never sees the list change under it.
    postTab(SidebarItem::Kind::notifications);
    EXPECT_EQ(model().unseenCount(), 2) << "the work runs after the poster has finished";
    runUntilIdle();
    EXPECT_EQ(model().unseenCount(), 0);
    EXPECT_TRUE(qvncore::Message::find("a")->seen);
}

TEST_F(NotificationsViewModelTest, ShowingTheExplorerOnTheNotificationsTabReloadsAndMarksSeen) {
    model();
    runUntilIdle();
    postTab(SidebarItem::Kind::wallpaperGallery);
    runUntilIdle();
    writeFeedMessage({"a"});
    rescanFeed();
    // Showing the explorer reloads the list, but marks messages seen only if the last posted tab
    // was notifications. Here it was the gallery, so "a" stays unseen.
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::explorerDidShow);
    runUntilIdle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(model().unseenCount(), 1) << "another tab is selected";

    postTab(SidebarItem::Kind::notifications);
    runUntilIdle();
    // Written after the tab was selected, so the marking done by that selection cannot cover "b";
    // showing the explorer has to do it.
    writeFeedMessage({"b"});
    rescanFeed();
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::explorerDidShow);
    runUntilIdle();
    EXPECT_EQ(model().unseenCount(), 0);
}

} // namespace
} // namespace quorvane::testing
