#pragma once

// The identifiers of the chrome's views: a kind word, "_", the panel id and, for buttons, "_"
// and the tracking area (buttonGlass_42_25). A redraw finds a view again by its identifier.

#include "QvnShared/TrackingAreas.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ViewTag {

enum class ViewType {
    buttonIcon = 0,
    buttonGlass = 1,
    buttonHighlight = 2,
    flyout = 3,
    gradient = 4,
    panelFrame = 5,
    title = 6,
    tray = 7,
};

std::string word(ViewType type);
std::string makeIdentifier(int64_t panelID, ViewType type,
                           std::optional<qvnshared::TrackingAreas> tracking = std::nullopt);

// The panel id an identifier or layer name carries: the decimal number between its first and
// second "_" (flyout_42, buttonGlass_42_25, trayButton_42_3). None when there is no such
// number, so "_4" never stands for panel 42 or 14.
std::optional<int64_t> panelID(const std::string& identifier);

} // namespace ViewTag
