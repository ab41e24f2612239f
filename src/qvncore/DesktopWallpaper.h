#pragma once

// Sets the desktop's wallpaper through the desktop's own setting, with its own settings tool
// (`gsettings` for GNOME, Cinnamon and MATE, `xfconf-query` for Xfce), always as an argument
// list. The desktop follows its setting live, so writing it is all it takes.
//
// The workspace manager asks for it whenever the current workspace's wallpaper changes or
// another workspace becomes current. Requests run in order off the main thread; one that is
// overtaken by a newer request before it starts is dropped, so the newest wallpaper wins.

#include "platform/ProcessRunner.h"

#include <optional>
#include <string>
#include <vector>

namespace qvncore {

class DesktopWallpaper {
public:
    enum class Desktop {
        gnome,
        cinnamon,
        mate,
        xfce,
    };

    struct Setter {
        Desktop desktop = Desktop::gnome;
        // The settings tool's full path.
        std::string program;
    };

    // The setter of the desktop named in XDG_CURRENT_DESKTOP (a colon-separated list, any
    // case), when its tool is installed; none otherwise.
    static std::optional<Setter> detect(const std::string& currentDesktop,
                                        platform::ProcessRunner& runner);

    // The argument lists that set `imagePath` on a gsettings desktop, in order; the first is
    // the one that must succeed (GNOME's dark-style key is missing on older versions).
    static std::vector<std::vector<std::string>> gsettingsArguments(Desktop desktop,
                                                                    const std::string& imagePath);
    // Xfce keeps one image per monitor and workspace: every listed ".../last-image" property of
    // the "xfce4-desktop" channel gets the image; with none listed, the first monitor's is made.
    static std::vector<std::vector<std::string>>
    xfconfArguments(const std::vector<std::string>& listedProperties, const std::string& imagePath);

    // Whether the desktop of this session (XDG_CURRENT_DESKTOP) has a wallpaper setting we know,
    // with its tool installed: a path lookup, no program is run.
    static bool canSetHere();

    // Sets the wallpaper now (blocks while the tool runs: off the main thread). True when the
    // desktop took it.
    static bool apply(const std::string& imagePath, const std::string& currentDesktop,
                      platform::ProcessRunner& runner);

    // Queues apply() on the global queue with the desktop and runner of this moment.
    static void applyInBackground(const std::string& imagePath);
};

} // namespace qvncore
