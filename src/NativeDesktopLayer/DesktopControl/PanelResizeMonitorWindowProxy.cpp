// The window-resize proxy of PanelResizeMonitor: a panel follows its window when the user
// resizes the window by its own border. While the button is held the panel counts as dragged;
// shortly after the release the panel and the neighbour on the moved side take the window's
// new edges, under the same limits as an edge drag, and both panels' windows are fitted again.
// A window that changes its size by itself is fitted into its panel again; one that grows out
// of its panel just after the program fitted it would not take the panel's size, and the
// arrangement widens around it.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/NSEvent.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <cstdlib>
#include <string>

using platform::CGEventType;
using platform::CGPoint;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;

namespace {

// Follows a window that the user resizes by its own border and carries the result over to its
// panel. Mouse events record the button state and times, and each resize report is sorted into a
// program's change, a window's own change or a likely user resize. The last kind opens a proxy
// drag, which only marks the panel as dragged and arms a delayed finalisation. Once that runs with
// the button up, the panel's start rectangle is compared with the window, the shared resize step
// is applied and all proxy state is cleared. The start rectangle must survive until that
// comparison is done.
std::string rectValues(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

} // namespace

void PanelResizeMonitor::mouseEventTapDidReceive(CGEventType eventType, CGPoint /*point*/,
                                                 const platform::CGEvent& /*event*/) {
    if (eventType == CGEventType::leftMouseDown) {
        onMain([](PanelResizeMonitor& self) {
            self.isLeftMouseDown = true;
            self.lastMouseDownTime = platform::dispatch::now();
        });
    } else if (eventType == CGEventType::leftMouseUp) {
        onMain([](PanelResizeMonitor& self) {
            self.isLeftMouseDown = false;
            self.lastMouseUpTime = platform::dispatch::now();
            // Passing true skips the immediate button check, which could still see the button as
            // held; the scheduled run looks again after the delay.
            self.checkForWindowResizeCompletion(true);
        });
    }
}

void PanelResizeMonitor::handleWindowResized(uint32_t windowID) {
    // An edge drag already decides the panel's size, so window reports are ignored while it runs.
    // Reports during a proxy resize pass, because they keep pushing back its finalisation.
    if (draggedPanelID && !isWindowResizeProxyActive) {
        return;
    }
    if (!WinInfo::doesExist(windowID)) {
        return;
    }
    const bool movedByProgram = isWindowBeingProgrammaticallyResized(windowID);
    // Nobody drags the border of a window that is not on the screen: a minimised one, or one
    // shown as a card.
    if (WinInfo::isMinimized(windowID) ||
        (platform::SharedInstances::exists<DetachedWindowManager>() &&
         DetachedWindowManager::shared().isDetached(windowID))) {
        return;
    }
    // A full-screen window never resizes its panel; the sound plays only if the program did not
    // cause the change itself.
    if (WinInfo::isFullscreen(windowID)) {
        if (movedByProgram) {
            return;
        }
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::fullscreenWindow));
        return;
    }
    const std::optional<uint64_t> panelID =
        resolvePanelIDForWindow(windowID, WinInfo::getPanelID(windowID));
    if (!panelID || *panelID == 0 || !PanInfo::doesExist(*panelID) ||
        !PanInfo::isArrangement(*panelID)) {
        return;
    }
    // The program's own fitting also produces resize reports. Without this branch, one that
    // arrives near a click could be taken for a user resize and start a proxy drag.
    if (movedByProgram) {
        takeRefusalLater(windowID, *panelID);
        return;
    }
    applyWindowResizeUpdate(windowID, *panelID, Rect(WinInfo::getRect(windowID).integral()));
}

void PanelResizeMonitor::takeRefusalLater(uint32_t windowID, uint64_t panelID) {
    // The block may run after the panel or the window has gone, or after a drag has begun, so all
    // three are tested inside it rather than before posting.
    onMain([windowID, panelID](PanelResizeMonitor& self) {
        if (!self.draggedPanelID && PanInfo::doesExist(panelID) && WinInfo::doesExist(windowID)) {
            self.fitter_.takeRefusal(panelID, windowID);
        }
    });
}

void PanelResizeMonitor::fitAgainLater(uint64_t panelID) {
    // Tests again for the same reason; a drag that has started in the meantime will do its own
    // fitting at the end.
    onMain([panelID](PanelResizeMonitor& self) {
        if (!self.draggedPanelID && PanInfo::doesExist(panelID)) {
            self.resizeWindowsToPanel(panelID, true);
        }
    });
}

// The reported panel wins if it exists and is an arrangement panel; otherwise the window's tray
// panel is asked for.
std::optional<uint64_t>
PanelResizeMonitor::resolvePanelIDForWindow(uint32_t windowID, uint64_t reportedPanelID) const {
    if (reportedPanelID != 0 && PanInfo::doesExist(reportedPanelID) &&
        PanInfo::isArrangement(reportedPanelID)) {
        return reportedPanelID;
    }
    return DetachedWindowManager::trayPanelID(windowID);
}

