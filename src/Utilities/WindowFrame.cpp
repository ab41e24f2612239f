#include "Utilities/WindowFrame.h"

#include "platform/QtScreenSpace.h"
#include "platform/WindowLevels.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cmath>

using platform::CGRect;

namespace WindowFrame {

namespace {

platform::WindowLevels& levels() {
    return platform::WindowLevels::shared();
}

} // namespace

CGRect frame(const QWidget& window) {
    return platform::QtScreenSpace::fromQt(window.geometry());
}

CGRect outerFrame(const QWidget& window) {
    return platform::QtScreenSpace::fromQt(window.frameGeometry());
}

void setFrame(QWidget& window, const CGRect& frame) {
    window.setGeometry(platform::QtScreenSpace::toQt(frame));
}

namespace {
constexpr const char* kAlphaProperty = "qvnAlpha";
} // namespace

double alpha(const QWidget& window) {
    const QVariant value = window.property(kAlphaProperty);
    return value.isValid() ? value.toDouble() : 1.0;
}

void setAlpha(QWidget& window, double alpha) {
    window.setProperty(kAlphaProperty, alpha);
    if (platform::hasWindowSystem()) {
        window.setWindowOpacity(alpha);
    }
}

QWindow* handle(QWidget& window) {
    if (window.windowHandle() == nullptr) {
        window.winId();
    }
    return window.windowHandle();
}

int level(const QWidget& window) {
    return levels().level(window.windowHandle());
}

void setLevel(QWidget& window, int level) {
    // The widget keeps its own copy of the flags and hands it to any native window it creates
    // later, so it learns the "above" wish as well.
    const bool above = level > platform::NSWindowLevel::normal;
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above && !window.isVisible()) {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, above);
    }
    levels().setLevel(handle(window), level);
}

void orderFrontRegardless(QWidget& window) {
    window.show();
    levels().orderFront(handle(window));
}

void makeKeyAndOrderFront(QWidget& window) {
    window.show();
    // Activation first: the window manager raises the window it activates, and the restack
    // that follows puts a higher level back in front of it.
    window.activateWindow();
    levels().orderFront(handle(window));
}

void orderOut(QWidget& window) {
    window.hide();
    levels().orderOut(window.windowHandle());
}

} // namespace WindowFrame
