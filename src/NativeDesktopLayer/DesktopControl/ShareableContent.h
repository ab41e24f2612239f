#pragma once

// Brings the window model into line with what is really on the screens: one scan lists every
// window through the screen-capture interface, registers the applications that own windows,
// observes them, adds or refreshes every ordinary window reachable through accessibility,
// forgets the windows that are gone and announces the change on the workspace bus.
//
// Scans never overlap: a scan asked for while one runs waits for a single follow-up scan that
// serves every request made in the meantime, so a burst of window closings costs two scans.

#include "platform/AXUIElement.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The screen-capture listing could not be had (the screen-recording permission is missing, for
// instance); what() is the platform's description.
class ShareableContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ShareableContent {
public:
    static ShareableContent& shared();
    ShareableContent() = default;
    ShareableContent(const ShareableContent&) = delete;
    ShareableContent& operator=(const ShareableContent&) = delete;
    ~ShareableContent();

    // Throws ShareableContentError when the listing fails; the model is then untouched.
    QCoro::Task<void> scanForAppsAndWindows();

    // Whether `bundle` is this program's own bundle identifier; `name` is not looked at.
    static bool filter(const std::string& bundle, const std::string& name);

    // The window that has the keyboard focus system-wide (0 when its element names no window),
    // or none.
    std::optional<uint32_t> currentFocusedWindowID() const;

    // Gives the windows that were never brought to front a first z-order: by window number, the
    // focused one in front of them.
    void seedZOrderForNewWindows();

    // Whether the window can be reached through accessibility; the lookup runs on the global
    // queue and the answer comes back on the main queue.
    static QCoro::Task<bool> canFindAXElementLegacyAsync(uint32_t windowID);
    static bool canFindAXElementLegacy(uint32_t windowID);
    // The same, where the window is also an ordinary one (subrole "AXStandardWindow").
    static QCoro::Task<bool> canFindStandardWindowAsync(uint32_t windowID);

    // A scan is running (it may be waiting for a lookup).
    bool isScanning() const { return rounds_->current != nullptr; }

private:
    static std::optional<platform::AXUIElement> findAXElementLegacy(uint32_t windowID);

    // One scan and everybody waiting for it.
    struct Round {
        bool finished = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds the round by plain pointer: the awaiting frame keeps it alive, and GCC 12 destroys
    // owning members of awaiter temporaries twice.
    struct RoundAwaiter {
        Round* round;
        bool await_ready() const noexcept { return round->finished; }
        void await_suspend(std::coroutine_handle<> handle) { round->waiters.push_back(handle); }
        void await_resume() const;
    };

    // The running round and the follow-up. The scan loop holds them itself, so that a scan still
    // waiting for a lookup when the shared instances are reset finds out and stops, instead of
    // resuming into a destroyed instance and waiters that went with it.
    struct Rounds {
        std::shared_ptr<Round> current;
        std::shared_ptr<Round> pending;
        bool abandoned = false;
    };

    static QCoro::Task<void> runScans(std::shared_ptr<Rounds> rounds);
    static QCoro::Task<void> scanOnce(std::shared_ptr<Rounds> rounds);
    static void finish(const std::shared_ptr<Round>& round);

    std::shared_ptr<Rounds> rounds_ = std::make_shared<Rounds>();
};