// Either source is enough: the flag kept from the mouse events or the button state asked for at
// this moment.
bool PanelResizeMonitor::isLeftButtonDown() const {
    return isLeftMouseDown ||
           (platform::NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) != 0;
}

// The grace periods let a report that arrives shortly after the press or the release still count
// as the user's.
bool PanelResizeMonitor::isLikelyUserResize() const {
    const double now = platform::dispatch::now();
    return isLeftButtonDown() || now - lastMouseDownTime < userResizeGracePeriod ||
           now - lastMouseUpTime < userResizeGracePeriod;
}

void PanelResizeMonitor::applyWindowResizeUpdate(uint32_t windowID, uint64_t panelID,
                                                 const Rect& W) {
    const Rect Pr = PanInfo::getWindowRect(panelID);
    // Only the size is compared, so a window that was moved without being resized changes nothing.
    if (W.width == Pr.width && W.height == Pr.height) {
        return;
    }
    if (!isLikelyUserResize() && !isWindowResizeProxyActive) {
        // The window changed its own size (a terminal asked to, an application that came back
        // from full screen): the panel keeps its size and fits it again.
        fitAgainLater(panelID);
        return;
    }
    // Further reports for the same pair only restart the delay. dragStartRect keeps the panel's
    // rectangle from the first report, which alignPanelToWindow needs as its base.
    if (isWindowResizeProxyActive && windowBeingResized == windowID &&
        panelForResizedWindow == panelID) {
        scheduleResizeFinalizeDebounced();
        return;
    }
    qvncore::Logger::info(
        "[PanelResize] AX resize start window=" + platform::formatWindowNumber(windowID) +
        " panelID=" + std::to_string(panelID) + " panelRect=(" + rectValues(Pr) + ") windowRect=(" +
        rectValues(W) + ") deltas=(L:" + std::to_string(W.x - Pr.x) + " R:" +
        std::to_string((W.x + W.width) - (Pr.x + Pr.width)) + " T:" + std::to_string(W.y - Pr.y) +
        " B:" + std::to_string((W.y + W.height) - (Pr.y + Pr.height)) +
        ") mouseDown=" + (isLeftButtonDown() ? "true" : "false"));

    windowBeingResized = windowID;
    panelForResizedWindow = panelID;
    isWindowResizeProxyActive = true;
    // draggedEdge stays empty because the moved side is not decided until the end, when
    // alignPanelToWindow infers it.
    draggedPanelID = panelID;
    dragStartRect = Pr;
    PanelButtonHandler::shared().clearHoverState();
    ForegroundOverlapIndicator::shared().hide();
    scheduleResizeFinalizeDebounced();
}

void PanelResizeMonitor::scheduleResizeFinalizeDebounced() {
    scheduleFinalize(true);
}

void PanelResizeMonitor::checkForWindowResizeCompletion(bool forceMouseUp) {
    // Unless forced, a held button stops the request here, before any pending run is replaced.
    if (!forceMouseUp && isLeftButtonDown()) {
        return;
    }
    scheduleFinalize(false);
}

// One pending finalisation at most: each schedule replaces the previous one. With
// `pollWhileDown` a run that finds the button still held schedules itself again.
void PanelResizeMonitor::scheduleFinalize(bool pollWhileDown) {
    // With no tracked window or panel there is nothing to finish, so an ordinary click ends here.
    if (!windowBeingResized && !panelForResizedWindow) {
        return;
    }
    if (pendingResizeFinalize) {
        pendingResizeFinalize->cancel();
        pendingResizeFinalize.reset();
    }
    // Copied so that the delayed run can tell whether another window or panel has taken over
    // since.
    const std::optional<uint32_t> window = windowBeingResized;
    const std::optional<uint64_t> panel = panelForResizedWindow;
    pendingResizeFinalize = platform::dispatch::makeWorkItem(
        [this, alive = std::weak_ptr<int>(lifetime_), window, panel, pollWhileDown] {
            // The token is tested before any member is touched, because the monitor may be gone
            // when the delay ends.
            if (alive.expired()) {
                return;
            }
            // The handle is dropped first, so scheduling again from inside this run does not
            // cancel the running item.
            pendingResizeFinalize.reset();
            // A run that does not poll simply ends if the button is down again; the next release
            // schedules a new one.
            if (isLeftButtonDown()) {
                if (pollWhileDown) {
                    scheduleResizeFinalizeDebounced();
                }
                return;
            }
            if (windowBeingResized != window || panelForResizedWindow != panel) {
                return;
            }
            finalizeWindowResize(window, panel);
        });
    platform::dispatch::MainQueue::asyncAfter(resizeFinalizeDelay, pendingResizeFinalize);
}

