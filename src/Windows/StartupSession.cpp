#include "Windows/StartupSession.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

struct CurrentSession {
    std::shared_ptr<StartupSession> session = std::make_shared<MissingStartupSession>();
};

void logMissing(const std::string& request) {
    qvncore::Logger::info("[Startup] the workspace list and the core's sessions are not built "
                          "yet; " +
                          request + " does nothing");
}

} // namespace

StartupSession& StartupSession::current() {
    return *platform::SharedInstances::get<CurrentSession>().session;
}

void StartupSession::setCurrent(std::shared_ptr<StartupSession> session) {
    platform::SharedInstances::get<CurrentSession>().session =
        session ? std::move(session) : std::make_shared<MissingStartupSession>();
}

std::optional<QByteArray> MissingStartupSession::autoSavedWorkspace() {
    return std::nullopt;
}

std::string MissingStartupSession::lastOpenedWorkspaceId() {
    return {};
}

std::optional<QByteArray> MissingStartupSession::savedWorkspace(const std::string&) {
    return std::nullopt;
}

QByteArray MissingStartupSession::grabDesktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.scaledToWidth(480, Qt::SmoothTransformation).save(&buffer, "PNG");
    return bytes;
}

void MissingStartupSession::pickUpWhereYouLeftOff() {
    logMissing("continuing the auto-saved session");
}

QCoro::Task<void> MissingStartupSession::open(std::string id) {
    logMissing("opening workspace " + id);
    co_return;
}

void MissingStartupSession::newSession() {
    logMissing("starting a new session");
}
