// The redraw pass: reduces each arrangement panel to a snapshot, compares it with the one drawn
// last and redraws the panel fully, in its hover-dependent parts, or not at all; then removes
// the chrome of panels and parts that are gone.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "NativeDesktopLayer/CALayer/LayerRegistry.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/LayerRenderer.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <algorithm>
#include <array>
#include <set>

using platform::CALayer;
using platform::CGPoint;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;

namespace {

// Shorthand for the manager's lookup, used by the tray filter, the visible-window count and the
// topmost-window choice below, so these agree on which windows have left their panel.
bool isDetached(uint32_t windowID) {
    return DetachedWindowManager::shared().isDetached(windowID);
}

// The named layers a full redraw keeps in a panel's container; anything else is removed.
bool isKeptLayerName(const std::string& name) {
    // These are prefixes, since the panel id follows them: for panel 7 the layer is
    // "flyoutShape_7", for a button "buttonShape_7_" plus the area's number. A layer that has to
    // survive a full redraw needs its prefix here.
    static const std::array<const char*, 10> prefixes = {
        "frameShape_",     "frameStroke_", "flyoutShape_", "flyoutStroke_", "gradientShape_",
        "gradientStroke_", "buttonShape_", "trayStroke_",  "logoLayer_",    "desktopPicture_"};
    for (const char* prefix : prefixes) {
        // rfind with position 0 can match only at the start of the name, which makes this a
        // starts-with test.
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

void hideShapeLayerNamed(CALayer& container, const std::string& name) {
    // Looks the layer up without asking for a new one; a container that has none under this name
    // is left alone.
    if (auto layer = LayerRegistry::existingShapeLayer(container, name)) {
        layer->isHidden = true;
    }
}

} // namespace

// True if the point lies in one of four tracking areas of any panel, not just the panel being
// drawn. The result goes into the HoverContext that all panels share.
bool BackgroundWindow::isHoveringAnyLeftTrigger(CGPoint point,
                                                const std::vector<PanelLayout>& layouts) {
    for (const PanelLayout& layout : layouts) {
        for (TrackingAreas area : {TrackingAreas::leftColumn, TrackingAreas::topBar,
                                   TrackingAreas::topBarLabel, TrackingAreas::dimmerSlider}) {
            if (layout.tracking[area].contains(point)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<uint32_t> BackgroundWindow::getTopmostVisibleWindow(const PanInfo& panelInfo) {
    // The panel's active window wins whatever its stacking position; z-orders are compared only
    // when there is none (id 0), or it is hidden or detached.
    const uint32_t active = PanInfo::getActiveWindowID(panelInfo.getPanelID());
    if (active != 0 && !WinInfo::isHidden(active) && !isDetached(active)) {
        return active;
    }
    std::optional<uint32_t> best;
    uint64_t bestZOrder = 0;
    for (const uint32_t windowID : panelInfo.getTray()) {
        if (WinInfo::isHidden(windowID) || isDetached(windowID)) {
            continue;
        }
        const uint64_t zOrder = WinInfo::getZOrder(windowID);
        // The comparison is strict and starts from 0, so a window with z-order 0 is never chosen
        // and on a tie the earlier tray entry stays. With z-orders 3, 8, 8 the second window is
        // returned; with no candidate the result is empty.
        if (zOrder > bestZOrder) {
            bestZOrder = zOrder;
            best = windowID;
        }
    }
    return best;
}

// Counts the panel's main window and its tray windows that are neither detached, hidden nor
// minimized, and stops looking once atMost is reached.
int BackgroundWindow::countVisibleWindows(const PanInfo& panelInfo, int atMost) const {
    auto visible = [](uint32_t windowID) {
        return !isDetached(windowID) && !WinInfo::isHidden(windowID) &&
               !WinInfo::isMinimized(windowID);
    };
    int count = 0;
    const uint32_t main = panelInfo.getWindowID();
    if (main != 0 && WinInfo::doesExist(main) && visible(main)) {
        ++count;
    }
    for (const uint32_t windowID : panelInfo.getTray()) {
        if (count >= atMost) {
            break;
        }
        if (visible(windowID)) {
            ++count;
        }
    }
    // The main window is counted before the loop checks the limit, so the result is capped again
    // here: with atMost 0 and a visible main window, count is 1 and 0 is returned.
    return std::min(count, atMost);
}

// Works in two rounds: first the layout of every slot from 1 to count, then the hover state of
// each panel. They can't be merged, because anyLeftTrigger needs the layouts of all panels before
// the first state can be derived. The states come back in slot order.
std::vector<PanelRenderState> BackgroundWindow::buildPanelRenderStates(bool recalculateTracking) {
    const int count = PanInfo::getArrangementCount();
    std::vector<PanelRenderState> states;
    if (count < 1) {
        return states;
    }
    std::vector<PanelLayout> layouts;
    std::vector<PanInfo> panels;
    layouts.reserve(static_cast<size_t>(count));
    panels.reserve(static_cast<size_t>(count));
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        PanInfo panel = PanInfo::getPanInfo(panelID);
        // The panel is read again after the calculation, so that the layout below is built from
        // the recalculated areas and not from the copy fetched before it.
        if (recalculateTracking) {
            panel.calcTrackingAreas();
            panel = PanInfo::getPanInfo(panelID);
        }
        PanelLayout layout;
        layout.panelID = static_cast<int64_t>(panelID);
        layout.arrangementID = static_cast<int32_t>(panel.getArrangementID());
        // With a single panel the slot is both first and rightmost, so that panel carries the left
        // column as well as the split and remove buttons.
        layout.isRightmost = slot == count;
        layout.panelRect = flipped(panel.getPanelCGRect());
        layout.windowRect = flipped(panel.getWindowCGRect());
        layout.tracking = PanelTrackingRects(panel);
        layouts.push_back(std::move(layout));
        panels.push_back(std::move(panel));
    }

    HoverContext hover;
    // Read once for the whole pass, so all panels are judged against the same pointer position.
    hover.location = PanelHoverQueries::current().currentHoverLocation();
    // The location may be empty; the check on the left of && keeps it from being dereferenced
    // then, and no trigger counts as hovered.
    hover.anyLeftTrigger = hover.location && isHoveringAnyLeftTrigger(*hover.location, layouts);
    hover.dragActive = PanelResizeMonitor::shared().isResizeDragActive();

    states.reserve(layouts.size());
    for (size_t index = 0; index < layouts.size(); ++index) {
        // Derived in a statement of its own, before the layout is moved from in the next one.
        PanelHoverState state = PanelHoverState::from(layouts[index], hover);
        states.push_back(
            PanelRenderState{std::move(panels[index]), std::move(layouts[index]), state});
    }
    return states;
}

// Runs one pass: build the states, compare each panel's snapshot with the stored one, draw what
// differs, then drop stale views and vanished panels, and request a single repaint of the
// collected region.
void BackgroundWindow::redrawPanelLayer(bool hoverOnly) {
    if (!panelLayer) {
        return;
    }
    // Hover-only and drag passes would open a transaction without implicit animations here;
    // nothing in this layer tree animates, so every pass shows its changes at once.
    lastPassDecisions_.clear();
    // hoverOnly decides only whether the tracking areas are recalculated. How much of a panel is
    // drawn follows from its snapshots, so a hover pass can still end in a full redraw.
    std::vector<PanelRenderState> states = buildPanelRenderStates(!hoverOnly);
    if (states.empty()) {
        BackgroundWindow::cleanupAllPanels();
        return;
    }

    std::vector<PanelLayout> layouts;
    layouts.reserve(states.size());
    for (const PanelRenderState& state : states) {
        layouts.push_back(state.layout);
    }
    // Computed from all layouts together, since a panel's corners depend on its neighbours. A
    // panel without an entry gets a default snapshot below.
    const std::map<int64_t, NeighborCornerRoundingSnapshot> corners =
        computeNeighborRoundedCorners(layouts);

    const PanelHoverQueries& hover = PanelHoverQueries::current();
    std::set<int64_t> present;
    std::set<std::string> stale;
    bool soundPlayed = false;
    const QColor white(Qt::white);
    // Only the panels that change are repainted (a window closing in one panel repaints that
    // panel, not the screen): what they covered before the pass and what they cover after it.
    QRegion changed;

    for (PanelRenderState& state : states) {
        const int64_t panelID = state.layout.panelID;
        // A reference into the map: a new panel gets an empty entry here, and assigning to
        // container fills it.
        std::shared_ptr<CALayer>& container = panelContainers[panelID];
        if (!container) {
            container = CALayer::make();
            container->name = "panelContainer_" + std::to_string(panelID);
            container->frame = panelLayer->frame;
            container->masksToBounds = false;
            container->zPosition = 2.0;
            panelLayer->addSublayer(container);
        }
        present.insert(panelID);

        // Detached windows are left out of the snapshot's tray list, so detaching a window changes
        // the list that is compared. The tray in state.panelInfo stays complete; renderTray
        // filters it again.
        std::vector<uint32_t> trayWindows;
        for (const uint32_t windowID : state.panelInfo.getTray()) {
            if (!isDetached(windowID)) {
                trayWindows.push_back(windowID);
            }
        }
        const auto hoveredButton = hover.hoveredButtonTracking(panelID);
        const auto hoveredTray = hover.hoveredTrayIndex(panelID);
        const auto corner = corners.find(panelID);
        PanelRenderSnapshot snapshot(state, std::move(trayWindows), hoveredButton, hoveredTray,
                                     corner != corners.end() ? corner->second
                                                             : NeighborCornerRoundingSnapshot{});

        // Held as a copy, because the stored snapshot is overwritten further down in this same
        // iteration.
        std::optional<PanelRenderSnapshot> previous;
        if (auto found = lastRenderSnapshots.find(panelID); found != lastRenderSnapshots.end()) {
            previous = found->second;
        }
        const bool previousShows = previous && previous->hover.showsFlyouts();
        // Plays when a panel's flyouts go from not shown to shown, at most once per pass even if
        // several panels change together. A panel without an earlier snapshot counts as not
        // showing them.
        if (!soundPlayed && snapshot.hover.showsFlyouts() && !previousShows) {
            qvncore::AudioPlayer::playWorkspaceSound(
                qvncore::toInt(qvncore::SystemSound::panelChanged));
            soundPlayed = true;
        }

        const PanelRedrawDecision decision = decidePanelRedraw(previous, snapshot);
        lastPassDecisions_[panelID] = decision;
        const bool flyout = state.layout.arrangementID == 1;
        // Measured before anything is drawn, to catch the area the old content covers. If only the
        // new area were added, remains of a larger old panel would stay on screen.
        if (decision != PanelRedrawDecision::nothing) {
            changed += panelPaintedRegion(panelID);
        }
        if (decision == PanelRedrawDecision::full) {
            // Iterates over a copy of the list, since removeFromSuperlayer changes the container's
            // own list during the loop.
            const std::vector<std::shared_ptr<CALayer>> sublayers = container->sublayers();
            for (const auto& sublayer : sublayers) {
                if (sublayer->name.empty() || !isKeptLayerName(sublayer->name)) {
                    sublayer->removeFromSuperlayer();
                }
            }
            redrawPanel(state, white, white, flyout, *container, false);
        } else if (decision == PanelRedrawDecision::hoverOnly) {
            redrawPanel(state, white, white, flyout, *container, true);
        } else if (previous && previous->workspaceTitle != snapshot.workspaceTitle) {
            // Only the workspace's name changed: redrawing the rest would cut short what the
            // buttons show meanwhile (the flash of the save that renamed it).
            renderTitle(state, white, flyout);
            changed += panelPaintedRegion(panelID);
        }
        // Stored even when nothing was redrawn, so that a changed title is not found different
        // again on the next pass.
        lastRenderSnapshots[panelID] = snapshot;
        if (decision != PanelRedrawDecision::nothing) {
            changed += panelPaintedRegion(panelID);
        }

        const std::string id = std::to_string(panelID);
        // Panels are keyed by id, not by slot. If panel 7 moves from slot 1 to slot 2 it keeps its
        // container and views, so the left column it had as first panel has to be taken away here.
        if (state.layout.arrangementID != 1) {
            // The left column belongs to slot 1.
            for (ViewTag::ViewType type : {ViewTag::ViewType::flyout, ViewTag::ViewType::gradient,
                                           ViewTag::ViewType::title}) {
                stale.insert(ViewTag::makeIdentifier(panelID, type));
            }
            for (TrackingAreas area : {TrackingAreas::workspacesButton, TrackingAreas::saveButton,
                                       TrackingAreas::settingsButton}) {
                for (ViewTag::ViewType type :
                     {ViewTag::ViewType::buttonGlass, ViewTag::ViewType::buttonIcon,
                      ViewTag::ViewType::buttonHighlight}) {
                    stale.insert(ViewTag::makeIdentifier(panelID, type, area));
                }
            }
            // Unlike the views, these layers are only hidden: their prefixes are on the kept list,
            // and a later pass can find them again by name.
            hideShapeLayerNamed(*container, "flyoutShape_" + id);
            hideShapeLayerNamed(*container, "flyoutStroke_" + id);
            if (auto gradient = container->sublayerNamed("gradientShape_" + id)) {
                gradient->isHidden = true;
            }
            hideShapeLayerNamed(*container, "gradientStroke_" + id);
        }
        // The same for the buttons at the right end, which belong to the last slot. With three
        // panels, slots 1 and 2 lose theirs, for instance after a panel was added on the right.
        if (!state.layout.isRightmost) {
            for (TrackingAreas area : {TrackingAreas::topRightFlyout, TrackingAreas::splitButton,
                                       TrackingAreas::removePanelButton}) {
                for (ViewTag::ViewType type :
                     {ViewTag::ViewType::buttonGlass, ViewTag::ViewType::buttonIcon,
                      ViewTag::ViewType::buttonHighlight}) {
                    stale.insert(ViewTag::makeIdentifier(panelID, type, area));
                }
                hideShapeLayerNamed(*container, "buttonShape_" + id + "_" +
                                                    std::to_string(static_cast<int>(area)));
            }
        }
    }

    // The identifiers gathered from all panels are removed in one sweep over the registry instead
    // of one sweep per identifier.
    if (!stale.empty()) {
        viewRegistry().removeAll(
            [&stale](platform::NSView& view) { return stale.count(view.identifier) > 0; });
    }
    // The ids are collected first because cleanupPanelViews erases from panelContainers, which
    // would invalidate the iterator of a loop running over it.
    std::vector<int64_t> gone;
    for (const auto& [panelID, container] : panelContainers) {
        if (!present.count(panelID)) {
            gone.push_back(panelID);
        }
    }
    for (const int64_t panelID : gone) {
        // The region has to be taken before the cleanup; afterwards the panel has no container or
        // views left to measure.
        changed += panelPaintedRegion(panelID);
        cleanupPanelViews(panelID);
    }
    // cleanupPanelViews ran only for panels that had a container. These three sweeps also drop
    // cached entries whose id is in no container but still in one of the maps.
    std::erase_if(lastRenderSnapshots, [&](const auto& e) { return !present.count(e.first); });
    std::erase_if(trayItemViews, [&](const auto& e) { return !present.count(e.first); });
    std::erase_if(trayItemWindowIDs, [&](const auto& e) { return !present.count(e.first); });

    bool hasFirstSlot = false;
    for (const PanelRenderState& state : states) {
        hasFirstSlot = hasFirstSlot || state.layout.arrangementID == 1;
    }
    // The slider is a single view, not one per panel. It is hidden when no panel has arrangement
    // id 1, and its painted bounds are read while it is still visible.
    if (!hasFirstSlot && dimSlider && !dimSlider->isHidden()) {
        changed +=
            platform::LayerRenderer::paintedBounds(*dimSlider->layer(), hostWindow().height());
        dimSlider->setHidden(true);
    }
    setNeedsDisplay(changed);
}

// Drops everything held for one panel: its registered views, cached data, snapshot, tray lists and
// container. It erases from panelContainers, so it must not be called from a loop over that map.
void BackgroundWindow::cleanupPanelViews(int64_t panelID) {
    // Views and caches are matched by the exact panel id of their identifier.
    viewRegistry().removeAll([panelID](platform::NSView& view) {
        if (ViewTag::panelID(view.identifier) != panelID) {
            return false;
        }
        // The predicate does work of its own: before it reports a match, it releases the masks of
        // the view's layer and of its first subview's layer.
        view.layer()->mask.reset();
        if (!view.subviews().empty()) {
            view.subviews().front()->layer()->mask.reset();
        }
        return true;
    });
    viewRegistry().clearCacheForPanel(panelID);
    lastRenderSnapshots.erase(panelID);
    trayItemViews.erase(panelID);
    trayItemWindowIDs.erase(panelID);
    if (auto found = panelContainers.find(panelID); found != panelContainers.end()) {
        // Taken out of the parent layer first, because erasing the map entry gives up only this
        // map's reference and the layer tree holds another.
        found->second->removeFromSuperlayer();
        panelContainers.erase(found);
    }
}
