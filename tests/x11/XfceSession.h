#pragma once

// A whole Xfce session on a private X server of its own, as a person logs into it: the session
// manager (xfce4-session) on a session bus of the session's own, which starts the window manager
// (xfwm4, compositing), the panel (a taskbar docked at the top, whose strut makes the work area
// smaller than the screen) and the desktop's icon window. The panel starts with the layout Xfce
// gives a new user, without asking; the session starts no key agents, which would outlive it.
// Everything goes with this object (the session, its bus, the server); its files are under the
// test's HOME.

#include "support/X11TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace quorvane::testing::x11 {

class XfceSession {
public:
    XfceSession();
    ~XfceSession();
    XfceSession(const XfceSession&) = delete;
    XfceSession& operator=(const XfceSession&) = delete;

    // Starts the server, the bus and the session, and waits until the session manager has
    // started every program of the session (it takes a logout only then) and the panel's strut
    // is in the work area. On failure, why.
    std::optional<std::string> start();
    const std::string& display() const { return display_; }
    // What a program of the session is started with: the display, the session bus and the
    // session manager's address (through which a program registers to be asked to save itself).
    QProcessEnvironment environment() const { return environment_; }

    // Runs a program of the session to its end.
    CommandResult run(const QString& program, const QStringList& arguments);
    // Logs out as the session's menu does, without its dialog; false when the session manager
    // refused.
    bool logOut();
    // Whether the session manager has ended (after a logout).
    bool ended() const { return manager_.state() == QProcess::NotRunning; }
    // The folder where the session's programs saved their state at the logout.
    static std::string savedSessionsFolder();

private:
    bool sessionIdle();

    QProcess server_;
    QProcess bus_;
    QProcess manager_;
    std::string display_;
    QProcessEnvironment environment_;
};

} // namespace quorvane::testing::x11
