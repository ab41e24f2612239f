#pragma once

// The program that draws icons on the desktop, and how its own settings tool switches them.
// Each host follows its setting live, so writing the setting is all it takes.

#include "platform/ProcessRunner.h"

#include <optional>
#include <string>
#include <vector>

struct DesktopIconsHost {
    enum class Tool {
        // A boolean key through `gsettings set SCHEMA KEY true|false`.
        gsettings,
        // Xfce's icon style through `xfconf-query`: 2 shows files and launchers, 0 nothing.
        xfconf,
    };

    std::string name;
    Tool tool = Tool::gsettings;
    // The tool's full path.
    std::string program;
    // For gsettings.
    std::string schema;
    std::string key;

    std::vector<std::string> arguments(bool visible) const;

    // The host of the desktop named in XDG_CURRENT_DESKTOP (a colon-separated list, any case),
    // when its tool is installed; none otherwise.
    static std::optional<DesktopIconsHost> detect(const std::string& currentDesktop,
                                                  platform::ProcessRunner& runner);
};
