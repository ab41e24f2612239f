#pragma once

// The two folder scans of the wallpaper gallery. Plain functions of paths, run off the main
// thread; they log what they find and what fails.
//
// Synced tree: <root>/<category>/[subfolders/]<name>.thumb beside <name>.jpg, .jpeg or .png
// (tried in that order); the category is the first folder below the root. Hidden files and
// folders are skipped, and only regular files count (links are not followed). A folder that
// cannot be read is skipped (logged) and the walk goes on with the rest.
// User folder: <folder>/<name>.<jpg|jpeg|png in any case>, one level, hidden names included,
// with <name>.thumb as thumbnail when it exists.
// Names that are not UTF-8 are skipped in both (logged): no text names them.

#include "ExplorerTabs/WallpaperItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace WallpaperScanner {

// True when a folder exists at `path`; logs why not.
bool validateDirectory(const QString& path);

std::vector<WallpaperItem> scanWallpaperDirectory(const QString& root);

// The item of one synced file, given the root without a trailing separator; none when the file
// is not a ".thumb" in a category folder with its image beside it.
std::optional<WallpaperItem> processFile(const QString& filePath, const QString& root,
                                         bool isRegularFile);

std::vector<WallpaperItem> scanMyWallpapers(const QString& folder, const QString& category);

} // namespace WallpaperScanner
