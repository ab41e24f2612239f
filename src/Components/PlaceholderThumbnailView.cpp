#include "Components/PlaceholderThumbnailView.h"

#include "Components/DesignSystem/SymbolImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const char* const kSymbol = "photo.on.rectangle.angled";
constexpr double kSymbolSize = 32;

QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

} // namespace

PlaceholderThumbnailView::PlaceholderThumbnailView(double aspectRatio, double cornerRadius,
                                                   QWidget* parent)
    : QWidget(parent)
    , aspectRatio_(aspectRatio)
    , cornerRadius_(cornerRadius) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF PlaceholderThumbnailView::fittedBox(const QRectF& available, double aspectRatio) {
    if (!(aspectRatio > 0) || !std::isfinite(aspectRatio) || available.isEmpty()) {
        return available;
    }
    double width = available.width();
    double height = width / aspectRatio;
    if (height > available.height()) {
        height = available.height();
        width = height * aspectRatio;
    }
    return {available.center().x() - width / 2, available.center().y() - height / 2, width, height};
}

std::vector<QRectF> PlaceholderThumbnailView::dotRects(const QSizeF& size) {
    std::vector<QRectF> dots;
    // No widget is larger than QWIDGETSIZE_MAX; anything beyond (or not a number) would only
    // overflow the row and column counts.
    const auto drawable = [](double extent) {
        return extent >= 0 && extent <= QWIDGETSIZE_MAX;
    };
    if (!drawable(size.width()) || !drawable(size.height())) {
        return dots;
    }
    const int rows = static_cast<int>(size.height() / kDotSpacing);
    const int columns = static_cast<int>(size.width() / kDotSpacing);
    dots.reserve(static_cast<size_t>(rows + 1) * static_cast<size_t>(columns + 1));
    for (int row = 0; row <= rows; ++row) {
        for (int column = 0; column <= columns; ++column) {
            dots.emplace_back(kDotSpacing * column, kDotSpacing * row, kDotDiameter, kDotDiameter);
        }
    }
    return dots;
}

void PlaceholderThumbnailView::paint(QPainter& painter, const QRectF& box, double cornerRadius) {
    if (box.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(shape, Qt::IntersectClip);

    QLinearGradient background(box.topLeft(), box.bottomRight());
    background.setColorAt(0.0, QColor::fromRgbF(0.25f, 0.35f, 0.55f));
    background.setColorAt(0.5, QColor::fromRgbF(0.35f, 0.45f, 0.65f));
    background.setColorAt(1.0, QColor::fromRgbF(0.45f, 0.55f, 0.75f));
    painter.fillRect(box, background);

    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.06));
    for (const QRectF& dot : dotRects(box.size())) {
        painter.drawEllipse(dot.translated(box.topLeft()));
    }

    const QRectF symbol(box.center().x() - kSymbolSize / 2, box.center().y() - kSymbolSize / 2,
                        kSymbolSize, kSymbolSize);
    SymbolImage::paint(painter, symbol, QString::fromLatin1(kSymbol), QBrush(white(0.4)));

    // The rim is drawn inside the edge.
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0.0, white(0.15));
    rim.setColorAt(0.5, Qt::transparent);
    rim.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(rim), 1));
    const double inset = std::max(0.0, cornerRadius - 0.5);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), inset, inset);

    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
    painter.drawPath(shape);
    painter.restore();
}

QSize PlaceholderThumbnailView::sizeHint() const {
    return {240, heightForWidth(240)};
}

int PlaceholderThumbnailView::heightForWidth(int width) const {
    if (!(aspectRatio_ > 0) || !std::isfinite(aspectRatio_)) {
        return width;
    }
    return static_cast<int>(std::lround(width / aspectRatio_));
}

void PlaceholderThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, fittedBox(QRectF(rect()), aspectRatio_), cornerRadius_);
}
