#pragma once

// Owner of the thumbnail cards: windows the user took out of their panels and that are shown as
// small cards on the desktop while the real window is minimised. So far it answers which window
// is shown as a card and where a rectangle or a window belongs among the arrangement panels; the
// cards themselves arrive with the card view.

#include "platform/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class DetachedWindowView;

class DetachedWindowManager {
public:
    static DetachedWindowManager& shared();

    DetachedWindowManager() = default;
    DetachedWindowManager(const DetachedWindowManager&) = delete;
    DetachedWindowManager& operator=(const DetachedWindowManager&) = delete;

    // Whether the window is shown as a card.
    bool isDetached(uint32_t windowID) const { return detachedWindows.count(windowID) > 0; }

    // Whether the point (bottom-left space) lies over a card's window. The cards get windows of
    // their own with the card view; until then no point lies over one.
    bool isPointOverDetachedWindow(platform::CGPoint point) const {
        (void)point;
        return false;
    }

    // The visible arrangement panel that the rectangle (bottom-left space) overlaps most; ties
    // go to the lower slot. None for a rectangle without area or overlapping no such panel.
    static std::optional<uint64_t> bestPanelID(const platform::CGRect& rect);
    // A registered, visible arrangement panel.
    static bool canDropIntoPanel(uint64_t panelID);
    // The first arrangement slot whose tray lists the window.
    static std::optional<uint64_t> trayPanelID(uint32_t windowID);

    // Before a workspace switch: closes every card. Logs how many when there are any.
    void removeAllDetachedWindows();

    // The cards, by source window number.
    std::map<uint32_t, std::shared_ptr<DetachedWindowView>> detachedWindows;
};
