#include "x11/LxqtSession.h"

#include <QDir>

#include <fstream>

namespace quorvane::testing::x11 {

std::optional<std::string> LxqtSession::prepare() {
    const QString configHome =
        qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    QDir().mkpath(configHome + "/lxqt");
    std::ofstream(QString(configHome + "/lxqt/session.conf").toStdString())
        << "[General]\nwindow_manager=openbox\n";
    return std::nullopt;
}

std::optional<std::string> LxqtSession::configure() {
    // As startlxqt sets them: the session's defaults (panel.conf, session.conf) lie under
    // /usr/share/lxqt, found as a configuration folder.
    environment_.insert("XDG_CONFIG_DIRS", "/etc:/etc/xdg:/usr/share");
    environment_.insert("XDG_CURRENT_DESKTOP", "LXQt");
    environment_.insert("XDG_MENU_PREFIX", "lxqt-");
    environment_.insert("QT_QPA_PLATFORMTHEME", "lxqt");
    return std::nullopt;
}

bool LxqtSession::sessionIdle() {
    // The session's own programs once it started them all, the window manager ready.
    const CommandResult modules =
        run("dbus-send", {"--session", "--print-reply", "--dest=org.lxqt.session", "/LXQtSession",
                          "org.lxqt.session.listModules"});
    if (modules.exitCode != 0) {
        return false;
    }
    for (const char* module :
         {"lxqt-panel.desktop", "lxqt-desktop.desktop", "lxqt-notifications.desktop"}) {
        if (modules.output.find(module) == std::string::npos) {
            return false;
        }
    }
    return true;
}

bool LxqtSession::logOut() {
    return run("dbus-send", {"--session", "--print-reply", "--dest=org.lxqt.session",
                             "/LXQtSession", "org.lxqt.session.logout"})
               .exitCode == 0;
}

} // namespace quorvane::testing::x11
