#pragma once

// What of the person's own session a run may touch: their desktop's settings (its wallpaper, its
// desktop icons), which the program writes through that desktop's tools, and the socket through
// which their browsers' adapters reach the program. A run on the simulated desktop shows no real
// desktop and no real browsers, so it must change neither: it names no desktop, and it leaves
// the socket to the program on the real desktop.

#include <string>

namespace platform {

// Called once, at the start of a run that must leave the person's session alone.
void keepOffThePersonsSession();

// False once keepOffThePersonsSession() was called.
bool reachesThePersonsSession();

// The desktops of the session as XDG_CURRENT_DESKTOP lists them ("XFCE", "ubuntu:GNOME"), or
// nothing for a run kept off the session.
std::string desktopWhoseSettingsAreWritten();

} // namespace platform
