#include "Components/DesignSystem/ViewAnimation.h"

#include "platform/Dispatch.h"
#include "platform/RepeatingTimer.h"

// One timer for the object's life: a step may start a new animation from inside the timer's
// own callback, which must not destroy the timer that is running it.
ViewAnimation::ViewAnimation()
    : timer_(std::make_unique<platform::dispatch::RepeatingTimer>(kFrameInterval,
                                                                  [this] { frame(); })) {}
ViewAnimation::~ViewAnimation() = default;

void ViewAnimation::run(const AnimationCurve& curve, Step step) {
    stop();
    curve_ = curve;
    step_ = std::move(step);
    start_ = platform::dispatch::monotonicNow();
    if (step_) {
        step_(0.0);
    }
    if (curve_.duration() <= 0) {
        if (step_) {
            step_(1.0);
        }
        return;
    }
    timer_->start();
}

void ViewAnimation::stop() {
    timer_->stop();
}

bool ViewAnimation::isRunning() const {
    return timer_->isRunning();
}

void ViewAnimation::frame() {
    const double elapsed = platform::dispatch::monotonicNow() - start_;
    const bool finished = elapsed >= curve_.duration();
    if (finished) {
        timer_->stop();
    }
    // Copied: the step may start another animation on this object.
    const Step step = step_;
    if (step) {
        step(finished ? 1.0 : curve_.progress(elapsed));
    }
}
