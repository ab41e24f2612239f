// Where the pointer is, asked of the X server on a connection and a thread of its own, for the
// movement that sends no input event.
//
// XInput raw events tell of every movement a pointer device makes, relative (a mouse) or
// absolute (a tablet, an absolute virtual pointer, XTest). A pointer that is warped (a program
// or a remote desktop placing it with XWarpPointer, as `xdotool mousemove` does) moves without
// any device event, so nothing but asking sees it.
//
// Asking costs a wake-up of this program and of the X server each time, so the poll asks often
// only while the pointer is in use: quickly while it moves (by events or by warps) and for a
// while after, once a second once it has rested, and not at all while nobody wants to know.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::x11 {

// How often the pointer is asked for while it moves: hovering follows a warped pointer this
// much later at most.
inline constexpr std::chrono::milliseconds kPointerPollInterval{50};
// Still this long, the pointer counts as resting.
inline constexpr std::chrono::milliseconds kPointerPollSettleTime{2000};
// How often a resting pointer is asked for: the first warp after a rest is followed this much
// later at most.
inline constexpr std::chrono::milliseconds kPointerPollRestingInterval{1000};

class PointerPoll {
public:
    // A position of the root window the pointer was found at, different from the one before
    // (or after input events moved it), and whether a mouse button was held then.
    using Moved = std::function<void(int x, int y, bool buttonHeld)>;

    // What the poll's thread is doing.
    enum class Pace {
        following, // every kPointerPollInterval
        resting,   // every kPointerPollRestingInterval
        stopped,   // nothing until it is wanted again
    };

    // Starts asking, wanted, and calls `moved` (on the poll's thread) for each change; none,
    // with the reason in `whyNot`, when the display cannot be reached. Where the pointer is
    // when it starts is asked before this returns, so that a warp at any moment after it is
    // reported, also one that comes before the poll's first sample.
    static std::unique_ptr<PointerPoll> start(Moved moved, std::string* whyNot = nullptr);

    // Whether anybody needs to hear of the pointer's movement (any thread). Unwanted, the poll
    // asks nothing; wanted again, its first answer reports a position other than the last one
    // it reported.
    void setWanted(bool wanted);

    // Input events moved the pointer (any thread). The next sample is reported even where it
    // finds the pointer where the last one did: the events may have taken it away and a warp
    // brought it back between two samples, and whoever heard of the events saw it away. A
    // resting poll follows again at once.
    void noteEventMovement();

    Pace pace() const;

    // Stops the thread; no call of `moved` starts after it returns.
    ~PointerPoll();
    PointerPoll(const PointerPoll&) = delete;
    PointerPoll& operator=(const PointerPoll&) = delete;

private:
    struct Impl;
    explicit PointerPoll(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::x11
