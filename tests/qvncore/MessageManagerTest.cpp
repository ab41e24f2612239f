/*
 * Checks how JSON files dropped into a feed folder turn into messages, which flags survive later
 * reads, and when listeners hear of changes. The tests put files in the folder, have it read with
 * rescanFeed or leave that to the folder watch, then compare what Core::messages() and
 * Message::find return. Listeners are a plain function plus a context pointer to a local of the
 * test, called on another thread. So shared data is atomic or locked, waitForCallbacks comes
 * before a check on calls, and the listener is removed before its context goes out of scope.
 */
#include "support/MessageFeedWriter.h"
#include "support/QuorvaneTest.h"

#include "qvncore/Core.h"
#include "qvncore/Message.h"
#include "qvncore/MessageManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::testing {
namespace {

using qvncore::Core;
using qvncore::Message;

// Keeps the order active() gives, so comparisons with this list check the order of the messages as
// well as their presence.
std::vector<std::string> activeIds() {
    std::vector<std::string> ids;
    for (const auto& message : Core::messages().active()) {
        ids.push_back(message.id);
    }
    return ids;
}

class MessageManagerTest : public QuorvaneTest {};

// The folder is watched: a file may be read as soon as it is moved in, so the files are
// written in the order they are expected in.
TEST_F(MessageManagerTest, FeedFilesBecomeMessagesWithTheirFields) {
    writeFeedMessage({"a", 7, "not a date", "plain"}, "01.json");
    writeFeedMessage({"b", 0, "2026-12-02T08:00:00Z", "<p>Update</p>"}, "02.json");
    rescanFeed();

    ASSERT_EQ(activeIds(), (std::vector<std::string>{"a", "b"}));
    const auto messages = Core::messages().active();
    // Compared as a plain number: the 7 in the file must come through unchanged, just as a
    // createdAt text that is no date does.
    EXPECT_EQ(static_cast<int>(messages[0].type), 7);
    EXPECT_EQ(messages[0].createdAt(), "not a date");
    EXPECT_EQ(messages[1].type, qvncore::MessageType::versionUpdate);
    EXPECT_EQ(messages[1].body, "<p>Update</p>");
    EXPECT_FALSE(messages[1].read || messages[1].seen || messages[1].pinned);
}

TEST_F(MessageManagerTest, FlagsAndDismissalsSurviveARestartAndANewReadOfTheFeed) {
    writeFeedMessage({"keep"});
    writeFeedMessage({"gone"});
    rescanFeed();
    auto& manager = Core::messages();
    manager.markRead("keep");
    manager.markSeen("keep");
    manager.pin("keep");
    manager.dismiss("gone");

    restartCore();
    // Reading the feed again gives it the chance to bring "gone" back and to reset the flags of
    // "keep"; neither may happen.
    rescanFeed();

    ASSERT_EQ(activeIds(), (std::vector<std::string>{"keep"}));
    const auto kept = Message::find("keep");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->read && kept->seen && kept->pinned);
    EXPECT_FALSE(Message::find("gone")) << "a dismissed message is no longer the core's";
    manager.unpin("keep");
    EXPECT_FALSE(Message::find("keep")->pinned);
}

TEST_F(MessageManagerTest, AChangedFileUpdatesTheTextAndKeepsTheFlags) {
    writeFeedMessage({"m", 1, "2026-12-01T10:00:00Z", "old"});
    rescanFeed();
    Core::messages().markRead("m");
    writeFeedMessage({"m", 0, "2026-12-03T10:00:00Z", "new"});
    rescanFeed();

    const auto message = Message::find("m");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, "new");
    EXPECT_EQ(message->createdAt(), "2026-12-03T10:00:00Z");
    EXPECT_TRUE(message->read);
}