void PanelResizeMonitor::finalizeWindowResize(std::optional<uint32_t> windowID,
                                              std::optional<uint64_t> panelID) {
    // Without a panel there is nothing to align, but the proxy state must still be cleared, or the
    // panel would go on counting as dragged.
    if (!panelID || !PanInfo::doesExist(*panelID)) {
        endWindowResizeProxyDragIfActive();
        resetWindowResizeState();
        return;
    }
    if (windowID && WinInfo::doesExist(*windowID)) {
        // Must come before endWindowResizeProxyDragIfActive, which empties dragStartRect.
        alignPanelToWindow(*windowID, *panelID);
    }
    rebuildArrangement();
    postPanelResizedNotification(*panelID);
    endWindowResizeProxyDragIfActive();
    resetWindowResizeState();
}

void PanelResizeMonitor::alignPanelToWindow(uint32_t windowID, uint64_t panelID) {
    if (!PanInfo::doesExist(panelID) || !WinInfo::doesExist(windowID)) {
        return;
    }
    const Rect W(WinInfo::getRect(windowID).integral());
    const Rect S = dragStartRect;
    // The window's final rectangle is compared with the panel's starting one, so the offsets below
    // are those the panel's own edges have to travel.
    const TrackingAreas zone = inferEdgeFromRects(S, W);
    const EdgeInfo e(zone);

    std::optional<uint64_t> neighbor;
    Rect NS;
    if (const uint64_t id = PanInfo::getPanInfo(panelID).getNeighborID(zone);
        id != 0 && PanInfo::doesExist(id)) {
        neighbor = id;
        NS = PanInfo::getWindowRect(id);
    }
    // The offset is taken on the moved side only. A panel at x 100, width 400 and a window at x
    // 100, width 460 give a right edge and dx 560 - 500 = 60.
    const int32_t dx = e.left ? W.x - S.x : e.right ? (W.x + W.width) - (S.x + S.width) : 0;
    const int32_t dy = e.top ? W.y - S.y : e.bottom ? (W.y + W.height) - (S.y + S.height) : 0;
    resizeFromStart(panelID, zone, S, neighbor, NS, dx, dy);

    // The limits may have given the panel a different size from the one the user pulled, so the
    // windows are fitted to the stored result.
    resizeWindowsToPanel(panelID, true);
    if (neighbor) {
        resizeWindowsToPanel(*neighbor, true);
    }
}

// On each axis the side that moved further is taken, and a tie goes to left or top. From
// 100,100,400,300 to 100,100,460,250 the right side moves by 60 and the bottom by 50, which gives
// bottomRightCorner. The sums use 64 bits to avoid overflow.
TrackingAreas PanelResizeMonitor::inferEdgeFromRects(const Rect& S, const Rect& E) {
    enum class Side { none, first, second };
    const int64_t dl = std::llabs(int64_t{E.x} - S.x);
    const int64_t dr = std::llabs((int64_t{E.x} + E.width) - (int64_t{S.x} + S.width));
    const int64_t dt = std::llabs(int64_t{E.y} - S.y);
    const int64_t db = std::llabs((int64_t{E.y} + E.height) - (int64_t{S.y} + S.height));
    const Side horizontal = dl == 0 && dr == 0 ? Side::none : dl >= dr ? Side::first : Side::second;
    const Side vertical = dt == 0 && db == 0 ? Side::none : dt >= db ? Side::first : Side::second;
    switch (horizontal) {
    case Side::first:
        return vertical == Side::first    ? TrackingAreas::topLeftCorner
               : vertical == Side::second ? TrackingAreas::bottomLeftCorner
                                          : TrackingAreas::leftEdge;
    case Side::second:
        return vertical == Side::first    ? TrackingAreas::topRightCorner
               : vertical == Side::second ? TrackingAreas::bottomRightCorner
                                          : TrackingAreas::rightEdge;
    case Side::none:
        break;
    }
    // If nothing moved on either axis the answer is rightEdge, for which the offsets come out as
    // 0.
    return vertical == Side::first    ? TrackingAreas::topEdge
           : vertical == Side::second ? TrackingAreas::bottomEdge
                                      : TrackingAreas::rightEdge;
}

void PanelResizeMonitor::endWindowResizeProxyDragIfActive() {
    // Without this test the call would clear an edge drag that is still running.
    if (!isWindowResizeProxyActive) {
        return;
    }
    clearDrag();
    dragStartPoint = CGPoint();
    dragStartRect = Rect();
    neighborStartRect = Rect();
    isWindowResizeProxyActive = false;
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestHoverRedraw();
    }
    ForegroundOverlapIndicator::shared().hide();
}

void PanelResizeMonitor::resetWindowResizeState() {
    // When the finalisation itself leads here, its handle is already empty; otherwise a pending
    // run is cancelled so that it cannot act on cleared state.
    if (pendingResizeFinalize) {
        pendingResizeFinalize->cancel();
        pendingResizeFinalize.reset();
    }
    windowBeingResized.reset();
    panelForResizedWindow.reset();
    // With no remembered rectangles, the next drag treats its first rectangle as changed.
    lastLiveResizePanelRects.clear();
    lastLiveResizeUpdateTime = 0;
    ForegroundOverlapIndicator::shared().hide();
}
