// The panel-edge drag of PanelResizeMonitor: hit zones, the press, the resize steps shared with
// the window-resize proxy, the release and the resize cursor.

#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "platform/Dispatch.h"
#include "platform/NSApplication.h"
#include "platform/NSScreen.h"
#include "platform/QtScreenSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using platform::CGPoint;
using platform::CGRect;
using platform::NSCursor;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::TrackingAreas;

namespace {

// Turns a press near a panel's border into a live resize of that panel and of the neighbour on the
// moved side. A press that passes the hit tests freezes the pointer position and both start
// rectangles. Every drag step then computes new rectangles from that frozen state, stores them and
// redraws at a limited rate, and the release fits the windows and clears the drag. An engaged
// draggedPanelID means a drag is running; the window-resize proxy sets it too, so
// isWindowResizeProxyActive tells the two apart. Pointer positions have y growing upward while
// panel rectangles have y growing downward, so each comparison flips one of them.
constexpr int32_t kZoneReach = 10;
// The limit is inclusive: an edge 9 units away attracts, one 10 units away does not.
constexpr int32_t kSnapDistance = 9;

// Cuts toward zero, so 3.9 gives 3 and -3.9 gives -3. A movement of less than one unit in either
// direction therefore changes nothing.
int32_t truncated(double value) {
    return static_cast<int32_t>(std::trunc(value));
}

// The four side tests overlap on purpose: a corner belongs to one horizontal and one vertical
// side, so topLeftCorner is both left and top and moves both edges.
bool isLeftSide(TrackingAreas zone) {
    return zone == TrackingAreas::topLeftCorner || zone == TrackingAreas::bottomLeftCorner ||
           zone == TrackingAreas::leftEdge;
}
bool isRightSide(TrackingAreas zone) {
    return zone == TrackingAreas::topRightCorner || zone == TrackingAreas::bottomRightCorner ||
           zone == TrackingAreas::rightEdge;
}
bool isTopSide(TrackingAreas zone) {
    return zone == TrackingAreas::topLeftCorner || zone == TrackingAreas::topRightCorner ||
           zone == TrackingAreas::topEdge;
}
bool isBottomSide(TrackingAreas zone) {
    return zone == TrackingAreas::bottomLeftCorner || zone == TrackingAreas::bottomRightCorner ||
           zone == TrackingAreas::bottomEdge;
}

void requestHoverRedraw() {
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestHoverRedraw();
    }
}

// The hit test takes the first zone that contains the point, so corners stand before edges. Where
// a widened corner and a widened edge overlap, the corner wins.
constexpr TrackingAreas kResizeZones[] = {
    TrackingAreas::topLeftCorner,    TrackingAreas::topRightCorner,
    TrackingAreas::bottomLeftCorner, TrackingAreas::bottomRightCorner,
    TrackingAreas::leftEdge,         TrackingAreas::topEdge,
    TrackingAreas::rightEdge,        TrackingAreas::bottomEdge};

// A resize zone's tracking area as the hit test takes it (top-left space): outward on the left
// and right, into the window on the top and bottom.
Rect resizeZoneArea(const PanInfo& panel, TrackingAreas zone) {
    // The zone's enum value is the index into the panel's tracking areas.
    Rect area = panel.trackingAreas[static_cast<size_t>(zone)];
    // Moving x back and widening by the same amount keeps the inner border in place: x 100, width
    // 4 becomes x 90, width 14, and both end at 104. A right zone only needs more width.
    if (isLeftSide(zone)) {
        area.x -= kZoneReach;
        area.width += kZoneReach;
    } else if (isRightSide(zone)) {
        area.width += kZoneReach;
    }
    // A second, separate test, so that a corner is widened in both directions. With y growing
    // downward, more height alone takes a top zone into the window, while a bottom zone must also
    // move its y up.
    if (isTopSide(zone)) {
        area.height += kZoneReach;
    } else if (isBottomSide(zone)) {
        area.y -= kZoneReach;
        area.height += kZoneReach;
    }
    return area;
}

} // namespace

EdgeInfo::EdgeInfo(std::optional<TrackingAreas> zone) {
    // No zone, or one whose value lies above bottomEdge, is not a resize edge, and the four flags
    // keep their initial values.
    if (!zone || static_cast<int32_t>(*zone) > static_cast<int32_t>(TrackingAreas::bottomEdge)) {
        return;
    }
    left = isLeftSide(*zone);
    right = isRightSide(*zone);
    top = isTopSide(*zone);
    bottom = isBottomSide(*zone);
}

