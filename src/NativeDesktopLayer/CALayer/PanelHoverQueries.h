#pragma once

// What the desktop layer reads of the pointer: the hover state that the panel-button handler
// keeps from the mouse-moved stream, and the hit tests of the mouse handlers (panel buttons,
// tray entries, panel edges, the dimmer strip), all with points in the bottom-left space.
//
// The desktop layer never sees the pointer itself. Until the handlers are connected (they
// install themselves here), the default answers are "nothing hovered, nothing under the
// pointer", so the chrome draws its resting state.

#include "QvnShared/TrackingAreas.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

struct PanelButtonRef {
    int64_t panelID = 0;
    qvnshared::TrackingAreas tracking = qvnshared::TrackingAreas::topLeftCorner;
    bool operator==(const PanelButtonRef&) const = default;
};

struct PanelTrayItemRef {
    int64_t panelID = 0;
    int index = 0;
    bool operator==(const PanelTrayItemRef&) const = default;
};

class PanelHoverQueries {
public:
    virtual ~PanelHoverQueries() = default;

    // The hover state.
    virtual std::optional<platform::CGPoint> currentHoverLocation() const { return {}; }
    virtual std::optional<PanelButtonRef> hoveredButton() const { return {}; }
    virtual std::optional<PanelTrayItemRef> hoveredTrayItem() const { return {}; }

    // The hit tests of the handlers that take a mouse-down on the chrome.
    virtual std::optional<PanelButtonRef> findButton(platform::CGPoint) const { return {}; }
    virtual std::optional<PanelTrayItemRef> findTrayItem(platform::CGPoint) const { return {}; }
    // An edge or corner zone (areas 0 to 7) of a panel, from the panel-edge resize.
    virtual std::optional<PanelButtonRef> findHitZone(platform::CGPoint) const { return {}; }
    virtual bool isPointInFlyoutArea(platform::CGPoint) const { return false; }
    virtual bool dimmerSliderCanHandle(platform::CGPoint) const { return false; }

    // Derived from the hover state.
    std::optional<qvnshared::TrackingAreas> hoveredButtonTracking(int64_t panelID) const;
    std::optional<int> hoveredTrayIndex(int64_t panelID) const;
    bool isButtonHovered(int64_t panelID, qvnshared::TrackingAreas tracking) const;
    bool isTrayItemHovered(int64_t panelID, int index) const;

    static const PanelHoverQueries& current();
    // The handlers install their answers; null restores the defaults. A reset of the shared
    // instances restores them too.
    static void install(std::shared_ptr<PanelHoverQueries> queries);
};
