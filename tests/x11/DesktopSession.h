#pragma once

// A whole desktop session on a private X server of its own, as a person logs into it: the
// session manager on a session bus of the session's own, which starts the window manager, the
// panel (a taskbar docked at an edge, whose strut makes the work area smaller than the screen)
// and the desktop's icon window. Each desktop's own class says how its session is set up,
// started and ended; everything goes with this object (the session, its bus, the server), and
// its files are under the test's HOME.

#include "support/X11TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace quorvane::testing::x11 {

class DesktopSession {
public:
    DesktopSession() = default;
    virtual ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the server, the bus and the session, and waits until the session manager has
    // started every program of the session (it takes a logout only then) and the panel's strut
    // is in the work area, which is then smaller than the screen. On failure, why.
    std::optional<std::string> start();
    const std::string& display() const { return display_; }
    // What a program of the session is started with: the display, the session bus and the
    // session manager's address (through which a program registers to be asked to save itself).
    QProcessEnvironment environment() const { return environment_; }

    // _NET_WORKAREA's first rectangle: the screen less the panels' struts.
    std::optional<Rect> workArea() const;

    // Runs a program of the session to its end.
    CommandResult run(const QString& program, const QStringList& arguments);
    // Logs out as the session's menu does, without its dialog; false when the session manager
    // refused.
    virtual bool logOut() = 0;
    // Whether the session manager has ended (after a logout).
    bool ended() const { return manager_.state() == QProcess::NotRunning; }

protected:
    // The session's own files, written before its bus starts (which reads its services once),
    // and its settings, written once the bus runs; both before the session manager starts. On
    // failure, why.
    virtual std::optional<std::string> prepare() { return std::nullopt; }
    virtual std::optional<std::string> configure() { return std::nullopt; }
    virtual QString managerProgram() const = 0;
    // Whether the session manager has finished starting the session's programs.
    virtual bool sessionIdle() = 0;
    // Whether the session manager asks its programs through XSMP to save themselves (and gives
    // them its address for that).
    virtual bool speaksXsmp() const { return true; }

    // What the session and its programs run with; a desktop may take things out.
    QProcessEnvironment environment_;

private:
    QProcess server_;
    QProcess bus_;
    QProcess manager_;
    std::string display_;
    // The session bus's address, which every program of the session inherits.
    std::string busAddress_;
};

} // namespace quorvane::testing::x11