NSCursor DiagonalCursor::northWestSouthEast() {
    return NSCursor(platform::CursorShape::resizeNorthWestSouthEast);
}

NSCursor DiagonalCursor::northEastSouthWest() {
    return NSCursor(platform::CursorShape::resizeNorthEastSouthWest);
}

// ---- Hit tests

std::optional<PanelResizeMonitor::HitZone> PanelResizeMonitor::findHitZone(CGPoint point) const {
    const auto screen = platform::NSScreen::main();
    if (!screen) {
        return std::nullopt;
    }
    // Read once: the hit test runs while the desktop's left button waits.
    const double height = screen->frame.height();
    // The first panel in key order wins. Side zones reach 10 units outward, so those of two panels
    // with a narrow gap can overlap; the order of the keys then decides which one counts as
    // dragged and which as neighbour.
    for (const uint64_t panelID : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::isVisible(panelID) || !PanInfo::isResizable(panelID)) {
            continue;
        }
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        for (const TrackingAreas zone : kResizeZones) {
            if (flippedContains(resizeZoneArea(panel, zone), point, height)) {
                return HitZone{panelID, zone};
            }
        }
    }
    return std::nullopt;
}

// Where findHitZone looks.
std::vector<CGRect> PanelResizeMonitor::pressRegions() {
    const auto screen = platform::NSScreen::main();
    if (!screen) {
        return {};
    }
    const double height = screen->frame.height();
    // These regions leave out the occlusion and flyout tests, so a point inside one may still be
    // refused by passesHandleTests.
    std::vector<CGRect> regions;
    for (const uint64_t panelID : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::isVisible(panelID) || !PanInfo::isResizable(panelID)) {
            continue;
        }
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        for (const TrackingAreas zone : kResizeZones) {
            const Rect area = resizeZoneArea(panel, zone);
            if (area.width > 0 && area.height > 0) {
                regions.push_back(area.toCGRect().yFlipped(height));
            }
        }
    }
    return regions;
}

// Tests the tracking areas at their plain size, without the extra reach that the resize zones get.
bool PanelResizeMonitor::isPointInFlyoutArea(CGPoint point) const {
    const int count = PanInfo::getArrangementCount();
    const double height = Screen::full().height();
    // Slots count from 1 up to and including the count; a slot without an existing panel is
    // skipped.
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        if (!PanInfo::doesExist(panelID)) {
            continue;
        }
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        for (const TrackingAreas area :
             {TrackingAreas::leftColumn, TrackingAreas::topBar, TrackingAreas::topBarLabel}) {
            if (flippedContains(panel.trackingAreas[static_cast<size_t>(area)], point, height)) {
                return true;
            }
        }
    }
    return false;
}

// Fills hit even when the answer is false, so callers may use it only after a true result. The
// occlusion and flyout tests run only once a zone was found.
bool PanelResizeMonitor::passesHandleTests(CGPoint point, std::optional<HitZone>& hit) const {
    hit = findHitZone(point);
    // findHitZone only answers resizable panels.
    // The flyouts beside a panel keep their presses, except on the line drawn along the panel's
    // outline, which a person takes for the edge.
    return hit && !DesktopOcclusion::isOccluded(point) &&
           (!isPointInFlyoutArea(point) || Panels::isOnOutline(point));
}

// Asks the same question as handleMouseDown but starts nothing, so it can be called at any time
// without touching the drag state.
bool PanelResizeMonitor::canHandle(CGPoint point) {
    std::optional<HitZone> hit;
    return passesHandleTests(point, hit);
}

// ---- Press, drag, release

bool PanelResizeMonitor::handleMouseDown(CGPoint point) {
    std::optional<HitZone> hit;
    if (!passesHandleTests(point, hit)) {
        return false;
    }
    // endEdgeDrag refuses to act while this flag is set, so it must be cleared here for the
    // release to end the new drag.
    isWindowResizeProxyActive = false;
    ForegroundOverlapIndicator::shared().hide();
    platform::NSApplication::activateIgnoringOtherApps();

    // From here until the release these values stay fixed. performResize measures every step
    // against them, not against the previous step.
    dragStartPoint = point;
    dragStartRect = PanInfo::getWindowRect(hit->panelID);
    draggedPanelID = hit->panelID;
    draggedEdge = hit->zone;
    // A neighbour ID of 0 means that no panel shares this edge; it becomes an empty optional so
    // that later code has one test for it.
    const uint64_t neighbor = PanInfo::getPanInfo(hit->panelID).getNeighborID(hit->zone);
    neighborPanelID = neighbor != 0 ? std::optional<uint64_t>(neighbor) : std::nullopt;
    neighborStartRect = Rect();

    PanelButtonHandler::shared().clearHoverState();
    // The edge's help text would stand by the moving edge the whole drag.
    PanelButtonHandler::shared().hideTooltipForDrag();
    requestHoverRedraw();

    // After this, neighborPanelID is engaged only together with a start rectangle that was really
    // read, which resizeFromStart relies on for its limits.
    if (neighborPanelID && PanInfo::doesExist(*neighborPanelID)) {
        neighborStartRect = PanInfo::getWindowRect(*neighborPanelID);
    } else {
        neighborPanelID.reset();
    }
    return true;
}

