/*
 * Tints a backdrop window in one of two ways, chosen once in the constructor. Either the window
 * system holds the colour, handed over by updateFill, or paintEvent fills the widget itself. Both
 * take the colour from tint, and mouse presses, releases and double clicks end here.
 */
#include "NativeDesktopLayer/CALayer/BlurContentView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Utilities/WindowFrame.h"
#include "platform/WindowCompositing.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

BlurContentView::BlurContentView(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    if (isWindow() && platform::WindowCompositing::current().fillsWithColor()) {
        // Decided before the native window exists: such a window has no picture of its own for
        // Qt to send, and the window system paints it on every map.
        filledByWindowSystem_ = true;
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }
}

QColor BlurContentView::tint() const {
    return DesignSystem::Colors::windowBackground()
        .withAlphaComponent(kTintAlpha)
        .resolve(palette());
}

void BlurContentView::updateFill() {
    if (!filledByWindowSystem_) {
        return;
    }
    const QColor color = tint();
    QWindow* window = WindowFrame::handle(*this);
    // The window id is compared too: a recreated native window has not been given the colour, even
    // if the tint is the same.
    if (filledWith_ == color && filledWindow_ == window->winId()) {
        return;
    }
    filledWith_ = color;
    filledWindow_ = window->winId();
    platform::WindowCompositing::current().fillWithColor(*window, color);
}

QPaintEngine* BlurContentView::paintEngine() const {
    // Without an engine Qt has nothing to paint with, which fits WA_PaintOnScreen.
    return filledByWindowSystem_ ? nullptr : QWidget::paintEngine();
}

void BlurContentView::paintEvent(QPaintEvent*) {
    if (filledByWindowSystem_) {
        return;
    }
    QPainter painter(this);
    // Source replaces the pixels; blending would let the translucent tint build up over repeated
    // paints.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), tint());
}

void BlurContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before the native window exists there is nothing to hand a colour to.
    if (event->type() == QEvent::PaletteChange && testAttribute(Qt::WA_WState_Created)) {
        updateFill();
    }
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
