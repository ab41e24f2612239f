#pragma once

// A number that follows its target along an AnimationCurve, the way an animated view property
// does: a new target takes over from wherever the value stands, so an animation interrupted
// half-way turns round smoothly instead of jumping. Runs on the dispatch layer's clock (the
// manual clock in tests). `changed` is called after every step, including the last.

#include "Components/DesignSystem/AnimationCurve.h"
#include "Components/DesignSystem/ViewAnimation.h"

#include <functional>

class AnimatedValue {
public:
    using Changed = std::function<void()>;

    explicit AnimatedValue(double initial = 0, Changed changed = {});
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    void setChanged(Changed changed) { changed_ = std::move(changed); }

    double value() const { return value_; }
    double target() const { return target_; }
    bool isAnimating() const { return animating_; }

    // Moves to `target` along `curve`; nothing starts when the value already rests there.
    void animateTo(double target, const AnimationCurve& curve);
    // Jumps to `value` at once, ending a running animation.
    void setValue(double value);

    // The value between `from` (at 0) and `to` (at 1), for mixing a view's two looks.
    static double mix(double from, double to, double amount) { return from + (to - from) * amount; }

private:
    void notify();

    double value_;
    double target_;
    bool animating_ = false;
    Changed changed_;
    ViewAnimation animation_;
};
