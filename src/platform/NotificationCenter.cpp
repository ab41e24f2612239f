#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    return SharedInstances::get<DefaultNotificationCenter>();
}

NotificationCenter& NotificationCenter::workspaceCenter() {
    return SharedInstances::get<WorkspaceNotificationCenter>();
}

ObserverToken NotificationCenter::addObserver(std::string name, Delivery delivery, Block block) {
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    observers_.push_back(Observer{id, std::move(name), delivery, std::move(block),
                                  std::make_shared<std::atomic<bool>>(true)});
    return ObserverToken{id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    // The block is destroyed after the lock is released: what it captures may remove or add
    // observers on this centre from its destructor.
    Block doomed;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.id == token.id; });
    if (it != observers_.end()) {
        it->alive->store(false);
        doomed = std::move(it->block);
        observers_.erase(it);
    }
}

void NotificationCenter::post(const std::string& name, QVariant object, QVariantMap userInfo) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if (observer.name.empty() || observer.name == name) {
                matching.push_back(observer);
            }
        }
    }
    const auto notification = std::make_shared<const Notification>(
        Notification{name, std::move(object), std::move(userInfo)});
    const bool onMain = dispatch::isMainThread();
    for (const auto& observer : matching) {
        // Checked per block: an earlier observer may remove a later one during this post.
        if (!observer.alive->load()) {
            continue;
        }
        if (observer.delivery == Delivery::mainQueue && !onMain) {
            dispatch::MainQueue::async(
                [alive = observer.alive, block = observer.block, notification] {
                    if (alive->load()) {
                        block(*notification);
                    }
                });
        } else {
            observer.block(*notification);
        }
    }
}

} // namespace platform
