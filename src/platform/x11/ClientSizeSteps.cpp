#include "platform/x11/ClientSizeSteps.h"

#include <algorithm>

namespace platform::x11 {

namespace {

int32_t keptLength(int32_t wanted, int32_t smallest, int32_t largest, int32_t base, int32_t step) {
    int32_t length = std::clamp(wanted, smallest, std::max(smallest, largest));
    if (step > 1 && length > base) {
        length = base + (length - base) / step * step;
        // Down to a step may fall below the smallest size: the next step up is then the nearest.
        if (length < smallest) {
            length += step;
        }
    }
    return length;
}

} // namespace

ClientSize ClientSizeSteps::kept(ClientSize wanted) const {
    return {keptLength(wanted.width, smallest.width, largest.width, base.width, step.width),
            keptLength(wanted.height, smallest.height, largest.height, base.height, step.height)};
}

ClientSizeSteps clientSizeSteps(const xcb_size_hints_t& hints) {
    ClientSizeSteps steps;
    const bool hasMin = (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) != 0;
    const bool hasBase = (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) != 0;
    // Sizes below 1 or beyond X's 16 bits are broken hints, not limits.
    const auto length = [](int32_t value) {
        return std::clamp<int32_t>(value, 1, 32767);
    };
    if (hasMin || hasBase) {
        steps.smallest = {length(hasMin ? hints.min_width : hints.base_width),
                          length(hasMin ? hints.min_height : hints.base_height)};
        steps.base = {
            std::clamp<int32_t>(hasBase ? hints.base_width : hints.min_width, 0, 32767),
            std::clamp<int32_t>(hasBase ? hints.base_height : hints.min_height, 0, 32767)};
    }
    if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) != 0 && hints.max_width > 0 &&
        hints.max_height > 0) {
        steps.largest = {length(hints.max_width), length(hints.max_height)};
    }
    if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) != 0) {
        steps.step = {length(hints.width_inc), length(hints.height_inc)};
    }
    return steps;
}

} // namespace platform::x11
