#include "platform/x11/PointerPoll.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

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
    std::chrono::milliseconds interval{};
    Moved moved;
    std::atomic<bool> eventMovement{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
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

    void run() {
        std::optional<PolledPosition> last;
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, interval, [this] { return stopping; })) {
            lock.unlock();
            const bool movedByEvents = eventMovement.exchange(false);
            const auto reply =
                takeReply(connection, xcb_query_pointer_reply, xcb_query_pointer(connection, root),
                          kPollWho, "reading the pointer", root);
            if (!reply && xcb_connection_has_error(connection) != 0) {
                return; // the server is gone; the input connection reports it
            }
            // Only the pointer's own screen tells where it is.
            if (reply && reply->same_screen != 0) {
                const PolledPosition now{reply->root_x, reply->root_y};
                if (last && (now != *last || movedByEvents)) {
                    moved(now.x, now.y, (reply->mask & kAnyPolledButton) != 0);
                }
                last = now;
            }
            lock.lock();
        }
    }
};

std::unique_ptr<PointerPoll> PointerPoll::start(std::chrono::milliseconds interval, Moved moved,
                                                std::string* whyNot) {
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
    impl->interval = interval;
    impl->moved = std::move(moved);
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<PointerPoll>(new PointerPoll(std::move(impl)));
}

PointerPoll::PointerPoll(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

PointerPoll::~PointerPoll() = default;

void PointerPoll::noteEventMovement() {
    impl_->eventMovement.store(true);
}

} // namespace platform::x11
