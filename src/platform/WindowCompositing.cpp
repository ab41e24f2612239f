#include "platform/WindowCompositing.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {

std::shared_ptr<WindowCompositing>& installed() {
    static std::shared_ptr<WindowCompositing> compositing;
    return compositing;
}

} // namespace

void WindowCompositing::raiseWithoutFocus(QWindow& window) {
    if (!window.isVisible()) {
        window.show();
    }
    raise(window);
}

void WindowCompositing::raise(QWindow& window) {
    // The offscreen platform has no stacking order to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window.raise();
    }
}

QRect WindowCompositing::geometryOnScreen(QWindow& window) const {
    return window.geometry();
}

WindowCompositing& WindowCompositing::current() {
    static WindowCompositing fallback;
    return installed() ? *installed() : fallback;
}

void WindowCompositing::install(std::shared_ptr<WindowCompositing> compositing) {
    installed() = std::move(compositing);
}

void ScriptedWindowCompositing::setCompositing(bool on) {
    if (compositing != on) {
        compositing = on;
        NotificationCenter::defaultCenter().post(WindowCompositingDidChangeNotification);
    }
}

void ScriptedWindowCompositing::raiseWithoutFocus(QWindow& window) {
    ++raises;
    WindowCompositing::raiseWithoutFocus(window);
}

bool ScriptedWindowCompositing::park(QWindow& window) {
    if (!parks || !window.isVisible()) {
        return false;
    }
    std::erase(parked, &window);
    parked.emplace_back(&window);
    return true;
}

void ScriptedWindowCompositing::unpark(QWindow& window) {
    std::erase(parked, &window);
}

bool ScriptedWindowCompositing::isParked(const QWindow& window) const {
    return std::find(parked.begin(), parked.end(), &window) != parked.end();
}

} // namespace platform
