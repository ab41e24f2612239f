#include "Updates/UpdaterWindowLevelManager.h"

#include "Utilities/WindowFrame.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <array>
#include <cstring>

namespace {
// Class-name prefixes of the update framework's windows.
constexpr std::array<const char*, 1> kUpdaterClassPrefixes{"SoftwareUpdate"};
constexpr int kUpdaterLevel = platform::NSWindowLevel::statusBar + 1;
} // namespace

UpdaterWindowLevelManager& UpdaterWindowLevelManager::shared() {
    return platform::SharedInstances::get<UpdaterWindowLevelManager>();
}

UpdaterWindowLevelManager::UpdaterWindowLevelManager() {
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

UpdaterWindowLevelManager::~UpdaterWindowLevelManager() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool UpdaterWindowLevelManager::isUpdaterWindow(const QWidget& window) {
    const char* name = window.metaObject()->className();
    // Anywhere in the name: a class in a namespace carries the namespace in front.
    for (const char* prefix : kUpdaterClassPrefixes) {
        if (std::strstr(name, prefix) != nullptr) {
            return true;
        }
    }
    return false;
}

void UpdaterWindowLevelManager::setWindowLevelIfUpdater(QWidget& window) {
    if (!isUpdaterWindow(window)) {
        return;
    }
    if (WindowFrame::level(window) != kUpdaterLevel) {
        WindowFrame::setLevel(window, kUpdaterLevel);
    }
}

bool UpdaterWindowLevelManager::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->isWindow()) {
            setWindowLevelIfUpdater(*widget);
        }
    }
    return false;
}
