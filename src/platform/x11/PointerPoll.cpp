#include "platform/x11/PointerPoll.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform::x11 {

namespace {

constexpr const char* kPollWho = "X11 pointer poll";
constexpr uint16_t kAnyPolledButton = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                      XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

struct PolledPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const PolledPosition&, const PolledPosition&) = default;
};

} // namespace

struct PointerPoll::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    Moved moved;
    // Where the pointer was last found: at the start, then by the poll's thread only.
    std::optional<PolledPosition> last;
    std::atomic<bool> eventMovement{false};
    std::atomic<Pace> pace{Pace::following};
    std::mutex mutex;
    std::condition_variable wake;
    // Under the mutex.
    bool stopping = false;
    bool wanted = true;
    // Input events moved a resting pointer: the poll follows again at once.
    bool hurry = false;
    std::thread thread;

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    void noteEventMovement() {
        eventMovement.store(true);
        // The pace is set before the thread looks for event movement, under the mutex: either
        // it sees the movement or the hurry reaches its wait.
        if (pace.load() == Pace::resting) {
            {
                std::lock_guard lock(mutex);
                hurry = true;
            }
            wake.notify_all();
        }
    }

    void setWanted(bool now) {
        {
            std::lock_guard lock(mutex);
            if (wanted == now) {
                return;
            }
            wanted = now;
        }
        wake.notify_all();
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        Clock::time_point lastMovement = Clock::now();
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (!wanted) {
                pace.store(Pace::stopped);
                wake.wait(lock, [this] { return stopping || wanted; });
                continue;
            }
            pace.store(Pace::resting);
            const bool resting =
                Clock::now() - lastMovement >= kPointerPollSettleTime && !eventMovement.load();
            if (!resting) {
                pace.store(Pace::following);
            }
            hurry = false;
            if (wake.wait_for(lock, resting ? kPointerPollRestingInterval : kPointerPollInterval,
                              [this] { return stopping || !wanted || hurry; }) &&
                !hurry) {
                continue;
            }
            lock.unlock();
            const bool movedByEvents = eventMovement.exchange(false);
            const auto reply =
                takeReply(connection, xcb_query_pointer_reply, xcb_query_pointer(connection, root),
                          kPollWho, "reading the pointer", root);
            if (!reply && xcb_connection_has_error(connection) != 0) {
                pace.store(Pace::stopped);
                return; // the server is gone; the input connection reports it
            }
            if (movedByEvents) {
                lastMovement = Clock::now();
            }
            // Only the pointer's own screen tells where it is.
            if (reply && reply->same_screen != 0) {
                const PolledPosition now{reply->root_x, reply->root_y};
                if (last && now != *last) {
                    lastMovement = Clock::now();
                }
                // Without a place to compare with (the pointer was on another screen at the
                // start) an answer only tells where the pointer is, unless input events were
                // noted: those are reported whatever came before (a drag made only of warps may
                // have ended before this answer).
                if ((last && now != *last) || movedByEvents) {
                    moved(now.x, now.y, (reply->mask & kAnyPolledButton) != 0);
                }
                last = now;
            }
            lock.lock();
        }
    }
};

std::unique_ptr<PointerPoll> PointerPoll::start(Moved moved, std::string* whyNot) {
    auto impl = std::make_unique<Impl>();
    int screenNumber = 0;
    impl->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(impl->connection) != 0) {
        if (whyNot) {
            *whyNot = "cannot connect to the X server to follow the pointer";
        }
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    impl->root = it.data->root;
    impl->moved = std::move(moved);
    // Known from now, not from the first sample a moment later: a warp in between (hovering
    // starts to listen, then a program puts the pointer on a panel) would be taken for where the
    // pointer started, and never reported.
    const auto reply = takeReply(impl->connection, xcb_query_pointer_reply,
                                 xcb_query_pointer(impl->connection, impl->root), kPollWho,
                                 "reading where the pointer starts", impl->root);
    if (reply && reply->same_screen != 0) {
        impl->last = PolledPosition{reply->root_x, reply->root_y};
    }
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    // Named, so that whoever looks for what wakes the program finds it.
    pthread_setname_np(impl->thread.native_handle(), "pointer poll");
    return std::unique_ptr<PointerPoll>(new PointerPoll(std::move(impl)));
}

PointerPoll::PointerPoll(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

PointerPoll::~PointerPoll() = default;

void PointerPoll::setWanted(bool wanted) {
    impl_->setWanted(wanted);
}

void PointerPoll::noteEventMovement() {
    impl_->noteEventMovement();
}

PointerPoll::Pace PointerPoll::pace() const {
    return impl_->pace.load();
}

} // namespace platform::x11
