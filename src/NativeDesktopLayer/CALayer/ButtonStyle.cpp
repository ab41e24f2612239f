#include "NativeDesktopLayer/CALayer/ButtonStyle.h"

#include "Components/DesignSystem/SystemColor.h"

QColor iconColor(ButtonStyle style) {
    if (style == ButtonStyle::disconnected) {
        // The system red blended 30 % towards white.
        const QColor red = SystemColor(SystemColor::Role::systemRed).resolve();
        const double f = 0.3;
        return QColor::fromRgbF(static_cast<float>(red.redF() + (1 - red.redF()) * f),
                                static_cast<float>(red.greenF() + (1 - red.greenF()) * f),
                                static_cast<float>(red.blueF() + (1 - red.blueF()) * f),
                                red.alphaF());
    }
    return QColor(Qt::white);
}
