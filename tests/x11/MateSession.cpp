#include "x11/MateSession.h"

#include <QDir>

#include <fstream>

namespace quorvane::testing::x11 {

namespace {

// The desktop's icon window as the session's file manager component.
constexpr const char* kDesktopIcons = R"([Desktop Entry]
Type=Application
Name=Desktop icons
Exec=caja --force-desktop --no-default-window
X-MATE-Autostart-Phase=Desktop
X-MATE-Autostart-Notify=true
)";

} // namespace

std::optional<std::string> MateSession::configure() {
    const QString dataHome =
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    QDir().mkpath(dataHome + "/applications");
    std::ofstream(QString(dataHome + "/applications/desktop-icons.desktop").toStdString())
        << kDesktopIcons;
    // The session's settings live in dconf, on the session's own bus. The dock the session
    // asks for by default names no program.
    const std::vector<QStringList> settings = {
        {"org.mate.session.required-components", "filemanager", "desktop-icons"},
        {"org.mate.session", "required-components-list",
         "['windowmanager', 'panel', 'filemanager']"},
    };
    for (const QStringList& setting : settings) {
        if (run("gsettings", QStringList{"set"} + setting).exitCode != 0) {
            return "gsettings could not set " + setting.join(' ').toStdString();
        }
    }
    return std::nullopt;
}

bool MateSession::sessionIdle() {
    const CommandResult running = run(
        "dbus-send", {"--session", "--print-reply", "--dest=org.gnome.SessionManager",
                      "/org/gnome/SessionManager", "org.gnome.SessionManager.IsSessionRunning"});
    return running.exitCode == 0 && running.output.ends_with("boolean true\n");
}

bool MateSession::logOut() {
    return run("mate-session-save", {"--logout"}).exitCode == 0;
}

} // namespace quorvane::testing::x11
