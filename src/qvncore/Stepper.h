#pragma once

// A bounded step position (for example the dim level, 0 to 100 in steps of 1).

#include <functional>

namespace qvncore::utilities {

class Stepper {
public:
    using ChangeCallback = std::function<void(int currentStep)>;

    // With `wrap`, stepping past one end continues at the other; otherwise steps stop at the
    // ends. A step of 0 or less is taken as 1.
    Stepper(int minimum, int maximum, int step, bool wrap);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    bool wraps() const { return wrap_; }
    int currentStep() const { return current_; }

    // Values outside the range are clamped. Runs the change callback after every call.
    void setCurrentStep(int value);
    void stepUp();
    void stepDown();

    // Not run for the value the stepper starts with, only for later changes.
    void setChangeCallback(ChangeCallback callback) { onChange_ = std::move(callback); }

private:
    void store(int value);

    int minimum_;
    int maximum_;
    int step_;
    bool wrap_;
    int current_;
    ChangeCallback onChange_;
};

} // namespace qvncore::utilities