bool PanelResizeMonitor::handleMouseDragged(CGPoint point) {
    if (!draggedPanelID) {
        return false;
    }
    performResize(point);
    return true;
}

void PanelResizeMonitor::performResize(CGPoint point) {
    // The window-resize proxy sets draggedPanelID but no draggedEdge, so pointer movement during a
    // proxy resize stops here and leaves the panel alone.
    if (!draggedPanelID || !draggedEdge || !PanInfo::doesExist(*draggedPanelID)) {
        return;
    }
    // The offset is the whole way from the press. If the press was at y 500 and the pointer is now
    // at y 480, it has gone down the screen and dy is 20.
    const int32_t dx = truncated(point.x - dragStartPoint.x);
    // Model y grows downward.
    const int32_t dy = truncated(dragStartPoint.y - point.y);
    // Starting from the frozen rectangles keeps rounding and limits from adding up: a pointer that
    // returns to the press point proposes the original rectangle again.
    resizeFromStart(*draggedPanelID, *draggedEdge, dragStartRect, neighborPanelID,
                    neighborStartRect, dx, dy);
    liveRedrawIfDue();
}

// Works in a fixed order: propose, snap vertically, derive the neighbour, enforce the minimum
// sizes, clamp to the usable bounds, then validate and store. The start rectangles must be those
// from before the resize, because dx and dy are offsets from them. The proxy calls this with
// offsets taken from the window's edges.
void PanelResizeMonitor::resizeFromStart(uint64_t panelID, TrackingAreas zone,
                                         const Rect& startRect, std::optional<uint64_t> neighborID,
                                         const Rect& neighborStart, int32_t dx, int32_t dy) {
    const EdgeInfo e(zone);
    const Rect& S = startRect;
    const Rect& NS = neighborStart;
    const Rect::Bounds U = Panels::usableBounds();
    const int32_t mW = Panels::minWidth32();
    const int32_t g = static_cast<int32_t>(PanInfo::getGapSize());

    // The proposed rectangle.
    Rect P = S;
    // The side opposite the moved one stays put. For a left edge with x 100, width 400 and dx 30,
    // the result is x 130, width 370, and the right side remains at 500.
    if (e.left) {
        P.x += dx;
        P.width -= dx;
    } else if (e.right) {
        P.width += dx;
    }
    if (e.top) {
        P.y += dy;
        P.height -= dy;
    } else if (e.bottom) {
        P.height += dy;
    }
    P = applyVerticalResizeWithSnapping(P, S, panelID);

    // The neighbour shares the moved side; a neighbour that vanished still bounds the step.
    const bool withNeighbor = neighborID && *neighborID != 0;
    const bool neighborExists = withNeighbor && PanInfo::doesExist(*neighborID);
    // In a purely vertical resize N stays equal to the start rectangle, since only the left and
    // right edges are shared.
    Rect N = NS;
    if (neighborExists) {
        // The neighbour's outer side is fixed and its inner side follows at the gap. With a gap of
        // 8 and a left neighbour at x 0, moving P.x to 430 gives N.width 422.
        if (e.left) {
            N.width = P.x - g - NS.x;
        } else if (e.right) {
            // For a right neighbour both x and width change, so that its right side stays where it
            // was: P ending at 430 puts N.x at 438, and a right side at 800 leaves a width of 362.
            N.x = P.x + P.width + g;
            N.width = (NS.x + NS.width) - N.x;
        }
    }

    // Limits.
    const int32_t mH = Panels::minHeight32();
    // A too narrow panel grows back toward the moved edge. With a minimum of 300, a left drag that
    // gives x 560, width 240 becomes x 500, width 300, still ending at 800. P.width is overwritten
    // last because the correction of x needs the old value. The neighbour is derived again from
    // the corrected edge.
    if (P.width < mW) {
        if (e.left) {
            P.x += P.width - mW;
            if (withNeighbor) {
                N.width = P.x - NS.x - g;
            }
        } else if (e.right && withNeighbor) {
            N.x = P.x + mW + g;
            N.width = (NS.x + NS.width) - N.x;
        }
        P.width = mW;
    }
    // Same rule for the height: only a top edge has to move y, since a bottom edge grows downward
    // from a fixed y.
    if (P.height < mH) {
        if (e.top) {
            P.y += P.height - mH;
        }
        P.height = mH;
    }
    // Now the neighbour's minimum pushes the shared edge back. With NS.x 0, a minimum of 300 and a
    // gap of 8, a left drag ends at P.x 308. If both minimums do not fit, P keeps its own minimum
    // and may run past the right bound; the cut below then makes it too narrow and validateRect
    // rejects the step.
    if (withNeighbor && N.width < mW) {
        if (e.left) {
            N.x = NS.x;
            N.width = mW;
            P.x = NS.x + mW + g;
            P.width = std::max((S.x + S.width) - P.x, mW);
        } else if (e.right) {
            N.x = (NS.x + NS.width) - mW;
            N.width = mW;
            P.width = (N.x - g) - P.x;
        }
    }
    // When a left edge is pulled back to the bound, the width loses what x gains, so the right
    // side holds: x -20, width 420 with minX 0 becomes x 0, width 400.
    const int32_t clampedX = std::max(P.x, U.minX);
    const int32_t clampedY = std::max(P.y, U.minY);
    if (e.left && clampedX - P.x >= 1) {
        P.width -= clampedX - P.x;
    }
    P.x = clampedX;
    P.y = clampedY;
    // These cuts can leave less than the minimum size, which is why validation comes after them.
    if (P.x + P.width > U.maxX) {
        P.width = U.maxX - P.x;
    }
    if (P.y + P.height > U.maxY) {
        P.height = U.maxY - P.y;
    }

    // Store what is valid; otherwise keep only the vertical part of the step.
    PanInfo panel = PanInfo::getPanInfo(panelID);
    // With a living neighbour both rectangles must be valid before either is stored, since they
    // share the moved edge.
    if (neighborExists) {
        if (validateRect(P) && validateRect(N)) {
            panel.setWindowRect(P);
            PanInfo::getPanInfo(*neighborID).setWindowRect(N);
            return;
        }
    } else if (validateRect(P)) {
        panel.setWindowRect(P);
        return;
    }
    panel.setWindowRect(Rect(S.x, P.y, S.width, P.height));
}

