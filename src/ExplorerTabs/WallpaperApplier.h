#pragma once

// Makes an image the current workspace's wallpaper (the core then sets it on the desktop), as
// the gallery's cards and its restore button do. Main thread.

#include <QString>

namespace WallpaperApplier {

// False, with an error line in the log, when there is no current workspace to take it; the
// caller then reports nothing to the user and changes nothing of its own.
bool applyToCurrentWorkspace(const QString& imagePath);

} // namespace WallpaperApplier
