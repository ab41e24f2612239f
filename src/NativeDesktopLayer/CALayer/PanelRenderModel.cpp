#include "NativeDesktopLayer/CALayer/PanelRenderModel.h"

#include "NativeDesktopLayer/CALayer/CurrentWorkspaceName.h"
#include "QvnShared/WinInfo.h"
#include "platform/NSScreen.h"

using platform::CGRect;
using qvnshared::TrackingAreas;

double mainScreenHeight() {
    const auto screen = platform::NSScreen::main();
    return screen ? screen->frame.height() : 0.0;
}

CGRect flipped(const CGRect& rect) {
    return rect.yFlipped(mainScreenHeight());
}

PanelTrackingRects::PanelTrackingRects(const qvnshared::PanInfo& panelInfo) {
    const double height = mainScreenHeight();
    for (int area = 0; area < qvnshared::kTrackingAreaCount; ++area) {
        rects[static_cast<size_t>(area)] =
            panelInfo.getTrackingArea(static_cast<TrackingAreas>(area)).yFlipped(height);
    }
}

CGRect PanelTrackingRects::operator[](TrackingAreas area) const {
    const int index = static_cast<int>(area);
    if (index < 0 || index >= qvnshared::kTrackingAreaCount) {
        return CGRect::zero();
    }
    return rects[static_cast<size_t>(index)];
}

bool HoverContext::contains(const CGRect& rect) const {
    if (!location || rect.width() <= 0 || rect.height() <= 0) {
        return false;
    }
    return rect.contains(*location);
}

PanelHoverState PanelHoverState::from(const PanelLayout& layout, const HoverContext& hover) {
    auto c = [&](TrackingAreas area) {
        return hover.contains(layout.tracking[area]);
    };
    PanelHoverState state;
    state.isHoveringLeftRegion = c(TrackingAreas::leftColumn) || c(TrackingAreas::topBar) ||
                                 c(TrackingAreas::topBarLabel) || c(TrackingAreas::dimmerSlider);
    state.isHoveringWinGroup = c(TrackingAreas::buttonGroup);
    state.isHoveringAddRemove = c(TrackingAreas::splitButton) ||
                                c(TrackingAreas::removePanelButton) ||
                                c(TrackingAreas::addRemoveGroup);
    state.leftTriggerActive = hover.anyLeftTrigger;
    if (!hover.dragActive) {
        state.leftFlyoutVisible = state.isHoveringLeftRegion;
        state.topButtonsVisible = state.isHoveringWinGroup || state.leftTriggerActive;
        state.addRemoveVisible = state.isHoveringAddRemove || state.leftTriggerActive;
    }
    return state;
}

bool PanelHoverState::shouldShowButton(TrackingAreas tracking) const {
    switch (tracking) {
    case TrackingAreas::restoreButton:
    case TrackingAreas::thumbnailButton:
    case TrackingAreas::pinButton:
        return topButtonsVisible;
    case TrackingAreas::splitButton:
    case TrackingAreas::removePanelButton:
        return addRemoveVisible;
    case TrackingAreas::workspacesButton:
    case TrackingAreas::saveButton:
    case TrackingAreas::settingsButton:
        return leftTriggerActive;
    default:
        return false;
    }
}

PanelHoverSnapshot::PanelHoverSnapshot(const PanelHoverState& state,
                                       std::optional<TrackingAreas> hoveredButton,
                                       std::optional<int> hoveredTrayIndex)
    : leftFlyoutVisible(state.leftFlyoutVisible)
    , topButtonsVisible(state.topButtonsVisible)
    , addRemoveVisible(state.addRemoveVisible)
    , hoveredTrayIndex(hoveredTrayIndex) {
    if (hoveredButton) {
        hoveredButtonRawValue = static_cast<int32_t>(*hoveredButton);
    }
}

std::string trayTitle(uint32_t windowID) {
    std::string title = qvnshared::WinInfo::getTitle(windowID);
    return title.empty() ? qvnshared::WinInfo::getName(windowID) : title;
}

TraySnapshot::TraySnapshot(std::vector<uint32_t> ids, const CGRect& rect)
    : windowIDs(std::move(ids))
    , windowRect(rect) {
    windowTitles.reserve(windowIDs.size());
    for (const uint32_t windowID : windowIDs) {
        windowTitles.push_back(trayTitle(windowID));
    }
}

PanelRenderSnapshot::PanelRenderSnapshot(const PanelRenderState& state,
                                         std::vector<uint32_t> trayWindowIDs,
                                         std::optional<TrackingAreas> hoveredButton,
                                         std::optional<int> hoveredTrayIndex,
                                         NeighborCornerRoundingSnapshot corners)
    : panelID(state.layout.panelID)
    , arrangementID(state.layout.arrangementID)
    , isRightmost(state.layout.isRightmost)
    , panelRect(state.layout.panelRect)
    , windowRect(state.layout.windowRect)
    , hover(state.hover, hoveredButton, hoveredTrayIndex)
    , tray(std::move(trayWindowIDs), state.layout.windowRect)
    , neighborRoundedCorners(corners)
    , workspaceTitle(state.layout.arrangementID == 1 ? currentWorkspaceName() : std::string()) {}

PanelRedrawDecision decidePanelRedraw(const std::optional<PanelRenderSnapshot>& previous,
                                      const PanelRenderSnapshot& next) {
    if (!previous) {
        return PanelRedrawDecision::full;
    }
    if (!(previous->neighborRoundedCorners == next.neighborRoundedCorners) ||
        !(previous->panelRect == next.panelRect) || !(previous->windowRect == next.windowRect) ||
        previous->arrangementID != next.arrangementID ||
        previous->isRightmost != next.isRightmost) {
        return PanelRedrawDecision::full;
    }
    if (!(previous->tray == next.tray)) {
        return PanelRedrawDecision::full;
    }
    if (!(previous->hover == next.hover)) {
        return PanelRedrawDecision::hoverOnly;
    }
    return PanelRedrawDecision::nothing;
}
