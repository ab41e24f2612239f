#include "platform/QtScreenSpace.h"

#include "platform/NSScreen.h"
#include "platform/WindowLevels.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform::QtScreenSpace {

namespace {

double primaryHeight() {
    const auto screens = NSScreen::screens();
    return screens.empty() ? 0.0 : screens.front().frame.height();
}

} // namespace

CGPoint primaryOrigin() {
    if (hasWindowSystem() && QGuiApplication::instance() != nullptr) {
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            return CGPoint(primary->geometry().x(), primary->geometry().y());
        }
    }
    // The desktop's top-left corner is that of all screens together.
    const double height = primaryHeight();
    double left = 0;
    double top = 0;
    for (const NSScreen& screen : NSScreen::screens()) {
        const CGRect topLeft = screen.frame.yFlipped(height);
        left = std::min(left, topLeft.minX());
        top = std::min(top, topLeft.minY());
    }
    return CGPoint(-left, -top);
}

CGRect topLeftFromQt(const QRect& rect) {
    const CGPoint origin = primaryOrigin();
    return CGRect(rect.x() - origin.x, rect.y() - origin.y, rect.width(), rect.height());
}

CGRect fromQt(const QRect& rect) {
    return topLeftFromQt(rect).yFlipped(primaryHeight());
}

QRect toQt(const CGRect& frame) {
    const CGPoint origin = primaryOrigin();
    const CGRect topLeft = frame.yFlipped(primaryHeight());
    return QRect(static_cast<int>(std::lround(topLeft.minX() + origin.x)),
                 static_cast<int>(std::lround(topLeft.minY() + origin.y)),
                 static_cast<int>(std::lround(topLeft.width())),
                 static_cast<int>(std::lround(topLeft.height())));
}

CGPoint pointFromQt(const QPointF& global) {
    const CGPoint origin = primaryOrigin();
    return CGPoint(global.x() - origin.x, primaryHeight() - (global.y() - origin.y));
}

QPointF pointToQt(CGPoint point) {
    const CGPoint origin = primaryOrigin();
    return QPointF(point.x + origin.x, origin.y + primaryHeight() - point.y);
}

} // namespace platform::QtScreenSpace
