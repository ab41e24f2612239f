#pragma once

// Steps a view property along an AnimationCurve, frame by frame on the main queue, so animated
// views run on the same clock as everything else (the manual clock in tests).

#include "Components/DesignSystem/AnimationCurve.h"

#include <functional>
#include <memory>

namespace platform::dispatch {
class RepeatingTimer;
}

class ViewAnimation {
public:
    // `step` receives the curve's progress, ending with exactly 1.
    using Step = std::function<void(double progress)>;

    ViewAnimation();
    ~ViewAnimation();
    ViewAnimation(const ViewAnimation&) = delete;
    ViewAnimation& operator=(const ViewAnimation&) = delete;

    // Starts at progress 0, replacing a running animation (which does not get its final step).
    void run(const AnimationCurve& curve, Step step);
    void stop();
    bool isRunning() const;

    static constexpr double kFrameInterval = 1.0 / 60.0;

private:
    void frame();

    std::unique_ptr<platform::dispatch::RepeatingTimer> timer_;
    AnimationCurve curve_ = AnimationCurve::easeOut(0);
    Step step_;
    double start_ = 0;
};
