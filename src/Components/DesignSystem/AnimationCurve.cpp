#include "Components/DesignSystem/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A spring is taken as at rest once its displacement envelope is below this fraction.
constexpr double kSpringRestThreshold = 0.001;

// The y of a cubic Bézier from (0,0) to (1,1) with the control points (x1,y1), (x2,y2), at the
// x given, solved by bisection (x is monotonic in the parameter for these curves).
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    auto coordinate = [](double p1, double p2, double t) {
        const double u = 1.0 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double low = 0.0;
    double high = 1.0;
    double t = x;
    for (int i = 0; i < 40; ++i) {
        t = (low + high) / 2;
        if (coordinate(x1, x2, t) < x) {
            low = t;
        } else {
            high = t;
        }
    }
    return coordinate(y1, y2, t);
}

double angularFrequency(double response) {
    return 2 * std::numbers::pi / std::max(response, 1e-6);
}

} // namespace

AnimationCurve AnimationCurve::easeInOut(double duration) {
    return {Kind::easeInOut, duration, 0, 0, 0};
}

AnimationCurve AnimationCurve::easeIn(double duration) {
    return {Kind::easeIn, duration, 0, 0, 0};
}

AnimationCurve AnimationCurve::easeOut(double duration) {
    return {Kind::easeOut, duration, 0, 0, 0};
}

AnimationCurve AnimationCurve::spring(double response, double dampingFraction,
                                      double blendDuration) {
    return {Kind::spring, 0, response, dampingFraction, blendDuration};
}

double AnimationCurve::duration() const {
    if (kind_ != Kind::spring) {
        return duration_;
    }
    const double zeta = std::clamp(dampingFraction_, 0.01, 1.0);
    const double omega = angularFrequency(response_);
    return -std::log(kSpringRestThreshold) / (zeta * omega);
}

double AnimationCurve::progress(double elapsed) const {
    const double length = duration();
    if (elapsed <= 0) {
        return 0.0;
    }
    if (elapsed >= length || length <= 0) {
        return 1.0;
    }
    switch (kind_) {
    case Kind::easeInOut:
        return cubicBezier(0.42, 0.0, 0.58, 1.0, elapsed / length);
    case Kind::easeIn:
        return cubicBezier(0.42, 0.0, 1.0, 1.0, elapsed / length);
    case Kind::easeOut:
        return cubicBezier(0.0, 0.0, 0.58, 1.0, elapsed / length);
    case Kind::spring:
        break;
    }
    const double zeta = std::clamp(dampingFraction_, 0.01, 1.0);
    const double omega = angularFrequency(response_);
    const double decay = std::exp(-zeta * omega * elapsed);
    if (zeta >= 1.0) {
        return 1.0 - decay * (1.0 + omega * elapsed);
    }
    const double damped = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - decay * (std::cos(damped * elapsed) +
                          zeta * omega / damped * std::sin(damped * elapsed));
}