TEST_F(MessageManagerTest, UnusableFeedFilesAreSkippedAndLoggedOnce) {
    writeFeedFile("broken.json", "{not json");
    writeFeedFile("noid.json", R"({"type": 1, "body": "x"})");
    writeFeedFile("badtype.json", R"({"id": "t", "type": "one"})");
    // The content would do for a message, since it has an id; the name's ending is what keeps it
    // out of the list.
    writeFeedFile("notes.txt", R"({"id": "txt"})");
    // Both files claim the id "dup". This one leaves the body at the writer's default, so the body
    // found later tells which file won.
    writeFeedMessage({"dup"}, "d1.json");
    writeFeedMessage({"dup", 1, "2026-12-01T10:00:00Z", "second"}, "d2.json");
    writeFeedMessage({"ok"});
    rescanFeed();
    // The second read meets the same bad files again; the counts of 1 below fail if it logs them
    // anew.
    rescanFeed();

    EXPECT_EQ(activeIds(), (std::vector<std::string>{"dup", "ok"}));
    EXPECT_EQ(Message::find("dup")->body, "<p>Hello</p>") << "the first file by name wins";
    const std::string folder = feedFolder().string();
    EXPECT_EQ(log().count("[Messages] Skipping the feed file " + folder +
                          "/broken.json: not a JSON object"),
              1);
    EXPECT_EQ(
        log().count("[Messages] Skipping the feed file " + folder + "/noid.json: no \"id\" text"),
        1);
    EXPECT_EQ(log().count("[Messages] Skipping the feed file " + folder +
                          "/badtype.json: \"type\" is not a 32-bit whole number"),
              1);
    EXPECT_EQ(log().count("[Messages] Skipping the feed file " + folder +
                          "/d2.json: another file has the id dup"),
              1);
}

TEST_F(MessageManagerTest, OperationsOnUnknownIdsChangeNothingAndTellNobody) {
    std::atomic<int> calls = 0;
    const auto id = Core::messages().addCallbackC(
        [](void* context, int) { ++*static_cast<std::atomic<int>*>(context); }, &calls);
    // The list compiles only while the five operations share one signature, as the loop variable
    // has a single member pointer type.
    for (auto operation : {&qvncore::MessageManager::markRead, &qvncore::MessageManager::markSeen,
                           &qvncore::MessageManager::pin, &qvncore::MessageManager::unpin,
                           &qvncore::MessageManager::dismiss}) {
        (Core::messages().*operation)("nobody");
    }
    // Without this wait a count of 0 could just mean that a call was still on its way.
    Core::messages().waitForCallbacks();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Core::messages().active().empty());
    Core::messages().removeCallback(id);
}

// Filled on the core's thread and read on the test's, so the mutex guards the vectors and the
// flag. The promise lets a test sleep until the first call instead of polling.
struct CallRecord {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<int> unread;
    std::promise<void> first;
    bool fulfilled = false;
};

void recordCall(void* context, int unread) {
    auto* record = static_cast<CallRecord*>(context);
    std::lock_guard lock(record->mutex);
    record->threads.push_back(std::this_thread::get_id());
    record->unread.push_back(unread);
    // A promise takes a value once and throws on a second set_value, while the callback may run
    // many times.
    if (!record->fulfilled) {
        record->fulfilled = true;
        record->first.set_value();
    }
}

TEST_F(MessageManagerTest, AFileMovedIntoTheFeedReachesTheCallbackOnTheCoresThread) {
    CallRecord record;
    auto arrived = record.first.get_future();
    const auto id = Core::messages().addCallbackC(&recordCall, &record);

    // No rescan asked for: the folder watch alone must notice the file.
    writeFeedMessage({"watched"});
    // The 30 seconds are an upper limit for slow machines; the wait ends as soon as the first call
    // comes.
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the core did not notice the new feed file";

    EXPECT_EQ(activeIds(), (std::vector<std::string>{"watched"}));
    {
        std::lock_guard lock(record.mutex);
        EXPECT_NE(record.threads.front(), std::this_thread::get_id());
        EXPECT_EQ(record.unread.front(), 1);
    }
    Core::messages().removeCallback(id);
}

TEST_F(MessageManagerTest, FlagChangesAreToldOnceARoundAndNotAfterRemoval) {
    writeFeedMessage({"m"});
    rescanFeed();
    CallRecord record;
    const auto id = Core::messages().addCallbackC(&recordCall, &record);

    Core::messages().markRead("m");
    // Ends the first round before the second markRead. Were both in one round, a needless report
    // of the second could be merged with the first and go unnoticed. The one message goes from
    // unread to read, so the record is exactly {0}.
    Core::messages().waitForCallbacks();
    Core::messages().markRead("m"); // already read: no change
    Core::messages().waitForCallbacks();
    {
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.unread, (std::vector<int>{0}));
    }

    Core::messages().removeCallback(id);
    // A real change, which a listener still registered would be told of; the record must stay at
    // one entry.
    Core::messages().pin("m");
    Core::messages().waitForCallbacks();
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.unread.size(), 1u);
}

TEST_F(MessageManagerTest, FindHandsOutCopiesThatLaterChangesLeaveAlone) {
    writeFeedMessage({"m"});
    rescanFeed();
    const auto before = Message::find("m");
    Core::messages().markRead("m");
    EXPECT_FALSE(before->read);
    EXPECT_TRUE(Message::find("m")->read);
}

} // namespace
} // namespace quorvane::testing
