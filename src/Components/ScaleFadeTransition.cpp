#include "Components/ScaleFadeTransition.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kScaleFadeName = "ScaleFadeTransition";

// Draws the view's picture scaled about its centre, at an opacity.
class ScaleFadeEffect : public QGraphicsEffect {
public:
    explicit ScaleFadeEffect(QObject* parent)
        : QGraphicsEffect(parent) {}

    void set(double scale, double opacity) {
        if (scale == scale_ && opacity == opacity_) {
            return;
        }
        scale_ = scale;
        opacity_ = opacity;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0.0 || scale_ <= 0.0) {
            return;
        }
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = bounds.center();
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double scale_ = 1.0;
    double opacity_ = 1.0;
};

} // namespace

ScaleFadeTransition::ScaleFadeTransition(QWidget& view, double hiddenScale,
                                         std::function<void()> onStep)
    : QObject(&view)
    , view_(&view)
    , hiddenScale_(hiddenScale)
    , onStep_(std::move(onStep)) {
    setObjectName(kScaleFadeName);
    auto* effect = new ScaleFadeEffect(&view);
    effect->setEnabled(false);
    effect_ = effect;
    view.setGraphicsEffect(effect);
    presence_.setChanged([this] { stepped(); });
}

ScaleFadeTransition::~ScaleFadeTransition() {
    presence_.setChanged({});
}

ScaleFadeTransition* ScaleFadeTransition::of(const QWidget& view) {
    // By name: the class has no meta-object of its own to cast with.
    return static_cast<ScaleFadeTransition*>(
        view.findChild<QObject*>(kScaleFadeName, Qt::FindDirectChildrenOnly));
}

double ScaleFadeTransition::presenceOf(const QWidget& view) {
    const ScaleFadeTransition* transition = of(view);
    return transition != nullptr ? transition->presence() : 1.0;
}

double ScaleFadeTransition::scale() const {
    return AnimatedValue::mix(hiddenScale_, 1.0, presence_.value());
}

double ScaleFadeTransition::opacity() const {
    return std::clamp(presence_.value(), 0.0, 1.0);
}

void ScaleFadeTransition::enter(const AnimationCurve& curve, std::function<void()> done) {
    done_ = nullptr;
    if (view_ && view_->isHidden()) {
        // From nothing, whatever it was left at.
        presence_.setValue(0.0);
        apply();
        view_->show();
    }
    animate(1.0, curve, std::move(done));
}

void ScaleFadeTransition::leave(const AnimationCurve& curve, std::function<void()> done) {
    animate(0.0, curve, std::move(done));
}

void ScaleFadeTransition::setPresence(double presence) {
    done_ = nullptr;
    presence_.setValue(presence);
    if (view_ && presence > 0.0) {
        view_->show();
    }
    stepped();
}

void ScaleFadeTransition::animate(double target, const AnimationCurve& curve,
                                  std::function<void()> done) {
    done_ = std::move(done);
    presence_.animateTo(target, curve);
    // Already resting there: nothing to wait for.
    if (!presence_.isAnimating()) {
        stepped();
    }
}

void ScaleFadeTransition::stepped() {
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

void ScaleFadeTransition::apply() {
    if (!effect_) {
        return;
    }
    // A spring passes 1 on its way: opaque from then on. The effect, which costs every repaint
    // a picture of the view, is off while the view rests in place.
    auto* effect = static_cast<ScaleFadeEffect*>(effect_.data());
    effect->set(scale(), opacity());
    effect->setEnabled(presence_.isAnimating() || presence_.value() != 1.0);
}
