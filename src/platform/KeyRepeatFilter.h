#pragma once

// One press of a held key, one action. A held key repeats: with the keyboard's plain auto-repeat
// as a release and a press of the same key at the same time (the server stamps each on its own,
// so they may lie a millisecond or two apart; no hand lets go of a key and presses it again that
// fast), over and over; with detectable auto-repeat as presses without releases. This tells a key's
// first press from its repeats. Repeats follow each other closely (the first after the keyboard's
// delay, well under a second): a press of a "held" key after a longer pause is a new one whose
// release was lost.

#include <cstdint>
#include <map>
#include <optional>

namespace platform {

class KeyRepeatFilter {
public:
    // Whether this press is a new one (not a repeat of a key held down).
    bool press(uint32_t keycode, uint32_t time);
    void release(uint32_t keycode, uint32_t time);

private:
    struct Release {
        uint32_t keycode = 0;
        uint32_t time = 0;
    };
    static constexpr uint32_t kLongestRepeatPause = 1000; // milliseconds
    static constexpr uint32_t kRepeatPairGap = 5;         // milliseconds
    // Held keys, with the time of their last press.
    std::map<uint32_t, uint32_t> held_;
    std::optional<Release> lastRelease_;
};

} // namespace platform
