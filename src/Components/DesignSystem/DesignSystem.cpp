#include "Components/DesignSystem/DesignSystem.h"

#include "Components/DesignSystem/Appearance.h"
#include "Components/DesignSystem/SystemFont.h"

namespace DesignSystem {

namespace Typography {
const QFont& title1() {
    static const QFont font = systemFont(22, QFont::DemiBold);
    return font;
}
const QFont& title2() {
    static const QFont font = systemFont(17, QFont::DemiBold);
    return font;
}
const QFont& title3() {
    static const QFont font = systemFont(15, QFont::DemiBold);
    return font;
}
const QFont& body() {
    static const QFont font = systemFont(13, QFont::Normal);
    return font;
}
const QFont& bodyBold() {
    static const QFont font = systemFont(13, QFont::DemiBold);
    return font;
}
const QFont& caption() {
    static const QFont font = systemFont(11, QFont::Normal);
    return font;
}
const QFont& captionBold() {
    static const QFont font = systemFont(11, QFont::DemiBold);
    return font;
}
const QFont& subheadline() {
    static const QFont font = systemFont(12, QFont::Normal);
    return font;
}
} // namespace Typography

namespace Colors {
using Role = SystemColor::Role;

const SystemColor& primary() {
    static const SystemColor color(Role::label);
    return color;
}
const SystemColor& secondary() {
    static const SystemColor color(Role::secondaryLabel);
    return color;
}
const SystemColor& accent() {
    static const SystemColor color(Role::controlAccent);
    return color;
}
const SystemColor& windowBackground() {
    static const SystemColor color(Role::windowBackground);
    return color;
}
const SystemColor& controlBackground() {
    static const SystemColor color(Role::quinarySystemFill);
    return color;
}
const SystemColor& separator() {
    static const SystemColor color(Role::separator);
    return color;
}
const SystemColor& error() {
    static const SystemColor color(Role::plainRed);
    return color;
}

namespace Panel {
const SystemColor& dropTargetFill() {
    static const SystemColor color = SystemColor(Role::controlAccent).withAlphaComponent(0.2);
    return color;
}
const SystemColor& dropTargetStroke() {
    static const SystemColor color = SystemColor(Role::controlAccent).withAlphaComponent(0.8);
    return color;
}
const SystemColor& constraintViolation() {
    static const SystemColor color(Role::systemOrange);
    return color;
}
const SystemColor& borderPinned() {
    static const SystemColor color = SystemColor::fixed(QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.8f));
    return color;
}
const SystemColor& fillPinned() {
    static const SystemColor color = SystemColor(Role::systemYellow).withAlphaComponent(0.2);
    return color;
}
QColor border() {
    if (effectiveAppearance() == Appearance::darkAqua) {
        return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.4f);
    }
    return QColor(Qt::white);
}
} // namespace Panel
} // namespace Colors

namespace Shadow {
const ShadowStyle& panelDropTarget() {
    static const ShadowStyle style{
        SystemColor(SystemColor::Role::controlAccent).withAlphaComponent(0.4),
        12.0,
        platform::CGSize(0, 3),
        0.35f,
    };
    return style;
}
} // namespace Shadow

namespace Animation {
const AnimationCurve& standard() {
    static const AnimationCurve curve = AnimationCurve::easeInOut(0.2);
    return curve;
}
const AnimationCurve& quick() {
    static const AnimationCurve curve = AnimationCurve::easeOut(0.15);
    return curve;
}
const AnimationCurve& springQuick() {
    static const AnimationCurve curve = AnimationCurve::spring(0.2, 0.8, 0);
    return curve;
}
} // namespace Animation

} // namespace DesignSystem
