#pragma once

// A view that enters by moving in from one edge of its container while it fades in, and leaves
// the same way it came. Its presence runs from 0 (just beyond the edge, transparent, hidden) to
// 1 (in the place its layout or owner gives it, opaque); a new target takes over from where the
// view stands, so a transition interrupted half-way turns round without a jump.
//
// The transition is owned by the view (a child object) and ends with it.

#include "Components/DesignSystem/AnimatedValue.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;
class QWidget;

class EdgeTransition : public QObject {
public:
    enum class Edge {
        top,
        trailing,
    };

    // `home` gives the view's resting position in its parent, asked on every step (so a resize
    // during the transition is followed). The view starts present.
    EdgeTransition(QWidget& view, Edge edge, std::function<QPoint()> home);
    ~EdgeTransition() override;

    // The transition of `view`, if it has one.
    static EdgeTransition* of(const QWidget& view);

    double presence() const { return presence_.value(); }
    bool isTransitioning() const { return presence_.isAnimating(); }
    // Whether the view is on its way in or in place.
    bool isEntering() const { return presence_.target() > 0; }

    // Enters (shows the view first) or leaves; `done` runs once the view rests at the end of
    // this transition (not when another one replaces it). After leaving, the view is hidden.
    void enter(const AnimationCurve& curve, std::function<void()> done = {});
    void leave(const AnimationCurve& curve, std::function<void()> done = {});
    // Puts the view at a presence at once (0 hides it).
    void setPresence(double presence);

    // Places the view for its current presence (the owner calls it after laying the view out).
    void place();

private:
    void animate(double target, const AnimationCurve& curve, std::function<void()> done);
    void stepped();

    QPointer<QWidget> view_;
    Edge edge_;
    std::function<QPoint()> home_;
    // Owned by the view, which deletes it when it is replaced.
    QPointer<QGraphicsOpacityEffect> effect_;
    AnimatedValue presence_{1.0};
    std::function<void()> done_;
};
