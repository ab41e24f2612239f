// Accessibility observers: a callback per process that hears the window notifications
// ("AXWindowCreated", "AXWindowMoved", ...) registered on that process's elements.
//
// A notification registered on the application element is heard for every window of the
// application; one registered on a window element only for that window. Deliveries go through
// the main queue, never inline: the backend reports an event, and the callback runs when the
// main queue next runs (or when the backend, done with its events, makes the deliveries at
// once), provided the observer still exists, the registration still holds and the
// accessibility permission is still granted. There is no run-loop source to install:
// delivery starts when the observer is created. Observers are made, changed and called on the
// main thread.
#pragma once

#include "platform/AXError.h"
#include "platform/AXUIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class AXObserver {
public:
    using Callback = std::function<void(const AXObserver& observer, const AXUIElement& element,
                                        const std::string& notification)>;

    // A null observer; calls with it answer invalidUIElementObserver.
    AXObserver() = default;

    explicit operator bool() const { return core_ != nullptr; }
    int32_t processID() const;

    friend bool operator==(const AXObserver& lhs, const AXObserver& rhs) {
        return lhs.core_ == rhs.core_;
    }

    // The observer stops hearing anything once the last copy is gone.
    struct Core;

private:
    explicit AXObserver(std::shared_ptr<Core> core)
        : core_(std::move(core)) {}

    std::shared_ptr<Core> core_;

    friend AXResult<AXObserver> AXObserverCreate(int32_t pid, Callback callback);
    friend AXError AXObserverAddNotification(const AXObserver&, const AXUIElement&,
                                             std::string_view);
    friend AXError AXObserverRemoveNotification(const AXObserver&, const AXUIElement&,
                                                std::string_view);
    friend class AXNotificationHub;
};

AXResult<AXObserver> AXObserverCreate(int32_t pid, AXObserver::Callback callback);
// The element must belong to the observer's process. Adding a registration twice answers
// notificationAlreadyRegistered, removing one that is not there notificationNotRegistered.
AXError AXObserverAddNotification(const AXObserver& observer, const AXUIElement& element,
                                  std::string_view notification);
AXError AXObserverRemoveNotification(const AXObserver& observer, const AXUIElement& element,
                                     std::string_view notification);

// The backends' side: report that `notification` happened to `element` (a window element for
// the window notifications). Queues one delivery per observer that registered for it and
// answers whether there was any.
class AXNotificationHub {
public:
    AXNotificationHub();
    ~AXNotificationHub();
    AXNotificationHub(const AXNotificationHub&) = delete;
    AXNotificationHub& operator=(const AXNotificationHub&) = delete;

    static AXNotificationHub& shared();

    bool post(const AXUIElement& element, const std::string& notification);

    // Makes the deliveries queued so far, in the order they were posted, at once instead of when
    // the main queue next runs; on the main thread only, from a backend that has just taken in
    // its events at the top of the event loop (nothing of the program is on the stack), so that
    // what they cause (a new window moved into its panel) happens in the same turn of the loop.
    // Deliveries queued meanwhile wait for the main queue, and so does everything with the
    // manual clock (the test's clock decides when deliveries are made).
    void deliverPending();

    // Internal to observers.
    void add(const std::shared_ptr<AXObserver::Core>& core);

private:
    struct Queue;

    // Makes the deliveries that were queued when it started, oldest first.
    static void deliverQueued(const std::shared_ptr<Queue>& queue);

    std::mutex mutex_;
    std::vector<std::weak_ptr<AXObserver::Core>> observers_;
    // One queue for every observer, so deliveries made at once and those made by the main queue
    // keep the order of the posts.
    std::shared_ptr<Queue> queue_;
};

} // namespace platform
