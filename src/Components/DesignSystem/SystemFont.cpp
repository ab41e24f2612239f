#include "Components/DesignSystem/SystemFont.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}