Rect PanelResizeMonitor::applyVerticalResizeWithSnapping(Rect P, const Rect& S,
                                                         uint64_t panelID) const {
    const Rect::Bounds U = Panels::usableBounds();
    const int32_t mH = Panels::minHeight32();
    const int32_t bottom = P.y + P.height;
    const int32_t startBottom = S.y + S.height;
    // A purely horizontal step returns untouched, so a sideways drag never snaps the panel
    // vertically.
    if (P.y == S.y && bottom == startBottom) {
        return P;
    }
    // A moved top edge changes y and height by opposite amounts and leaves the bottom alone, so a
    // changed bottom means the bottom edge is the one being dragged.
    if (bottom != startBottom) {
        const int32_t snapped = snapPosition(bottom, panelID, SnapEdge::bottom);
        // With y 100, a bottom at 895 and another panel's bottom at 900, the snap gives a height
        // of 800. The minimum height is applied last and so outranks the usable bound.
        P.height = std::max(std::min(snapped - P.y, U.maxY - P.y), mH);
    } else {
        const int32_t snapped = snapPosition(P.y, panelID, SnapEdge::top);
        // The bottom stays fixed, so y may go no lower than bottom minus the minimum height: with
        // bottom 900 and minimum 200, a y of 750 is held at 700. The height is then derived from
        // the final y.
        P.y = std::max(std::min(snapped, bottom - mH), U.minY);
        P.height = bottom - P.y;
        // Only a bottom that already lay beyond the usable area gets here; the panel moves up with
        // its height kept.
        if (P.y + P.height > U.maxY) {
            P.y = U.maxY - P.height;
        }
    }
    return P;
}

