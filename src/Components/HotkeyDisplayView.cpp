#include "Components/HotkeyDisplayView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Managers/HotkeyManager.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kSpacing = 3;
constexpr double kPadX = 6;
constexpr double kPadY = 2;
constexpr double kRadius = 3;

QFont capFont() {
    return systemFont(11, QFont::Medium);
}

QSizeF capSize(const QFontMetricsF& metrics, const QString& text) {
    return {metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

// The caps read as the combination is written, "Ctrl + Alt + E": a plus between two caps.
const QString kJoiner = QStringLiteral("+");

double gapWidth(const QFontMetricsF& metrics) {
    return 2 * kSpacing + metrics.horizontalAdvance(kJoiner);
}

} // namespace

HotkeyDisplayView::HotkeyDisplayView(QString hotkey, QWidget* parent)
    : QWidget(parent)
    , hotkey_(std::move(hotkey)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HotkeyDisplayView::setHotkey(const QString& hotkey) {
    if (hotkey_ != hotkey) {
        hotkey_ = hotkey;
        updateGeometry();
        update();
    }
}

QSize HotkeyDisplayView::capsSize(const std::vector<std::string>& tokens) {
    const QFontMetricsF metrics(capFont());
    double width = 0;
    double height = 0;
    for (const auto& token : tokens) {
        const QSizeF size = capSize(metrics, QString::fromStdString(token));
        width += size.width() + (width > 0 ? gapWidth(metrics) : 0);
        height = std::max(height, size.height());
    }
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

void HotkeyDisplayView::paintCaps(QPainter& painter, QPointF origin,
                                  const std::vector<std::string>& tokens, const QPalette& palette) {
    const QFont font = capFont();
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    QColor fill = SystemColor(SystemColor::Role::controlBackground).resolve(palette);
    fill.setAlphaF(fill.alphaF() * 0.6);
    double x = origin.x();
    for (const auto& token : tokens) {
        if (x > origin.x()) {
            const double gap = gapWidth(metrics);
            painter.setPen(DesignSystem::Colors::secondary().resolve(palette));
            painter.drawText(QRectF(x, origin.y() - metrics.height() / 2, gap, metrics.height()),
                             Qt::AlignCenter, kJoiner);
            x += gap;
        }
        const QString text = QString::fromStdString(token);
        const QSizeF size = capSize(metrics, text);
        const QRectF cap(x + 0.25, origin.y() - size.height() / 2, size.width() - 0.5,
                         size.height());
        QPainterPath path;
        path.addRoundedRect(cap, kRadius, kRadius);
        painter.fillPath(path, fill);
        painter.setPen(QPen(QColor(0, 0, 0, static_cast<int>(255 * 0.1)), 0.5));
        painter.drawPath(path);
        painter.setPen(DesignSystem::Colors::primary().resolve(palette));
        painter.drawText(cap, Qt::AlignCenter, text);
        x += size.width();
    }
    painter.restore();
}

QSize HotkeyDisplayView::sizeHint() const {
    return capsSize(HotkeyManager::formattedHotkey(hotkey_.toStdString()));
}

void HotkeyDisplayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCaps(painter, QPointF(0, height() / 2.0),
              HotkeyManager::formattedHotkey(hotkey_.toStdString()), palette());
}
