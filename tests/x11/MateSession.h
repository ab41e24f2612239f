#pragma once

// A whole MATE session (mate-session starting marco, which composites, mate-panel with a taskbar
// at the top and the bottom, caja's icon window, and the settings daemon, which sets its own
// screen resolution). caja draws no desktop for root unless told to, so the session starts it
// with that switch.

#include "x11/DesktopSession.h"

namespace quorvane::testing::x11 {

class MateSession : public DesktopSession {
public:
    bool logOut() override;

protected:
    std::optional<std::string> configure() override;
    QString managerProgram() const override { return "mate-session"; }
    bool sessionIdle() override;
};

} // namespace quorvane::testing::x11
