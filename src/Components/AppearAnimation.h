#pragma once

// A view's entry: after a delay it fades in from transparent and slides by `offset` points
// into the place its layout gives it (negative: from above). Runs on the dispatch layer's
// clock, so tests drive it with the manual clock. The widget is transparent until it starts.

#include "Components/DesignSystem/AnimationCurve.h"

class QWidget;

namespace AppearAnimation {

void run(QWidget& view, double delay, const AnimationCurve& curve, double offset = 0);
// Whether the entry of `view` has finished (or never ran).
bool isDone(const QWidget& view);

} // namespace AppearAnimation
