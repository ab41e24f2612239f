#include "Utilities/WindowFrame.h"

#include "platform/QtScreenSpace.h"
#include "platform/WindowLevels.h"

#include <QList>
#include <QRect>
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

// Shows the window and tells whether it was on screen already.
platform::WindowLevels::Shown showing(QWidget& window) {
    const bool before = window.isVisible();
    window.show();
    return before ? platform::WindowLevels::Shown::before : platform::WindowLevels::Shown::just;
}

} // namespace

namespace {

// The geometries asked for since the window last went where this program did not put it, oldest
// first. Enough for the moves of a drag the window system is behind on.
constexpr const char* kRequestedGeometriesProperty = "qvnRequestedGeometries";
constexpr qsizetype kRequestedGeometriesKept = 256;

QList<QRect> requestedGeometries(const QWidget& window) {
    return window.property(kRequestedGeometriesProperty).value<QList<QRect>>();
}

} // namespace

CGRect frame(const QWidget& window) {
    const QRect reported = window.geometry();
    const QList<QRect> requested = requestedGeometries(window);
    // A geometry this program asked for is the window system answering one of its moves, maybe
    // an earlier one than the last: the window goes to the last. Any other geometry was given by
    // someone else (the window manager, the user) and is the window's.
    if (requested.contains(reported)) {
        return platform::QtScreenSpace::fromQt(requested.back());
    }
    return platform::QtScreenSpace::fromQt(reported);
}

CGRect outerFrame(const QWidget& window) {
    return platform::QtScreenSpace::fromQt(window.frameGeometry());
}

void setFrame(QWidget& window, const CGRect& frame) {
    const QRect geometry = platform::QtScreenSpace::toQt(frame);
    QList<QRect> requested = requestedGeometries(window);
    if (!requested.contains(window.geometry())) {
        requested.clear();
    }
    requested.removeAll(geometry);
    requested.push_back(geometry);
    if (requested.size() > kRequestedGeometriesKept) {
        requested.remove(0, requested.size() - kRequestedGeometriesKept);
    }
    window.setProperty(kRequestedGeometriesProperty, QVariant::fromValue(requested));
    window.setGeometry(geometry);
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
    const platform::WindowLevels::Shown shown = showing(window);
    levels().orderFront(handle(window), shown);
}

void makeKeyAndOrderFront(QWidget& window) {
    const platform::WindowLevels::Shown shown = showing(window);
    // Activation first: the window manager raises the window it activates, and the restack
    // that follows puts a higher level back in front of it.
    window.activateWindow();
    levels().orderFront(handle(window), shown);
}

void orderOut(QWidget& window) {
    window.hide();
    levels().orderOut(window.windowHandle());
}

} // namespace WindowFrame
