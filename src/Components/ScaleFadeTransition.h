#pragma once

// A view that appears by growing from a smaller scale about its centre as it fades in, and
// disappears the same way it came. Its presence runs from 0 (at `hiddenScale`, transparent,
// hidden) to 1 (full size, opaque); a new target takes over from where the view stands, so a
// transition interrupted half-way turns round without a jump. A hidden scale of 1 is a pure
// fade.
//
// The view is drawn through a graphics effect only while it is on its way; at rest it paints
// as usual. The transition is owned by the view (a child object) and ends with it.

#include "Components/DesignSystem/AnimatedValue.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QGraphicsEffect;
class QWidget;

class ScaleFadeTransition : public QObject {
public:
    // The view starts present. `onStep` is called after every step (an owner that lays the
    // view out by its presence relayouts there).
    ScaleFadeTransition(QWidget& view, double hiddenScale, std::function<void()> onStep = {});
    ~ScaleFadeTransition() override;

    // The transition of `view`, if it has one.
    static ScaleFadeTransition* of(const QWidget& view);
    // How present `view` is: its transition's presence, or 1 without one.
    static double presenceOf(const QWidget& view);

    double presence() const { return presence_.value(); }
    double scale() const;
    double opacity() const;
    bool isTransitioning() const { return presence_.isAnimating(); }
    // Whether the view is on its way in or in place.
    bool isEntering() const { return presence_.target() > 0; }

    // Enters (shows the view first) or leaves; `done` runs once the view rests at the end of
    // this transition (not when another one replaces it). After leaving, the view is hidden.
    void enter(const AnimationCurve& curve, std::function<void()> done = {});
    void leave(const AnimationCurve& curve, std::function<void()> done = {});
    // Puts the view at a presence at once (0 hides it, anything else shows it).
    void setPresence(double presence);

private:
    void animate(double target, const AnimationCurve& curve, std::function<void()> done);
    void stepped();
    void apply();

    QPointer<QWidget> view_;
    double hiddenScale_;
    std::function<void()> onStep_;
    // Owned by the view, which deletes it when it is replaced.
    QPointer<QGraphicsEffect> effect_;
    AnimatedValue presence_{1.0};
    std::function<void()> done_;
};
