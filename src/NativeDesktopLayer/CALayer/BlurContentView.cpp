#include "NativeDesktopLayer/CALayer/BlurContentView.h"

#include "Components/DesignSystem/DesignSystem.h"

#include <QMouseEvent>
#include <QPainter>

BlurContentView::BlurContentView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void BlurContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(
        rect(),
        DesignSystem::Colors::windowBackground().withAlphaComponent(kTintAlpha).resolve(palette()));
}

void BlurContentView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void BlurContentView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void BlurContentView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
