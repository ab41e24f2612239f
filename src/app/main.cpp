#include "Managers/MenuBarManager.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "Utilities/AppSupport.h"
#include "Utilities/CrashHandler.h"
#include "app/AppVersion.h"
#include "app/QuorvaneAppDelegate.h"
#include "app/UnixSignalWatcher.h"
#include "platform/DetachedTask.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quorvane %s\n", quorvane::versionString().c_str());
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvane");
    QApplication::setApplicationVersion(quorvane::kShortVersion);
    QApplication::setQuitOnLastWindowClosed(false);

    UnixSignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::unixSignal, &app, [](int number) {
        qvncore::Logger::info("Quorvane: received signal " + std::to_string(number) + ", quitting");
        QApplication::quit();
    });

    // The marker check comes before the core starts, so a crash during its start-up is caught.
    const bool previousRunCrashed = CrashHandler::install();
    const std::string supportDirectory = getAppSupportDirectory();
    qvncore::Core::init(quorvane::versionString(), supportDirectory,
                        supportDirectory.empty() ? std::string()
                                                 : QApplication::applicationDirPath().toStdString(),
                        0);
    qvncore::Logger::info("Quorvane " + quorvane::versionString() + " started");
    if (previousRunCrashed) {
        CrashHandler::showCrashDialogIfNeeded([] {});
    }
    QuorvaneAppDelegate::shared().preloadSharedResources();
    // The last step of start-up: the tray item, once everything it offers exists.
    MenuBarManager::shared().show();
    if (qvncore::Core::featureState(qvncore::Feature::desktopPanels) ==
        qvncore::FeatureFlag::State::enabled) {
        platform::startDetached(ShareableContent::shared().scanForAppsAndWindows(),
                                "initial window scan");
    }

    const int status = QApplication::exec();

    qvncore::Logger::info("Quorvane: shutting down");
    QuorvaneAppDelegate::shared().applicationShouldTerminate();
    platform::SharedInstances::resetAll();
    return status;
}
