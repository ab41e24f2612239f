#include "Components/DesignSystem/AnimatedValue.h"

AnimatedValue::AnimatedValue(double initial, Changed changed)
    : value_(initial)
    , target_(initial)
    , changed_(std::move(changed)) {}

void AnimatedValue::animateTo(double target, const AnimationCurve& curve) {
    if (target == target_ && (animation_.isRunning() || value_ == target)) {
        return;
    }
    target_ = target;
    const double from = value_;
    // Set before the first step, which runs before the animation's timer does.
    animating_ = true;
    animation_.run(curve, [this, from, target](double progress) {
        const bool last = progress >= 1.0 && !animation_.isRunning();
        // The last step lands exactly on the target, also after a spring's overshoot.
        value_ = last ? target : mix(from, target, progress);
        if (last) {
            animating_ = false;
        }
        notify();
    });
}

void AnimatedValue::setValue(double value) {
    animation_.stop();
    animating_ = false;
    const bool differs = value != value_;
    value_ = value;
    target_ = value;
    if (differs) {
        notify();
    }
}

void AnimatedValue::notify() {
    // Copied: the callback may replace itself.
    const Changed changed = changed_;
    if (changed) {
        changed();
    }
}
