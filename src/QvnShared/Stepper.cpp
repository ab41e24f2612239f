#include "QvnShared/Stepper.h"

#include "QvnShared/ModelState.h"

#include <algorithm>

namespace qvnshared {

namespace {

// Unknown raw values fall back to entry 0 rather than reading outside the table.
detail::StepperEntry& entry(StepperType type) {
    auto& steppers = detail::modelState().steppers;
    const auto index = static_cast<size_t>(type);
    return index < steppers.size() ? steppers[index] : steppers[0];
}

} // namespace

int Stepper::getPosition(StepperType type) {
    return entry(type).position;
}

int Stepper::setPosition(StepperType type, int position) {
    detail::StepperEntry& e = entry(type);
    if (position < e.min) {
        position = e.max;
    } else if (position > e.max) {
        position = e.min;
    }
    e.position = position;
    return position;
}

int Stepper::setIndex(StepperType type, int index) {
    const detail::StepperEntry& e = entry(type);
    // The bound is max / step, not (max - min) / step: entry 1 accepts indexes up to 25, whose
    // positions lie above the maximum and wrap to the minimum.
    const int bound = e.max / e.step;
    const int clamped = std::clamp(index, 0, bound);
    return setPosition(type, e.min + clamped * e.step);
}

int Stepper::getLastIndex(StepperType type) {
    const detail::StepperEntry& e = entry(type);
    return e.step > 0 ? (e.max - e.min) / e.step : 0;
}

} // namespace qvnshared
