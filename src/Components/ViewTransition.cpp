#include "Components/ViewTransition.h"

ViewTransition::ViewTransition(QWidget& view, const char* name, std::function<void()> onStep)
    : QObject(&view)
    , view_(&view)
    , onStep_(std::move(onStep)) {
    setObjectName(name);
    presence_.setChanged([this] { stepped(); });
}

ViewTransition::~ViewTransition() {
    presence_.setChanged({});
}

void ViewTransition::enter(const AnimationCurve& curve, std::function<void()> done) {
    done_ = nullptr;
    if (view_ && view_->isHidden()) {
        // From nothing, whatever it was left at.
        presence_.setValue(0.0);
        apply();
        view_->show();
    }
    animate(1.0, curve, std::move(done));
}

void ViewTransition::leave(const AnimationCurve& curve, std::function<void()> done) {
    animate(0.0, curve, std::move(done));
}

void ViewTransition::setPresence(double presence) {
    done_ = nullptr;
    presence_.setValue(presence);
    if (view_ && presence > 0.0) {
        view_->show();
    }
    stepped();
}

void ViewTransition::animate(double target, const AnimationCurve& curve,
                             std::function<void()> done) {
    done_ = std::move(done);
    presence_.animateTo(target, curve);
    // Already resting there: nothing to wait for.
    if (!presence_.isAnimating()) {
        stepped();
    }
}

void ViewTransition::stepped() {
    apply();
    if (onStep_) {
        onStep_();
    }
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
