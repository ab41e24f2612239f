#include "qvncore/Stepper.h"

#include <algorithm>

namespace qvncore::utilities {

Stepper::Stepper(int minimum, int maximum, int step, bool wrap)
    : minimum_(std::min(minimum, maximum))
    , maximum_(std::max(minimum, maximum))
    , step_(step > 0 ? step : 1)
    , wrap_(wrap)
    , current_(minimum_) {}

void Stepper::store(int value) {
    current_ = std::clamp(value, minimum_, maximum_);
    if (onChange_) {
        onChange_(current_);
    }
}

void Stepper::setCurrentStep(int value) {
    store(value);
}

void Stepper::stepUp() {
    const long long next = static_cast<long long>(current_) + step_;
    if (next > maximum_) {
        store(wrap_ ? minimum_ : maximum_);
    } else {
        store(static_cast<int>(next));
    }
}

void Stepper::stepDown() {
    const long long next = static_cast<long long>(current_) - step_;
    if (next < minimum_) {
        store(wrap_ ? maximum_ : minimum_);
    } else {
        store(static_cast<int>(next));
    }
}

} // namespace qvncore::utilities
