#include "Components/ScaleFadeTransition.h"

#include "Components/ScaleOpacityEffect.h"

#include <QWidget>

#include <algorithm>

namespace {

const char* const kScaleFadeName = "ScaleFadeTransition";

} // namespace

ScaleFadeTransition::ScaleFadeTransition(QWidget& view, double hiddenScale,
                                         std::function<void()> onStep)
    : ViewTransition(view, kScaleFadeName, std::move(onStep))
    , hiddenScale_(hiddenScale) {
    auto* effect = new ScaleOpacityEffect(&view);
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
    auto* effect = static_cast<ScaleOpacityEffect*>(effect_.data());
    effect->set(scale(), opacity());
    effect->setEnabled(isTransitioning() || presence() != 1.0);
}
