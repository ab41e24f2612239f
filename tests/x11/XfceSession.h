#pragma once

// A whole Xfce session (xfce4-session starting xfwm4 with its compositor, xfce4-panel docked at
// the top and xfdesktop's icon window). The panel starts with the layout Xfce gives a new user,
// without asking; the session starts no key agents, which would outlive it, and no other
// desktop's file manager.

#include "x11/DesktopSession.h"

#include <string>

namespace quorvane::testing::x11 {

class XfceSession : public DesktopSession {
public:
    bool logOut() override;
    // The folder where the session's programs saved their state at the logout.
    static std::string savedSessionsFolder();

protected:
    std::optional<std::string> prepare() override;
    QString managerProgram() const override { return "xfce4-session"; }
    bool sessionIdle() override;
};

} // namespace quorvane::testing::x11
