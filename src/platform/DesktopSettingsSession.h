#pragma once

// Which desktop's own settings (its wallpaper, its desktop icons) the program writes through
// that desktop's tools. A run on the simulated desktop shows no real desktop, so it must not
// change the one the person works on: it names none, and every such write finds no desktop.

#include <string>

namespace platform {

// The desktops of the session as XDG_CURRENT_DESKTOP lists them ("XFCE", "ubuntu:GNOME"), or
// nothing once keepOffTheSessionsDesktopSettings() was called.
std::string desktopWhoseSettingsAreWritten();

// Called once, at the start of a run that must leave the session's desktop settings alone.
void keepOffTheSessionsDesktopSettings();

} // namespace platform
