#pragma once

// A view that appears by growing from a smaller scale about its centre as it fades in, and
// disappears the same way it came. At presence 0 it is at `hiddenScale`, transparent and hidden;
// at 1 full size and opaque. A hidden scale of 1 is a pure fade.
//
// The view is drawn through a graphics effect only while it is on its way; at rest it paints
// as usual.

#include "Components/ViewTransition.h"

#include <functional>

class QGraphicsEffect;

class ScaleFadeTransition : public ViewTransition {
public:
    // The view starts present. `onStep` is called after every step (an owner that lays the
    // view out by its presence relayouts there).
    ScaleFadeTransition(QWidget& view, double hiddenScale, std::function<void()> onStep = {});

    // The transition of `view`, if it has one.
    static ScaleFadeTransition* of(const QWidget& view);
    // How present `view` is: its transition's presence, or 1 without one.
    static double presenceOf(const QWidget& view);

    double scale() const;
    double opacity() const;

protected:
    void apply() override;

private:
    double hiddenScale_;
    // Owned by the view, which deletes it when it is replaced.
    QPointer<QGraphicsEffect> effect_;
};
