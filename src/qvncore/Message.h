#pragma once

// One in-app message of the core: an announcement, a version notice, ... with an HTML body and
// the user's flags. Callers hold copies; Message::find hands out the core's current record.

#include <cstdint>
#include <memory>
#include <string>

namespace qvncore {

// Values outside the named ones occur (newer feeds); callers must cope with them.
enum class MessageType : int32_t {
    versionUpdate = 0,
    systemAnnouncement = 1,
    unreadCountUpdate = 2,
};

struct Message {
    std::string id;
    MessageType type = MessageType::systemAnnouncement;
    // HTML from the feed: untrusted.
    std::string body;
    bool pinned = false;
    bool seen = false;
    bool read = false;

    // The creation date as the feed gave it (an ISO 8601 internet date-time when well formed).
    std::string createdAt() const { return createdAt_; }
    void setCreatedAt(std::string text) { createdAt_ = std::move(text); }

    // The core's current record of a message that is not dismissed; none for any other id.
    static std::shared_ptr<Message> find(const std::string& id);

    bool operator==(const Message&) const = default;

private:
    std::string createdAt_;
};

} // namespace qvncore
