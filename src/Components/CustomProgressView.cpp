#include "Components/CustomProgressView.h"

#include "platform/RepeatingTimer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

CustomProgressView::CustomProgressView(double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , color_(color)
    , controlSize_(controlSizeFor(size)) {
    if (color_) {
        appearance_ = Appearance::aqua;
        setPalette(paletteFor(Appearance::aqua));
        // A colour that cannot be used as one still gives a visible spinner.
        const QColor input = color_->isValid() ? *color_ : QColor(Qt::white);
        contentFilters_.push_back({QStringLiteral("CIColorMonochrome"), input, 1.0});
    }
    const int edge = std::max(0, static_cast<int>(std::lround(size_)));
    setFixedSize(edge, edge);
    timer_ = std::make_unique<platform::dispatch::RepeatingTimer>(kFrameInterval, [this] {
        phase_ = (phase_ + 1) % kSpokeCount;
        update();
    });
}

CustomProgressView::~CustomProgressView() = default;

ControlSize CustomProgressView::controlSizeFor(double size) {
    if (size <= 16) {
        return ControlSize::small;
    }
    if (size <= 24) {
        return ControlSize::regular;
    }
    return ControlSize::large;
}

bool CustomProgressView::isAnimating() const {
    return timer_->isRunning();
}

void CustomProgressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!timer_->isRunning()) {
        timer_->start();
    }
}

void CustomProgressView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

QSize CustomProgressView::sizeHint() const {
    const int edge = std::max(0, static_cast<int>(std::lround(size_)));
    return {edge, edge};
}

QSize CustomProgressView::minimumSizeHint() const {
    return sizeHint();
}

void CustomProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = contentFilters_.empty() ? palette().color(QPalette::WindowText)
                                                : contentFilters_.front().inputColor;
    const double edge = std::min(width(), height());
    const double radius = edge / 2;
    const double thickness = [&] {
        switch (controlSize_) {
        case ControlSize::small:
            return std::max(1.2, edge * 0.12);
        case ControlSize::regular:
            return std::max(1.5, edge * 0.10);
        case ControlSize::large:
            break;
        }
        return std::max(2.0, edge * 0.08);
    }();
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokeCount; ++i) {
        // The spoke at the phase is the brightest; those behind it fade out.
        const int age = (phase_ - i + kSpokeCount) % kSpokeCount;
        QColor spoke = base;
        spoke.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.75 * age / kSpokeCount)));
        QPen pen(spoke, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const double angle = 2 * std::numbers::pi * i / kSpokeCount - std::numbers::pi / 2;
        const double inner = radius * 0.45;
        const double outer = radius - thickness / 2;
        painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}
