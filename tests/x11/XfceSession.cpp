#include "x11/XfceSession.h"

#include <QDir>
#include <QFile>

#include <fstream>

namespace quorvane::testing::x11 {

namespace {

QString configHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    return configured.isEmpty() ? QDir::homePath() + "/.config" : configured;
}

QString dataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    return configured.isEmpty() ? QDir::homePath() + "/.local/share" : configured;
}

// The session manager's settings: no key agents (they would outlive the session). Xfconf lays
// them over the system's, which name the session's programs.
constexpr const char* kSessionSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-session" version="1.0">
  <property name="startup" type="empty">
    <property name="ssh-agent" type="empty">
      <property name="enabled" type="bool" value="false"/>
    </property>
    <property name="gpg-agent" type="empty">
      <property name="enabled" type="bool" value="false"/>
    </property>
  </property>
</channel>
)";

} // namespace

std::optional<std::string> XfceSession::prepare() {
    const QString settings = configHome() + "/xfce4/xfconf/xfce-perchannel-xml";
    QDir().mkpath(settings);
    // The panels Xfce gives a new user, taken as the panel's settings: without them the panel
    // asks in a dialog which layout to take.
    QFile::remove(settings + "/xfce4-panel.xml");
    if (!QFile::copy("/etc/xdg/xfce4/panel/default.xml", settings + "/xfce4-panel.xml")) {
        return "no panel layout at /etc/xdg/xfce4/panel/default.xml";
    }
    std::ofstream(QString(settings + "/xfce4-session.xml").toStdString()) << kSessionSettings;
    // Without Thunar, the desktop's request for the file manager's service starts whichever
    // other desktop's file manager is installed (caja), whose registration with the session
    // ends xfce4-session. The user's own services come before the system's.
    const QString services = dataHome() + "/dbus-1/services";
    QDir().mkpath(services);
    std::ofstream(QString(services + "/org.freedesktop.FileManager1.service").toStdString())
        << "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/bin/false\n";
    return std::nullopt;
}

bool XfceSession::sessionIdle() {
    // The manager's states: 0 while it starts the session, 1 idle.
    const CommandResult state =
        run("dbus-send", {"--session", "--print-reply", "--dest=org.xfce.SessionManager",
                          "/org/xfce/SessionManager", "org.xfce.Session.Manager.GetState"});
    return state.exitCode == 0 && state.output.ends_with("uint32 1\n");
}

bool XfceSession::logOut() {
    return run("xfce4-session-logout", {"--logout"}).exitCode == 0;
}

std::string XfceSession::savedSessionsFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    return ((cache.isEmpty() ? QDir::homePath() + "/.cache" : cache) + "/sessions").toStdString();
}

} // namespace quorvane::testing::x11