// Tops snap only to tops and bottoms only to bottoms. For a value of 500 with targets 507 and 495,
// the distances are 7 and 5, so the answer is 495.
int32_t PanelResizeMonitor::snapPosition(int32_t value, uint64_t panelID, SnapEdge edge) const {
    std::optional<int32_t> best;
    int64_t bestDistance = 0;
    const int count = PanInfo::getArrangementCount();
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t other = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        // The panel itself must be skipped: its stored rectangle follows the drag, so its own last
        // edge would hold back every small step.
        if (other == panelID || !PanInfo::doesExist(other)) {
            continue;
        }
        const Rect rect = PanInfo::getWindowRect(other);
        const int32_t target = edge == SnapEdge::top ? rect.y : rect.y + rect.height;
        // Computed in 64 bits, so that the difference of two extreme positions cannot overflow.
        const int64_t distance = std::llabs(static_cast<int64_t>(target) - value);
        // Strictly nearer only, so the lower slot wins a tie.
        if (distance <= kSnapDistance && (!best || distance < bestDistance)) {
            best = target;
            bestDistance = distance;
        }
    }
    return best.value_or(value);
}

// The bounds are inclusive: a panel that fills the usable area exactly is valid.
bool PanelResizeMonitor::validateRect(const Rect& r) const {
    const Rect::Bounds U = Panels::usableBounds();
    return r.width >= Panels::minWidth32() && r.height >= Panels::minHeight32() && r.x >= U.minX &&
           r.y >= U.minY && r.x + r.width <= U.maxX && r.y + r.height <= U.maxY;
}

