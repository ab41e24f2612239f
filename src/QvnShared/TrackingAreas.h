// The 30 numbered hot zones of a panel: resize handles, window area, buttons, tray, column and
// the panel and superset rectangles. The desktop layer draws the chrome from them and the mouse
// handlers hit-test against them.
#pragma once

#include <cstdint>

namespace qvnshared {

enum class TrackingAreas : int32_t {
    topLeftCorner = 0,
    topRightCorner = 1,
    bottomLeftCorner = 2,
    bottomRightCorner = 3,
    leftEdge = 4,
    topEdge = 5,
    rightEdge = 6,
    bottomEdge = 7,
    windowArea = 8,
    windowInnerArea = 9,
    restoreButton = 10,
    thumbnailButton = 11,
    pinButton = 12,
    buttonGroup = 13,
    topRightFlyout = 14,
    splitButton = 15,
    removePanelButton = 16,
    addRemoveGroup = 17,
    topBar = 18,
    topBarLabel = 19,
    trayArea = 20,
    trayItemIcon = 21,
    trayItemLabel = 22,
    leftColumn = 23,
    dimmerSlider = 24,
    workspacesButton = 25,
    saveButton = 26,
    settingsButton = 27,
    panelArea = 28,
    supersetArea = 29,
};

inline constexpr int kTrackingAreaCount = 30;

// The arrangement neighbour of `slot` across `edge` (right or left edge), when registered; else 0.
uint64_t testForEdge(uint64_t slot, TrackingAreas edge);

} // namespace qvnshared
