#include "app/SessionEndHandler.h"

#include "app/QuorvaneAppDelegate.h"
#include "qvncore/Logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

void SessionEndHandler::install(QGuiApplication& application) {
    // Direct connections: the session manager hears the answer as soon as the handler returns,
    // so the windows must be back by then.
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest, &application,
        [](QSessionManager& manager) {
            manager.setRestartHint(QSessionManager::RestartNever);
            qvncore::Logger::info("Quorvane: the session saves itself (a logout), quitting");
            QuorvaneAppDelegate::shared().applicationShouldTerminate();
            QCoreApplication::exit(0);
        },
        Qt::DirectConnection);
    // A save of the state alone (without asking for the programs' data) changes nothing on the
    // desktop; the program still asks not to be started again.
    QObject::connect(
        &application, &QGuiApplication::saveStateRequest, &application,
        [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); },
        Qt::DirectConnection);
}
