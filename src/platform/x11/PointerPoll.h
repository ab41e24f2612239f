// Where the pointer is, asked of the X server at a steady pace on a connection and a thread of
// its own, for the movement that sends no input event.
//
// XInput raw events tell of every movement a pointer device makes, relative (a mouse) or
// absolute (a tablet, an absolute virtual pointer, XTest). A pointer that is warped (a program
// or a remote desktop placing it with XWarpPointer, as `xdotool mousemove` does) moves without
// any device event, so nothing but asking sees it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::x11 {

class PointerPoll {
public:
    // A position of the root window the pointer was found at, different from the one before
    // (or after input events moved it), and whether a mouse button was held then.
    using Moved = std::function<void(int x, int y, bool buttonHeld)>;

    // Asks every `interval` and calls `moved` (on the poll's thread) for each change; none, with
    // the reason in `whyNot`, when the display cannot be reached.
    static std::unique_ptr<PointerPoll> start(std::chrono::milliseconds interval, Moved moved,
                                              std::string* whyNot = nullptr);

    // Input events moved the pointer (any thread). The next sample is reported even where it
    // finds the pointer where the last one did: the events may have taken it away and a warp
    // brought it back between two samples, and whoever heard of the events saw it away.
    void noteEventMovement();

    // Stops the thread; no call of `moved` starts after it returns.
    ~PointerPoll();
    PointerPoll(const PointerPoll&) = delete;
    PointerPoll& operator=(const PointerPoll&) = delete;

private:
    struct Impl;
    explicit PointerPoll(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// How often the pointer is asked for: hovering follows a warped pointer this much later at most.
inline constexpr std::chrono::milliseconds kPointerPollInterval{50};

} // namespace platform::x11
