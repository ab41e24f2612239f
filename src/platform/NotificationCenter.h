#pragma once

// The two notification buses: the default centre (user-interface notifications) and the
// workspace centre (applications and the desktop layer).

#include <QVariant>
#include <QVariantMap>

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    QVariant object; // invalid when the poster gave none
    QVariantMap userInfo;
};

enum class Delivery {
    // The block runs on the posting thread, before `post` returns.
    inlineOnPostingThread,
    // The block runs on the main thread: inline when posted there, otherwise queued on the main
    // queue.
    mainQueue,
};

struct ObserverToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    static NotificationCenter& workspaceCenter();

    // An empty name observes every notification.
    ObserverToken addObserver(std::string name, Delivery delivery, Block block);
    // After this returns the block is not called again, also not for posts already queued.
    void removeObserver(ObserverToken token);

    void post(const std::string& name, QVariant object = {}, QVariantMap userInfo = {});

private:
    struct Observer {
        uint64_t id;
        std::string name;
        Delivery delivery;
        Block block;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    std::mutex mutex_;
    std::vector<Observer> observers_;
    uint64_t nextId_ = 1;
    // Lets a ScopedObserver tell whether its centre still exists: a shared-instance reset may
    // destroy the centre before an older instance that holds observers on it.
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);

    friend class ScopedObserver;
};

// The shared instances behind the two centres, so a reset gives each test empty buses.
struct DefaultNotificationCenter : NotificationCenter {};
struct WorkspaceNotificationCenter : NotificationCenter {};

// Removes its observer when destroyed.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, ObserverToken token)
        : center_(&center)
        , centerAlive_(center.lifetime_)
        , token_(token) {}
    ~ScopedObserver() { reset(); }
    ScopedObserver(ScopedObserver&& other) noexcept { *this = std::move(other); }
    ScopedObserver& operator=(ScopedObserver&& other) noexcept {
        if (this != &other) {
            reset();
            center_ = std::exchange(other.center_, nullptr);
            centerAlive_ = std::exchange(other.centerAlive_, {});
            token_ = std::exchange(other.token_, {});
        }
        return *this;
    }
    void reset() {
        // A centre that is gone took its observers with it.
        if (center_ && token_ && !centerAlive_.expired()) {
            center_->removeObserver(token_);
        }
        center_ = nullptr;
        centerAlive_.reset();
        token_ = {};
    }

private:
    NotificationCenter* center_ = nullptr;
    std::weak_ptr<const int> centerAlive_;
    ObserverToken token_;
};

} // namespace platform
