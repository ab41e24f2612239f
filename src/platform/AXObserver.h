// Accessibility observers: a callback per process that hears the window notifications
// ("AXWindowCreated", "AXWindowMoved", ...) registered on that process's elements.
//
// A notification registered on the application element is heard for every window of the
// application; one registered on a window element only for that window. Deliveries go through
// the main queue, never inline: the backend reports an event, and the callback runs when the
// main queue next runs, provided the observer still exists, the registration still holds and
// the accessibility permission is still granted. There is no run-loop source to install:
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
    static AXNotificationHub& shared();

    bool post(const AXUIElement& element, const std::string& notification);

    // Internal to observers.
    void add(const std::shared_ptr<AXObserver::Core>& core);

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<AXObserver::Core>> observers_;
};

} // namespace platform
