#pragma once

// The timing of a short view animation: an easing curve over a duration, or a spring. Progress
// runs from 0 at the start to 1 at rest; a spring may pass 1 on its way.

class AnimationCurve {
public:
    enum class Kind {
        easeInOut,
        easeIn,
        easeOut,
        spring,
    };

    static AnimationCurve easeInOut(double duration);
    static AnimationCurve easeIn(double duration);
    static AnimationCurve easeOut(double duration);
    static AnimationCurve spring(double response, double dampingFraction, double blendDuration);

    Kind kind() const { return kind_; }
    // The easing curves' length; for a spring, the time it takes to come to rest.
    double duration() const;
    double response() const { return response_; }
    double dampingFraction() const { return dampingFraction_; }
    double blendDuration() const { return blendDuration_; }

    // Progress `elapsed` seconds after the start; 1 from `duration()` on.
    double progress(double elapsed) const;

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    AnimationCurve(Kind kind, double duration, double response, double damping, double blend)
        : kind_(kind)
        , duration_(duration)
        , response_(response)
        , dampingFraction_(damping)
        , blendDuration_(blend) {}

    Kind kind_;
    double duration_;
    double response_;
    double dampingFraction_;
    double blendDuration_;
};
