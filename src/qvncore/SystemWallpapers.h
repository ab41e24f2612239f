#pragma once

// Fills the core's wallpaper tree from the wallpapers the system has installed. Nothing syncs
// wallpapers on this system, so the tree mirrors the desktop's own backgrounds folders: each
// image becomes a link in a category folder with its ".thumb" beside it.
//
// Layout made: <root>/<category>/<path below the category>/<name>.<ext> (a symbolic link to the
// installed image) and <name>.thumb. The category is the first folder below a source folder;
// images lying directly in a source folder go to a category named after that folder. Hidden
// files and folders are skipped. A thumbnail is made once: an existing ".thumb" that is not
// older than its image is kept, so a second fill costs only the walk.
//
// Runs off the main thread; fills of one root are serialised.

#include <string>
#include <vector>

namespace qvncore {

class SystemWallpapers {
public:
    struct Result {
        int linked = 0;
        int thumbnailsMade = 0;
        int thumbnailsFailed = 0;
    };

    // The installed backgrounds folders: "backgrounds" and "wallpapers" in every data folder of
    // XDG_DATA_DIRS (default /usr/local/share, /usr/share), those that exist.
    static std::vector<std::string> defaultSources();

    static Result fill(const std::string& root, const std::vector<std::string>& sources);
};

} // namespace qvncore
