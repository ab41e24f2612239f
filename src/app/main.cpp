#include "app/AppVersion.h"
#include "app/UnixSignalWatcher.h"
#include "platform/Dispatch.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::string applicationSupportDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return {};
    }
    return QDir(base).filePath(quorvane::kBundleIdentifier).toStdString();
}

} // namespace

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

    const std::string supportDirectory = applicationSupportDirectory();
    qvncore::Core::init(quorvane::versionString(), supportDirectory,
                        QApplication::applicationDirPath().toStdString(), 0);
    qvncore::Logger::info("Quorvane " + quorvane::versionString() + " started");

    const int status = QApplication::exec();

    qvncore::Logger::info("Quorvane: shutting down");
    qvncore::Core::deinit();
    return status;
}
