#include "Components/BadgeComponentView.h"

#include "Components/DesignSystem/DesignSystem.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

BadgeComponentView::BadgeComponentView(QString text, QFont::Weight fontWeight,
                                       SystemColor foregroundColor, SystemColor backgroundColor,
                                       std::optional<SystemColor> borderColor,
                                       std::optional<std::vector<SystemColor>> gradientColors,
                                       QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , fontWeight_(fontWeight)
    , foregroundColor_(foregroundColor)
    , backgroundColor_(backgroundColor)
    , borderColor_(borderColor)
    , gradientColors_(std::move(gradientColors)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BadgeComponentView::setText(const QString& text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

QFont BadgeComponentView::textFont() const {
    QFont font = DesignSystem::Typography::caption();
    font.setWeight(fontWeight_);
    return font;
}

QSize BadgeComponentView::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(text_) + 2 * kHorizontalPadding,
            metrics.height() + 2 * kVerticalPadding};
}

void BadgeComponentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // Half a point in, so the border's line lies inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    if (gradientColors_ && !gradientColors_->empty()) {
        QLinearGradient gradient(shape.left(), 0, shape.right(), 0);
        const auto& stops = *gradientColors_;
        const double last = std::max<double>(1, static_cast<double>(stops.size() - 1));
        for (size_t i = 0; i < stops.size(); ++i) {
            gradient.setColorAt(stops.size() == 1 ? 0 : static_cast<double>(i) / last,
                                stops[i].resolve(colors));
        }
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, backgroundColor_.resolve(colors));
    }
    if (borderColor_) {
        painter.setPen(QPen(borderColor_->resolve(colors), 1));
        painter.drawPath(path);
    }
    painter.setFont(textFont());
    painter.setPen(foregroundColor_.resolve(colors));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}
