#include "Components/BetaSettingTag.h"

#include "Components/DesignSystem/SystemFont.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kHorizontalPadding = 6;
constexpr double kVerticalPadding = 2;
} // namespace

BetaSettingTag::BetaSettingTag(bool betaTester, QWidget* parent)
    : QWidget(parent)
    , betaTester_(betaTester)
    , text_(tr("Beta")) {
    setFont(systemFont(10, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BetaSettingTag::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * kHorizontalPadding)),
            static_cast<int>(std::ceil(metrics.height() + 2 * kVerticalPadding))};
}

void BetaSettingTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QRectF capsule(rect());
    QLinearGradient fill(capsule.topLeft(), capsule.topRight());
    fill.setColorAt(0, QColor(106, 76, 255));
    fill.setColorAt(1, QColor(142, 108, 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = capsule.height() / 2;
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, text_);
}
