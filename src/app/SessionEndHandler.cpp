#include "app/SessionEndHandler.h"

#include "app/QuorvaneAppDelegate.h"
#include "platform/Dispatch.h"
#include "qvncore/Logger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

namespace {

// How long the program waits for the session manager's last word after it answered a save
// request: a logout's comes at once, a save without a logout sends none.
constexpr double kLastWordWait = 2.0;

// The session manager's last word reaches the application as a quit event.
class LastWordListener : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            qvncore::Logger::info("Quorvane: the session ends, quitting");
            QCoreApplication::exit(0);
            return true;
        }
        return false;
    }
};

void endWithTheSession(QGuiApplication& application) {
    static LastWordListener* listener = nullptr;
    if (listener != nullptr) {
        return;
    }
    listener = new LastWordListener(&application);
    application.installEventFilter(listener);
    platform::dispatch::MainQueue::asyncAfter(kLastWordWait, [] {
        qvncore::Logger::info("Quorvane: the session saved itself without ending, quitting");
        QCoreApplication::exit(0);
    });
}

} // namespace

void SessionEndHandler::install(QGuiApplication& application) {
    // Direct connections: the session manager hears the answer as soon as the handler returns,
    // so the windows must be back by then.
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest, &application,
        [&application](QSessionManager& manager) {
            manager.setRestartHint(QSessionManager::RestartNever);
            qvncore::Logger::info("Quorvane: the session saves itself (a logout), quitting");
            QuorvaneAppDelegate::shared().applicationShouldTerminate();
            endWithTheSession(application);
        },
        Qt::DirectConnection);
    // A save of the state alone (without asking for the programs' data) changes nothing on the
    // desktop; the program still asks not to be started again.
    QObject::connect(
        &application, &QGuiApplication::saveStateRequest, &application,
        [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); },
        Qt::DirectConnection);
}
