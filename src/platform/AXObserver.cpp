#include "platform/AXObserver.h"

#include "platform/AXConstants.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <utility>

namespace platform {

struct AXObserver::Core {
    int32_t pid = 0;
    Callback callback;
    bool hears(const AXUIElement& element, const std::string& notification) const {
        std::lock_guard lock(mutex);
        return registrations.contains({element, notification}) ||
               registrations.contains({AXUIElement::application(pid), notification});
    }
    bool add(const AXUIElement& element, std::string_view notification) {
        std::lock_guard lock(mutex);
        return registrations.emplace(element, std::string(notification)).second;
    }
    bool remove(const AXUIElement& element, std::string_view notification) {
        std::lock_guard lock(mutex);
        return registrations.erase({element, std::string(notification)}) != 0;
    }

private:
    // The desktop reports events from whichever thread changed it, while registrations change
    // on the main thread.
    mutable std::mutex mutex;
    std::set<std::pair<AXUIElement, std::string>> registrations;
};

namespace {

bool isWindowNotification(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names = {
        kAXWindowCreatedNotification,        kAXWindowMovedNotification,
        kAXWindowResizedNotification,        kAXWindowMiniaturizedNotification,
        kAXWindowDeminiaturizedNotification, kAXTitleChangedNotification,
        kAXUIElementDestroyedNotification,
    };
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The checks shared by adding and removing a registration.
AXError checkRegistration(const std::shared_ptr<AXObserver::Core>& core, const AXUIElement& element,
                          std::string_view notification) {
    if (!core) {
        return AXError::invalidUIElementObserver;
    }
    DesktopBackend& backend = Desktop::backend();
    if (!backend.isAccessibilityTrusted()) {
        return AXError::apiDisabled;
    }
    if (element.isNull() || element.kind() == AXUIElement::Kind::systemWide ||
        element.processID() != core->pid) {
        return AXError::illegalArgument;
    }
    if (AXError error = backend.validateElement(element); error != AXError::success) {
        return error;
    }
    if (!isWindowNotification(notification)) {
        return AXError::notificationUnsupported;
    }
    return AXError::success;
}

} // namespace

int32_t AXObserver::processID() const {
    return core_ ? core_->pid : 0;
}

AXResult<AXObserver> AXObserverCreate(int32_t pid, AXObserver::Callback callback) {
    DesktopBackend& backend = Desktop::backend();
    if (!backend.isAccessibilityTrusted()) {
        return {AXError::apiDisabled, {}};
    }
    if (pid <= 0 || !callback) {
        return {AXError::illegalArgument, {}};
    }
    if (AXError error = backend.canCreateObserver(pid); error != AXError::success) {
        return {error, {}};
    }
    auto core = std::make_shared<AXObserver::Core>();
    core->pid = pid;
    core->callback = std::move(callback);
    AXNotificationHub::shared().add(core);
    return {AXError::success, AXObserver(core)};
}

AXError AXObserverAddNotification(const AXObserver& observer, const AXUIElement& element,
                                  std::string_view notification) {
    if (AXError error = checkRegistration(observer.core_, element, notification);
        error != AXError::success) {
        return error;
    }
    const bool added = observer.core_->add(element, notification);
    return added ? AXError::success : AXError::notificationAlreadyRegistered;
}

AXError AXObserverRemoveNotification(const AXObserver& observer, const AXUIElement& element,
                                     std::string_view notification) {
    if (AXError error = checkRegistration(observer.core_, element, notification);
        error != AXError::success) {
        return error;
    }
    const bool removed = observer.core_->remove(element, notification);
    return removed ? AXError::success : AXError::notificationNotRegistered;
}

AXNotificationHub& AXNotificationHub::shared() {
    return SharedInstances::get<AXNotificationHub>();
}

void AXNotificationHub::add(const std::shared_ptr<AXObserver::Core>& core) {
    std::lock_guard lock(mutex_);
    observers_.push_back(core);
}

struct AXNotificationHub::Queue {
    struct Delivery {
        std::weak_ptr<AXObserver::Core> observer;
        AXUIElement element;
        std::string notification;
    };
    std::mutex mutex;
    std::deque<Delivery> deliveries;
};

AXNotificationHub::AXNotificationHub()
    : queue_(std::make_shared<Queue>()) {}

AXNotificationHub::~AXNotificationHub() = default;

void AXNotificationHub::deliverQueued(const std::shared_ptr<Queue>& queue) {
    size_t count = 0;
    {
        std::lock_guard lock(queue->mutex);
        count = queue->deliveries.size();
    }
    for (; count > 0; --count) {
        Queue::Delivery delivery;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->deliveries.empty()) {
                return;
            }
            delivery = std::move(queue->deliveries.front());
            queue->deliveries.pop_front();
        }
        // Checked again at delivery: an observer dropped, a registration removed or the
        // permission withdrawn in the meantime hears nothing.
        auto live = delivery.observer.lock();
        if (!live || !live->hears(delivery.element, delivery.notification) ||
            !Desktop::backend().isAccessibilityTrusted()) {
            continue;
        }
        live->callback(AXObserver(live), delivery.element, delivery.notification);
    }
}

bool AXNotificationHub::post(const AXUIElement& element, const std::string& notification) {
    std::lock_guard lock(mutex_);
    bool heard = false;
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_) {
        auto core = weak.lock();
        if (!core || core->pid != element.processID() || !core->hears(element, notification)) {
            continue;
        }
        {
            std::lock_guard queueLock(queue_->mutex);
            queue_->deliveries.push_back({weak, element, notification});
        }
        // Each post asks the main queue once; a delivery already made at once leaves it nothing.
        dispatch::MainQueue::async([queue = std::weak_ptr<Queue>(queue_)] {
            if (auto live = queue.lock()) {
                deliverQueued(live);
            }
        });
        heard = true;
    }
    return heard;
}

void AXNotificationHub::deliverPending() {
    if (!dispatch::isMainThread() || dispatch::ManualClock::isInstalled()) {
        return;
    }
    // The queue outlives a reset of the shared instances that a callback might cause.
    const std::shared_ptr<Queue> queue = queue_;
    deliverQueued(queue);
}

} // namespace platform
