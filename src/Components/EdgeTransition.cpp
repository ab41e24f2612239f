#include "Components/EdgeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
const char* const kEdgeTransitionName = "EdgeTransition";
} // namespace

EdgeTransition::EdgeTransition(QWidget& view, Edge edge, std::function<QPoint()> home)
    : ViewTransition(view, kEdgeTransitionName)
    , edge_(edge)
    , home_(std::move(home)) {
    effect_ = new QGraphicsOpacityEffect(&view);
    effect_->setEnabled(false);
    view.setGraphicsEffect(effect_);
}

EdgeTransition* EdgeTransition::of(const QWidget& view) {
    return find<EdgeTransition>(view, kEdgeTransitionName);
}

void EdgeTransition::place() {
    QWidget* view = this->view();
    if (view == nullptr) {
        return;
    }
    // A spring passes 1 on its way: opaque from then on, and the effect (which only costs every
    // repaint) switched off while the view is in place.
    const double opacity = std::clamp(presence(), 0.0, 1.0);
    if (effect_) {
        effect_->setOpacity(opacity);
        effect_->setEnabled(opacity < 1.0);
    }
    const QPoint home = home_ ? home_() : view->pos();
    QPoint away;
    switch (edge_) {
    case Edge::trailing: {
        const int containerWidth = view->parentWidget() ? view->parentWidget()->width() : 0;
        away = QPoint(containerWidth - home.x(), 0);
        break;
    }
    case Edge::top:
        away = QPoint(0, -(home.y() + view->height()));
        break;
    }
    const double beyond = 1.0 - presence();
    view->move(home + QPoint(static_cast<int>(std::lround(away.x() * beyond)),
                             static_cast<int>(std::lround(away.y() * beyond))));
}
