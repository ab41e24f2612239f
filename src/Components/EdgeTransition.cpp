#include "Components/EdgeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
const char* const kName = "EdgeTransition";
} // namespace

EdgeTransition::EdgeTransition(QWidget& view, Edge edge, std::function<QPoint()> home)
    : QObject(&view)
    , view_(&view)
    , edge_(edge)
    , home_(std::move(home)) {
    setObjectName(kName);
    effect_ = new QGraphicsOpacityEffect(&view);
    effect_->setEnabled(false);
    view.setGraphicsEffect(effect_);
    presence_.setChanged([this] { stepped(); });
}

EdgeTransition::~EdgeTransition() {
    presence_.setChanged({});
}

EdgeTransition* EdgeTransition::of(const QWidget& view) {
    // By name: the class has no meta-object of its own to cast with.
    return static_cast<EdgeTransition*>(
        view.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
}

void EdgeTransition::enter(const AnimationCurve& curve, std::function<void()> done) {
    done_ = nullptr;
    if (view_ && view_->isHidden()) {
        // From beyond the edge, whatever it was left at.
        presence_.setValue(0.0);
        place();
        view_->show();
    }
    animate(1.0, curve, std::move(done));
}

void EdgeTransition::leave(const AnimationCurve& curve, std::function<void()> done) {
    animate(0.0, curve, std::move(done));
}

void EdgeTransition::setPresence(double presence) {
    done_ = nullptr;
    presence_.setValue(presence);
    stepped();
}

void EdgeTransition::animate(double target, const AnimationCurve& curve,
                             std::function<void()> done) {
    done_ = std::move(done);
    presence_.animateTo(target, curve);
    // Already resting there: nothing to wait for.
    if (!presence_.isAnimating()) {
        stepped();
    }
}

void EdgeTransition::stepped() {
    place();
    if (presence_.isAnimating() || !view_) {
        return;
    }
    if (presence_.value() <= 0.0) {
        view_->hide();
    }
    if (done_) {
        const std::function<void()> done = std::move(done_);
        done_ = nullptr;
        done();
    }
}

void EdgeTransition::place() {
    if (!view_) {
        return;
    }
    // A spring passes 1 on its way: opaque from then on, and the effect (which only costs every
    // repaint) switched off while the view is in place.
    const double presence = presence_.value();
    const double opacity = std::clamp(presence, 0.0, 1.0);
    if (effect_) {
        effect_->setOpacity(opacity);
        effect_->setEnabled(opacity < 1.0);
    }
    const QPoint home = home_ ? home_() : view_->pos();
    QPoint away;
    switch (edge_) {
    case Edge::trailing: {
        const int containerWidth = view_->parentWidget() ? view_->parentWidget()->width() : 0;
        away = QPoint(containerWidth - home.x(), 0);
        break;
    }
    case Edge::top:
        away = QPoint(0, -(home.y() + view_->height()));
        break;
    }
    const double beyond = 1.0 - presence;
    view_->move(home + QPoint(static_cast<int>(std::lround(away.x() * beyond)),
                              static_cast<int>(std::lround(away.y() * beyond))));
}
