#include "platform/x11/RootSpace.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>
#include <utility>

namespace platform::x11 {

namespace {

// How far a point lies outside a rectangle (0 inside).
double distance(const QRectF& rect, QPointF point) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

RootSpace::RootSpace(std::vector<Screen> screens)
    : screens_(std::move(screens)) {}

RootSpace RootSpace::ofQtScreens() {
    if (QGuiApplication::instance() == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return RootSpace();
    }
    std::vector<Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRectF qt = screen->geometry();
        const double scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
        // Qt keeps a scaled screen's corner where the X server has it.
        screens.push_back({QRectF(qt.topLeft(), qt.size() * scale), qt, scale});
    }
    return RootSpace(std::move(screens));
}

const RootSpace::Screen* RootSpace::screenAt(QPointF point, bool inRoot) const {
    // A screen holds its left and top edges, and its neighbour the edges it shares with it.
    for (const Screen& screen : screens_) {
        const QRectF& area = inRoot ? screen.root : screen.qt;
        if (point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() &&
            point.y() < area.bottom()) {
            return &screen;
        }
    }
    const Screen* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const Screen& screen : screens_) {
        const double away = distance(inRoot ? screen.root : screen.qt, point);
        if (away < nearestDistance) {
            nearest = &screen;
            nearestDistance = away;
        }
    }
    return nearest;
}

QPointF RootSpace::toQt(QPointF root) const {
    const Screen* screen = screenAt(root, true);
    if (screen == nullptr) {
        return root;
    }
    return screen->qt.topLeft() + (root - screen->root.topLeft()) / screen->scale;
}

QRectF RootSpace::toQt(const QRectF& root) const {
    const Screen* screen = screenAt(root.center(), true);
    if (screen == nullptr) {
        return root;
    }
    return QRectF(screen->qt.topLeft() + (root.topLeft() - screen->root.topLeft()) / screen->scale,
                  root.size() / screen->scale);
}

QPointF RootSpace::toRoot(QPointF qt) const {
    const Screen* screen = screenAt(qt, false);
    if (screen == nullptr) {
        return qt;
    }
    return screen->root.topLeft() + (qt - screen->qt.topLeft()) * screen->scale;
}

QRectF RootSpace::toRoot(const QRectF& qt) const {
    const Screen* screen = screenAt(qt.center(), false);
    if (screen == nullptr) {
        return qt;
    }
    return QRectF(screen->root.topLeft() + (qt.topLeft() - screen->qt.topLeft()) * screen->scale,
                  qt.size() * screen->scale);
}

} // namespace platform::x11
