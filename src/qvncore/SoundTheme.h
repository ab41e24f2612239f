#pragma once

// Which sound of the desktop's freedesktop sound theme (Debian's sound-theme-freedesktop) each
// user-interface sound number plays, and where its file is.

#include <optional>
#include <string>

namespace qvncore::SoundTheme {

// The theme's name for a sound number ("complete", "dialog-warning", ...); none for a number
// the program never asks for.
std::optional<std::string> nameFor(int sound);
// The theme's file of that name in the first data folder that has it ($XDG_DATA_DIRS, by
// default /usr/local/share and /usr/share); none when the theme is not installed.
std::optional<std::string> fileFor(const std::string& name);

} // namespace qvncore::SoundTheme
