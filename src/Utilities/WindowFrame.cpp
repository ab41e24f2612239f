#include "Utilities/WindowFrame.h"

#include "platform/NSScreen.h"
#include "platform/WindowLevels.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cmath>

using platform::CGRect;

namespace WindowFrame {

namespace {

// Qt's origin is the top-left corner of the primary screen, the bottom-left space's origin its
// bottom-left corner: the flip goes by the primary screen's height.
platform::WindowLevels& levels() {
    return platform::WindowLevels::shared();
}

double primaryHeight() {
    const auto screens = platform::NSScreen::screens();
    return screens.empty() ? 0.0 : screens.front().frame.height();
}

} // namespace

CGRect frame(const QWidget& window) {
    const QRect g = window.geometry();
    return CGRect(g.x(), g.y(), g.width(), g.height()).yFlipped(primaryHeight());
}

void setFrame(QWidget& window, const CGRect& frame) {
    const CGRect topLeft = frame.yFlipped(primaryHeight());
    window.setGeometry(static_cast<int>(std::lround(topLeft.minX())),
                       static_cast<int>(std::lround(topLeft.minY())),
                       static_cast<int>(std::lround(topLeft.width())),
                       static_cast<int>(std::lround(topLeft.height())));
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
