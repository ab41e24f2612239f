#include "Components/DesignSystem/SystemColor.h"

#include "Components/DesignSystem/Appearance.h"

#include <QGuiApplication>

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor pick(const QPalette& palette, QColor light, QColor dark) {
    return appearanceOf(palette) == Appearance::darkAqua ? dark : light;
}

} // namespace

SystemColor SystemColor::fixed(const QColor& color) {
    SystemColor result(Role::fixed);
    result.fixed_ = color;
    return result;
}

SystemColor SystemColor::withAlphaComponent(double alpha) const {
    SystemColor result = *this;
    result.alpha_ = alpha;
    return result;
}

SystemColor SystemColor::opacity(double factor) const {
    SystemColor result = *this;
    result.opacity_ *= factor;
    return result;
}

QColor SystemColor::resolve() const {
    return resolve(QGuiApplication::palette());
}

QColor SystemColor::resolve(const QPalette& palette) const {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    QColor color;
    switch (role_) {
    case Role::label:
        color = text;
        break;
    case Role::secondaryLabel:
        color = withAlpha(text, 0.55);
        break;
    case Role::controlAccent:
        color = palette.color(QPalette::Active, QPalette::Highlight);
        break;
    case Role::windowBackground:
        color = palette.color(QPalette::Active, QPalette::Window);
        break;
    case Role::controlBackground:
        color = palette.color(QPalette::Active, QPalette::Base);
        break;
    case Role::quinarySystemFill:
        color = withAlpha(text, 0.05);
        break;
    case Role::separator:
        color = withAlpha(text, 0.12);
        break;
    case Role::plainRed:
        color = QColor(255, 0, 0);
        break;
    case Role::plainWhite:
        color = QColor(255, 255, 255);
        break;
    case Role::plainBlack:
        color = QColor(0, 0, 0);
        break;
    case Role::systemRed:
        color = pick(palette, QColor(230, 55, 50), QColor(245, 75, 70));
        break;
    case Role::systemOrange:
        color = pick(palette, QColor(245, 140, 0), QColor(255, 155, 20));
        break;
    case Role::systemYellow:
        color = pick(palette, QColor(245, 200, 0), QColor(255, 210, 20));
        break;
    case Role::systemGreen:
        color = pick(palette, QColor(50, 180, 80), QColor(60, 200, 90));
        break;
    case Role::systemMint:
        color = pick(palette, QColor(0, 190, 170), QColor(80, 220, 200));
        break;
    case Role::systemTeal:
        color = pick(palette, QColor(40, 160, 180), QColor(70, 190, 210));
        break;
    case Role::systemCyan:
        color = pick(palette, QColor(40, 170, 230), QColor(90, 200, 245));
        break;
    case Role::systemBlue:
        color = pick(palette, QColor(20, 120, 245), QColor(30, 140, 255));
        break;
    case Role::systemIndigo:
        color = pick(palette, QColor(90, 90, 215), QColor(110, 110, 235));
        break;
    case Role::systemPurple:
        color = pick(palette, QColor(170, 80, 220), QColor(190, 100, 240));
        break;
    case Role::systemPink:
        color = pick(palette, QColor(245, 50, 90), QColor(255, 65, 105));
        break;
    case Role::systemBrown:
        color = pick(palette, QColor(160, 130, 95), QColor(175, 145, 110));
        break;
    case Role::systemGray:
        color = pick(palette, QColor(140, 140, 145), QColor(150, 150, 155));
        break;
    case Role::fixed:
        color = fixed_;
        break;
    }
    if (alpha_) {
        color = withAlpha(color, *alpha_);
    }
    if (opacity_ != 1.0) {
        color = withAlpha(color, color.alphaF() * opacity_);
    }
    return color;
}
