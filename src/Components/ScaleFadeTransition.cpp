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
    : ViewTransition(view, kScaleFadeName, std::move(onStep))
    , hiddenScale_(hiddenScale) {
    auto* effect = new ScaleFadeEffect(&view);
    effect->setEnabled(false);
    effect_ = effect;
    view.setGraphicsEffect(effect);
}

ScaleFadeTransition* ScaleFadeTransition::of(const QWidget& view) {
    return find<ScaleFadeTransition>(view, kScaleFadeName);
}

double ScaleFadeTransition::presenceOf(const QWidget& view) {
    const ScaleFadeTransition* transition = of(view);
    return transition != nullptr ? transition->presence() : 1.0;
}

double ScaleFadeTransition::scale() const {
    return AnimatedValue::mix(hiddenScale_, 1.0, presence());
}

double ScaleFadeTransition::opacity() const {
    return std::clamp(presence(), 0.0, 1.0);
}

void ScaleFadeTransition::apply() {
    if (!effect_) {
        return;
    }
    // A spring passes 1 on its way: opaque from then on. The effect, which costs every repaint
    // a picture of the view, is off while the view rests in place.
    auto* effect = static_cast<ScaleFadeEffect*>(effect_.data());
    effect->set(scale(), opacity());
    effect->setEnabled(isTransitioning() || presence() != 1.0);
}
