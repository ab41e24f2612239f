/*
 * Drives animations with the test's own clock: `advance` moves the time forward, and the progress
 * reported to the callbacks is collected and compared afterwards. The first three tests use a
 * ViewAnimation directly, through its normal end, its replacement and its destruction. The last
 * uses an AnimatedValue, which adds a current value and a target that may change on the way.
 */
#include "Components/DesignSystem/ViewAnimation.h"
#include "ComponentTest.h"
#include "Components/DesignSystem/AnimatedValue.h"

#include <vector>

using quorvane::testing::ComponentTest;

namespace {

class ViewAnimationTest : public ComponentTest {};

TEST_F(ViewAnimationTest, StepsAlongTheCurveOnTheDispatchClockAndEndsAtOne) {
    ViewAnimation animation;
    std::vector<double> steps;
    animation.run(AnimationCurve::easeOut(0.15), [&](double p) { steps.push_back(p); });
    // The step for 0.0 arrives inside `run` itself, before any time has passed.
    ASSERT_EQ(steps, std::vector<double>{0.0});
    EXPECT_TRUE(animation.isRunning());

    advance(0.1);
    EXPECT_GT(steps.size(), 3u);
    EXPECT_LT(steps.back(), 1.0);
    // 0.1 + 0.1 = 0.2 is past the 0.15 of the curve, so the last step must be exactly 1.0, not a
    // value near it.
    advance(0.1);
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(steps.back(), 1.0);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i], steps[i - 1]);
    }
    const size_t count = steps.size();
    advance(1);
    EXPECT_EQ(steps.size(), count);
}

TEST_F(ViewAnimationTest, ANewAnimationReplacesTheRunningOne) {
    ViewAnimation animation;
    std::vector<double> first;
    std::vector<double> second;
    animation.run(AnimationCurve::easeInOut(0.2), [&](double p) { first.push_back(p); });
    advance(0.05);
    // This callback replaces the animation that is just calling it, so `run` must cope with being
    // entered from its own last step.
    animation.run(AnimationCurve::easeInOut(0.2), [&](double p) {
        second.push_back(p);
        if (p == 1.0) {
            // Starting another from the last step must be safe.
            animation.run(AnimationCurve::easeOut(0), [](double) {});
        }
    });
    // Counted after the replacement, so a late step of the first animation would show as a
    // difference.
    const size_t firstCount = first.size();
    advance(1);
    EXPECT_EQ(first.size(), firstCount);
    EXPECT_NE(first.back(), 1.0);
    EXPECT_EQ(second.back(), 1.0);
    EXPECT_FALSE(animation.isRunning());
}

TEST_F(ViewAnimationTest, StopsWhenDestroyed) {
    // The counter outlives the animation, so a step still delivered after its destruction would be
    // seen.
    int steps = 0;
    {
        ViewAnimation animation;
        animation.run(AnimationCurve::easeInOut(0.2), [&](double) { ++steps; });
    }
    const int atDestruction = steps;
    advance(1);
    EXPECT_EQ(steps, atDestruction);
}

TEST_F(ViewAnimationTest, AnAnimatedValueTurnsRoundFromWhereItStandsAndLandsOnItsTarget) {
    std::vector<double> seen;
    AnimatedValue value(0.0);
    value.setChanged([&] {
        seen.push_back(value.value());
        // Animating from the very first step on.
        EXPECT_TRUE(value.isAnimating() || value.value() == value.target());
    });
    value.animateTo(1.0, AnimationCurve::easeInOut(0.2));
    EXPECT_TRUE(value.isAnimating());
    advance(0.1);
    const double halfway = value.value();
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);

    value.animateTo(0.0, AnimationCurve::spring(0.3, 0.6, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), halfway) << "no jump when the target changes";
    advance(3.0);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 0.0) << "exactly, after the spring's overshoot";
    bool overshot = false;
    for (double v : seen) {
        overshot = overshot || v < 0.0;
    }
    EXPECT_TRUE(overshot) << "an underdamped spring passes its target";

    // A target it already rests at starts nothing.
    const size_t count = seen.size();
    value.animateTo(0.0, AnimationCurve::easeOut(0.15));
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(seen.size(), count);
}

} // namespace
