#pragma once

// The application's badge label. On Linux the label itself is shown nowhere (the launcher badge
// is a number, sent by UserNotificationCenter::setBadgeCount); it is kept so that the code that
// sets the badge can also read back what it set.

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
