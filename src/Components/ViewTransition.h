#pragma once

// What every view transition shares: a presence that runs from 0 (gone, hidden) to 1 (in place,
// as laid out) along an animation curve on the dispatch layer's clock, shown and hidden at its
// ends, and a `done` step once it rests. A new target takes over from where the view stands,
// so a transition interrupted half-way turns round without a jump. A subclass says how the
// view looks at a presence (`apply`); EdgeTransition and ScaleFadeTransition are the two.
//
// The transition is owned by the view (a child object) and ends with it.

#include "Components/DesignSystem/AnimatedValue.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class ViewTransition : public QObject {
public:
    ~ViewTransition() override;

    double presence() const { return presence_.value(); }
    bool isTransitioning() const { return presence_.isAnimating(); }
    // Whether the view is on its way in or in place.
    bool isEntering() const { return presence_.target() > 0; }

    // Enters (shows the view first) or leaves; `done` runs once the view rests at the end of
    // this transition (not when another one replaces it). After leaving, the view is hidden.
    void enter(const AnimationCurve& curve, std::function<void()> done = {});
    void leave(const AnimationCurve& curve, std::function<void()> done = {});
    // Puts the view at a presence at once (0 hides it, anything else shows it).
    void setPresence(double presence);

protected:
    // `name` finds the transition again among the view's children (`find`). `onStep` is
    // called after every step (an owner that lays the view out by its presence relayouts
    // there). The view starts present.
    ViewTransition(QWidget& view, const char* name, std::function<void()> onStep = {});

    // The transition of `view` named `name`, if it has one.
    template <class Transition> static Transition* find(const QWidget& view, const char* name) {
        // By name: the transitions have no meta-object of their own to cast with.
        return static_cast<Transition*>(view.findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    }

    // Gives the view its look for the current presence.
    virtual void apply() = 0;

    QWidget* view() const { return view_; }

private:
    void animate(double target, const AnimationCurve& curve, std::function<void()> done);
    void stepped();

    QPointer<QWidget> view_;
    std::function<void()> onStep_;
    AnimatedValue presence_{1.0};
    std::function<void()> done_;
};
