#pragma once

// A whole LXQt session (lxqt-session starting openbox, lxqt-panel with its taskbar at the bottom,
// pcmanfm-qt's icon window and the notification daemon), set up as startlxqt does. A new user's
// session looks for the first window manager of its known list that is installed, and here that
// first start ended lxqt-session itself; the session is given openbox, as a person picks it in
// the session's settings. lxqt-session is no XSMP session manager: it asks its programs nothing at
// logout and keeps no windows' places for the next login.

#include "x11/DesktopSession.h"

namespace quorvane::testing::x11 {

class LxqtSession : public DesktopSession {
public:
    bool logOut() override;

protected:
    std::optional<std::string> prepare() override;
    std::optional<std::string> configure() override;
    QString managerProgram() const override { return "lxqt-session"; }
    bool sessionIdle() override;
    bool speaksXsmp() const override { return false; }
};

} // namespace quorvane::testing::x11
