#pragma once

// The application's badge label, as the design's Dock tile has one. On Linux the label itself is
// shown nowhere (the launcher badge is a number, sent by UserNotificationCenter::setBadgeCount);
// it is kept so the rest of the program reads and writes it as the design does.

#include <optional>
#include <string>

namespace platform {

struct DockTile {
    // None removes the badge.
    static void setBadgeLabel(std::optional<std::string> label);
    static std::optional<std::string> badgeLabel();
    // Counts the redraws asked for since the last shared-instance reset.
    static void display();
    static int displayCount();
};

} // namespace platform
