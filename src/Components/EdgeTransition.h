#pragma once

// A view that enters by moving in from one edge of its container while it fades in, and leaves
// the same way it came. At presence 0 it stands just beyond the edge, transparent and hidden; at
// 1 in the place its layout or owner gives it, opaque.

#include "Components/ViewTransition.h"

#include <QPoint>

#include <functional>

class QGraphicsOpacityEffect;

class EdgeTransition : public ViewTransition {
public:
    enum class Edge {
        top,
        trailing,
    };

    // `home` gives the view's resting position in its parent, asked on every step (so a resize
    // during the transition is followed). The view starts present.
    EdgeTransition(QWidget& view, Edge edge, std::function<QPoint()> home);

    // The transition of `view`, if it has one.
    static EdgeTransition* of(const QWidget& view);

    // Places the view for its current presence (the owner calls it after laying the view out).
    void place();

protected:
    void apply() override { place(); }

private:
    Edge edge_;
    std::function<QPoint()> home_;
    // Owned by the view, which deletes it when it is replaced.
    QPointer<QGraphicsOpacityEffect> effect_;
};
