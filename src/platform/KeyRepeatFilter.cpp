#include "platform/KeyRepeatFilter.h"

namespace platform {

bool KeyRepeatFilter::press(uint32_t keycode, uint32_t time) {
    const bool repeatPair = lastRelease_ && lastRelease_->keycode == keycode &&
                            time - lastRelease_->time <= kRepeatPairGap;
    lastRelease_.reset();
    const auto held = held_.find(keycode);
    const bool repeat =
        repeatPair || (held != held_.end() && time - held->second <= kLongestRepeatPause);
    held_[keycode] = time;
    return !repeat;
}

void KeyRepeatFilter::release(uint32_t keycode, uint32_t time) {
    held_.erase(keycode);
    lastRelease_ = Release{keycode, time};
}

} // namespace platform
