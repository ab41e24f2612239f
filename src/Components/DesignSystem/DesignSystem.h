#pragma once

// The application's fonts, colours, shadow and animation timings, in one place. Every screen
// takes its text styles, label colours and short animations from here, and the desktop layer
// the colours and the shadow of its panel highlights.
//
// Each token is built once, on first use, and shared from then on (function-local statics, so
// first use from several threads at once is safe). Colours are SystemColor values, resolved
// against a palette when drawn, so they follow the light and dark appearance; only
// Colors::Panel::border() is computed afresh on every read.

#include "Components/DesignSystem/AnimationCurve.h"
#include "Components/DesignSystem/SystemColor.h"
#include "platform/Geometry.h"

#include <QColor>
#include <QFont>

namespace DesignSystem {

namespace Typography {
const QFont& title1();
const QFont& title2();
const QFont& title3();
const QFont& body();
const QFont& bodyBold();
const QFont& caption();
const QFont& captionBold();
const QFont& subheadline();
} // namespace Typography

namespace Colors {
const SystemColor& primary();
const SystemColor& secondary();
const SystemColor& accent();
const SystemColor& windowBackground();
const SystemColor& controlBackground();
const SystemColor& separator();
const SystemColor& error();

namespace Panel {
const SystemColor& dropTargetFill();
const SystemColor& dropTargetStroke();
const SystemColor& constraintViolation();
const SystemColor& borderPinned();
const SystemColor& fillPinned();
// The outline of panel frames, flyouts and trays for the application's appearance right now.
QColor border();
} // namespace Panel
} // namespace Colors

namespace Shadow {
struct ShadowStyle {
    SystemColor color;
    double radius;
    platform::CGSize offset;
    float opacity;
};
const ShadowStyle& panelDropTarget();
} // namespace Shadow

namespace Animation {
const AnimationCurve& standard();
const AnimationCurve& quick();
const AnimationCurve& springQuick();
} // namespace Animation

} // namespace DesignSystem
