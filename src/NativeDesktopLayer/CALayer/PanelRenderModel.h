#pragma once

// The render model of one arrangement panel: its geometry in the window's bottom-left space,
// its hover state, and the snapshots a redraw pass compares with the previous pass to decide
// whether a panel is redrawn fully, in its hover-dependent parts only, or not at all.

#include "QvnShared/PanInfo.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Model rectangles (top-left based) to the window's space and back: y = H - maxY with H the
// main screen's height, 0 without a main screen.
double mainScreenHeight();
platform::CGRect flipped(const platform::CGRect& rect);

// The 30 tracking areas of one panel, flipped.
struct PanelTrackingRects {
    PanelTrackingRects() = default;
    explicit PanelTrackingRects(const qvnshared::PanInfo& panelInfo);

    std::array<platform::CGRect, qvnshared::kTrackingAreaCount> rects{};

    // The zero rectangle for an area outside 0 ... 29.
    platform::CGRect operator[](qvnshared::TrackingAreas area) const;
};

struct PanelLayout {
    int64_t panelID = 0;
    int32_t arrangementID = 0;
    bool isRightmost = false;
    platform::CGRect panelRect;
    platform::CGRect windowRect;
    PanelTrackingRects tracking;
};

struct HoverContext {
    std::optional<platform::CGPoint> location;
    bool dragActive = false;
    bool anyLeftTrigger = false;

    // False without a location or for a rectangle without area.
    bool contains(const platform::CGRect& rect) const;
};

struct PanelHoverState {
    bool isHoveringLeftRegion = false;
    bool isHoveringWinGroup = false;
    bool isHoveringAddRemove = false;
    bool leftTriggerActive = false;
    bool leftFlyoutVisible = false;
    bool topButtonsVisible = false;
    bool addRemoveVisible = false;

    static PanelHoverState from(const PanelLayout& layout, const HoverContext& hover);
    bool shouldShowButton(qvnshared::TrackingAreas tracking) const;
    bool operator==(const PanelHoverState&) const = default;
};

struct PanelRenderState {
    qvnshared::PanInfo panelInfo;
    PanelLayout layout;
    PanelHoverState hover;
};

struct PanelHoverSnapshot {
    PanelHoverSnapshot() = default;
    PanelHoverSnapshot(const PanelHoverState& state,
                       std::optional<qvnshared::TrackingAreas> hoveredButton,
                       std::optional<int> hoveredTrayIndex);

    bool leftFlyoutVisible = false;
    bool topButtonsVisible = false;
    bool addRemoveVisible = false;
    std::optional<int32_t> hoveredButtonRawValue;
    std::optional<int> hoveredTrayIndex;

    bool showsFlyouts() const { return leftFlyoutVisible || topButtonsVisible || addRemoveVisible; }
    bool operator==(const PanelHoverSnapshot&) const = default;
};

struct TraySnapshot {
    TraySnapshot() = default;
    // The titles are read from the window registry: the stored title, else the application's
    // name.
    TraySnapshot(std::vector<uint32_t> windowIDs, const platform::CGRect& windowRect);

    std::vector<uint32_t> windowIDs;
    std::vector<std::string> windowTitles;
    platform::CGRect windowRect;

    bool operator==(const TraySnapshot&) const = default;
};

// The title a tray entry shows for a window.
std::string trayTitle(uint32_t windowID);

struct NeighborCornerRoundingSnapshot {
    bool topLeft = true;
    bool topRight = true;
    bool bottomLeft = true;
    bool bottomRight = true;
    bool operator==(const NeighborCornerRoundingSnapshot&) const = default;
};

struct PanelRenderSnapshot {
    PanelRenderSnapshot() = default;
    PanelRenderSnapshot(const PanelRenderState& state, std::vector<uint32_t> trayWindowIDs,
                        std::optional<qvnshared::TrackingAreas> hoveredButton,
                        std::optional<int> hoveredTrayIndex,
                        NeighborCornerRoundingSnapshot neighborRoundedCorners);

    int64_t panelID = 0;
    int32_t arrangementID = 0;
    bool isRightmost = false;
    platform::CGRect panelRect;
    platform::CGRect windowRect;
    PanelHoverSnapshot hover;
    TraySnapshot tray;
    NeighborCornerRoundingSnapshot neighborRoundedCorners;
    // The name the first slot's title shows (empty on the other slots): a workspace opened,
    // saved or renamed under the pointer shows its name at the next pass, which redraws the
    // title alone when nothing else changed.
    std::string workspaceTitle;

    bool operator==(const PanelRenderSnapshot&) const = default;
};

// What a redraw pass does for one panel, from its previous and new snapshot.
enum class PanelRedrawDecision {
    full,
    hoverOnly,
    nothing,
};

PanelRedrawDecision decidePanelRedraw(const std::optional<PanelRenderSnapshot>& previous,
                                      const PanelRenderSnapshot& next);