// Limits only the redraw; performResize has already handed the new rectangles to the panels. Both
// the time since the last redraw and the size of the change must be large enough.
void PanelResizeMonitor::liveRedrawIfDue() {
    const double now = platform::dispatch::now();
    if (now - lastLiveResizeUpdateTime < liveResizeUpdateInterval || !draggedPanelID) {
        return;
    }
    const uint64_t dragged = *draggedPanelID;
    const Rect current = PanInfo::getWindowRect(dragged);
    const auto last = lastLiveResizePanelRects.find(dragged);
    // The comparison is with the rectangle last drawn, not the last step, so slow movement adds up
    // until it reaches the threshold.
    bool changed = shouldUpdateLiveRect(
        last == lastLiveResizePanelRects.end() ? std::nullopt : std::optional<Rect>(last->second),
        current);
    if (neighborPanelID && PanInfo::doesExist(*neighborPanelID)) {
        const Rect neighbor = PanInfo::getWindowRect(*neighborPanelID);
        const auto lastNeighbor = lastLiveResizePanelRects.find(*neighborPanelID);
        if (shouldUpdateLiveRect(lastNeighbor == lastLiveResizePanelRects.end()
                                     ? std::nullopt
                                     : std::optional<Rect>(lastNeighbor->second),
                                 neighbor)) {
            lastLiveResizePanelRects[*neighborPanelID] = neighbor;
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    lastLiveResizePanelRects[dragged] = current;
    rebuildArrangement();
    // The weak pointer lets the queued redraw do nothing if the window has gone, or was never
    // there, when its turn comes.
    platform::dispatch::MainQueue::async([weak = std::weak_ptr<BackgroundWindow>(
                                              BackgroundLayerController::shared().window)] {
        if (const auto window = weak.lock()) {
            window->rebuildBackgroundLayer(window->backgroundMode(), window->backgroundCutouts());
            window->redrawPanelLayer(false);
        }
    });
    // Stamped only after a real redraw, so a change that was too small does not use up the
    // interval.
    lastLiveResizeUpdateTime = now;
}

bool PanelResizeMonitor::shouldUpdateLiveRect(const std::optional<Rect>& last,
                                              const Rect& current) const {
    if (!last) {
        return true;
    }
    // The largest single difference counts, not the sum: a left edge moved by 3 changes x and
    // width by 3 each and is measured as 3.
    const int64_t largest = std::max({std::llabs(int64_t{current.x} - last->x),
                                      std::llabs(int64_t{current.y} - last->y),
                                      std::llabs(int64_t{current.width} - last->width),
                                      std::llabs(int64_t{current.height} - last->height)});
    return largest >= liveResizeDeltaThreshold;
}

bool PanelResizeMonitor::handleMouseUp(CGPoint point) {
    if (!endEdgeDrag()) {
        return false;
    }
    // The drag was the edge's, so the resize cursor and the chrome's hover still hold the place
    // of the press; a pointer that stays still after the release would keep them where it no
    // longer is.
    updateCursor(point);
    PanelButtonHandler::shared().updateHover(point);
    return true;
}

bool PanelResizeMonitor::handleLostMouseUp(CGPoint /*lastSeen*/) {
    // Where the pointer was last seen in the drag is not where it is now: the next movement
    // sets the cursor and the hover.
    return endEdgeDrag();
}

bool PanelResizeMonitor::endEdgeDrag() {
    // A proxy resize is not ended by this release path; finalizeWindowResize does that after its
    // delay.
    if (!draggedPanelID || isWindowResizeProxyActive) {
        return false;
    }
    const uint64_t dragged = *draggedPanelID;
    if (!PanInfo::doesExist(dragged)) {
        // The panel went away during the drag: nothing to fit, but the drag must end, or every
        // reader of isResizeDragActive would hold back until the next edge press.
        clearDrag();
        requestHoverRedraw();
        ForegroundOverlapIndicator::shared().hide();
        return true;
    }
    const EdgeInfo edge(draggedEdge);
    if (neighborPanelID && PanInfo::doesExist(*neighborPanelID) && (edge.left || edge.right)) {
        // The edge between two panels stops where a window on either side would not follow
        // it; the row's outer edges stay where they are.
        fitter_.fitAtSharedEdge(dragged, *neighborPanelID, edge.right);
        // The neighbour is fitted after the dragged panel, so a true result here sends the dragged
        // panel's windows through one more fit. The last argument is true when the shared edge is
        // the right side of the panel named first.
        if (fitter_.fitAtSharedEdge(*neighborPanelID, dragged, edge.left)) {
            resizeWindowsToPanel(dragged, true);
        }
    } else {
        resizeWindowsToPanel(dragged, true);
        if (neighborPanelID && PanInfo::doesExist(*neighborPanelID)) {
            resizeWindowsToPanel(*neighborPanelID, true);
        }
    }
    // The drag is cleared before the notification goes out, so its receivers no longer see one.
    // That is why the ID was copied to a local first.
    clearDrag();
    postPanelResizedNotification(dragged);
    requestHoverRedraw();
    ForegroundOverlapIndicator::shared().hide();
    return true;
}

// Leaves the start point, the start rectangles and the proxy flag alone; a proxy resize resets
// those itself.
void PanelResizeMonitor::clearDrag() {
    draggedPanelID.reset();
    neighborPanelID.reset();
    draggedEdge.reset();
}

// ---- Cursor

bool PanelResizeMonitor::handleMouseMoved(CGPoint point) {
    // The cursor is changed only while the application is active, and the result is false either
    // way, so the movement is not claimed.
    if (platform::NSApplication::isActive()) {
        updateCursor(point);
    }
    return false;
}

void PanelResizeMonitor::updateCursor(CGPoint point) {
    std::optional<HitZone> hit;
    if (!isPointOverExplorerWindow(point) && !isPointInFlyoutArea(point)) {
        hit = findHitZone(point);
    }
    if (!hit || DesktopOcclusion::isOccluded(point)) {
        // The arrow is restored only if a resize cursor was set from here, so a cursor set
        // elsewhere is not overwritten on every movement.
        if (currentCursor) {
            NSCursor::arrowCursor().set();
            currentCursor.reset();
        }
        return;
    }
    const NSCursor cursor = cursorForEdge(hit->zone);
    if (currentCursor == cursor) {
        return;
    }
    cursor.set();
    currentCursor = cursor;
}

// Opposite corners move along the same diagonal and share a cursor. findHitZone returns only the
// eight resize zones, so updateCursor does not reach the default.
NSCursor PanelResizeMonitor::cursorForEdge(TrackingAreas zone) {
    switch (zone) {
    case TrackingAreas::topLeftCorner:
    case TrackingAreas::bottomRightCorner:
        return DiagonalCursor::northWestSouthEast();
    case TrackingAreas::topRightCorner:
    case TrackingAreas::bottomLeftCorner:
        return DiagonalCursor::northEastSouthWest();
    case TrackingAreas::leftEdge:
    case TrackingAreas::rightEdge:
        return NSCursor::resizeLeftRightCursor();
    case TrackingAreas::topEdge:
    case TrackingAreas::bottomEdge:
        return NSCursor::resizeUpDownCursor();
    default:
        return NSCursor::arrowCursor();
    }
}

bool PanelResizeMonitor::isPointOverExplorerWindow(CGPoint point) const {
    const std::optional<CGRect> frame = ExplorerPresenter::shared().visibleFrame();
    if (!frame) {
        return false;
    }
    // While any blur window is open, every point counts as covered, not just those inside the
    // frame.
    return frame->contains(point) || !BlurWindowController::shared().windows().empty();
}
