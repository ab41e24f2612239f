#pragma once

// Makes an image the current workspace's wallpaper (the core then sets it on the desktop), as
// the gallery's cards and its restore button do. Main thread.

#include <QString>

namespace WallpaperApplier {

enum class Outcome {
    // There is no current workspace to take it (an error line in the log); the caller then
    // reports nothing to the user and changes nothing of its own.
    notTaken,
    // The workspace took it and the desktop shows it.
    shown,
    // The workspace took it, but this desktop has no wallpaper setting we know: it is stored
    // with the workspace and the desktop does not change.
    storedOnly,
};

Outcome applyToCurrentWorkspace(const QString& imagePath);

// Whether this desktop shows the wallpaper a workspace takes (it has a wallpaper setting we know).
bool desktopShowsWallpapers();

} // namespace WallpaperApplier
