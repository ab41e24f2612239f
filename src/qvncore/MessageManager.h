#pragma once

// The core's in-app messages. Records live in the core's database (table "messages"), flags and
// dismissals included, so nothing is lost between runs. New messages come from the feed folder
// ("messages" in the application-support directory): one JSON file per message, read at start
// and again whenever a file there is written, moved in or removed:
//
//     {"id": "welcome-2026", "type": 1, "createdAt": "2026-12-14T09:30:00Z",
//      "body": "<p>Hello</p>"}
//
// A file whose id is already known updates the text of that message and keeps its flags; a
// dismissed message stays dismissed. Removing a file removes nothing. Unreadable files are
// logged once and skipped.
//
// Every change (from the feed or from the operations below) reaches the registered callbacks
// on the core's own thread, never on the caller's. Thread-safe; hands out copies.

#include "qvncore/Message.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qvncore {

class CoreWorker;
class Database;

class MessageManager {
public:
    using ChangeCallback = void (*)(void* context, int unreadCount);

    MessageManager();
    ~MessageManager();

    // The messages to show, in the core's order (the order they arrived); dismissed ones are
    // not among them.
    std::vector<Message> active() const;

    // The function is called with `context` on the core's thread after each change. Answers
    // the registration's id (from 1). After removeCallback returns, the function is not called
    // again (a call that is running on another thread is waited for).
    unsigned long addCallbackC(ChangeCallback callback, void* context);
    void removeCallback(unsigned long id);

    // Unknown or dismissed ids are ignored.
    void markRead(const std::string& id);
    void markSeen(const std::string& id);
    void pin(const std::string& id);
    void unpin(const std::string& id);
    void dismiss(const std::string& id);

    std::shared_ptr<Message> find(const std::string& id) const;

    // The feed folder; empty while the core runs without an application-support directory.
    std::string feedDirectory() const;
    // Reads the feed folder now, on the core's thread, and returns once that read and the
    // callbacks it caused have run.
    void rescanFeed();
    // Returns once the callbacks of every change made so far have run.
    void waitForCallbacks();

    // Core internals: load the stored records and read the feed (at start), and stop.
    void attach(Database* database, const std::string& applicationSupportDirectory);
    void detach();
    static constexpr const char* kTable = "messages";
    static constexpr const char* kFeedFolder = "messages";

private:
    struct Record {
        std::shared_ptr<Message> message;
        bool dismissed = false;
        int64_t position = 0;
    };
    enum class Flag {
        read,
        seen,
        pinned,
        dismissed,
    };

    void setFlag(const std::string& id, Flag flag, bool value);
    void scanFeed();
    void persistLocked(const Record& record);
    void notifyChanged();
    void invokeCallbacks();
    int unreadCountLocked() const;

    mutable std::mutex mutex_;
    Database* database_ = nullptr;
    std::string feedDirectory_;
    std::vector<Record> records_;
    std::map<std::string, size_t> index_;
    int64_t nextPosition_ = 0;
    // Feed files already reported as unreadable, by name, size and modification time.
    std::set<std::string> reportedProblems_;
    std::shared_ptr<CoreWorker> worker_;
    std::shared_ptr<CoreWorker> worker() const;

    struct Registration {
        unsigned long id;
        ChangeCallback callback;
        void* context;
    };
    std::mutex callbacksMutex_;
    std::vector<Registration> callbacks_;
    unsigned long nextCallbackId_ = 1;
    // Held while callbacks run, so removeCallback can wait for a running one.
    std::mutex invokeMutex_;
    std::atomic<bool> notifyPending_{false};
};

} // namespace qvncore
