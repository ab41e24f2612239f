// The drags the card manager follows: cards dragged by the user (their own pan gesture while
// this program is active, the tap while another is), a card just made from a window dragged
// out of its panel, and an ordinary window moved by the user. Every drag highlights the
// arrangement panel under it as the drop target; the release docks or leaves it.

#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/CGEvent.h"
#include "platform/LogFormat.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "qvncore/Logger.h"

#include <cmath>

using platform::CGEventType;
using platform::CGPoint;
using platform::CGRect;
using platform::formatWindowNumber;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace {

std::string formatPanel(std::optional<uint64_t> panelID) {
    return platform::formatOptional(panelID, [](uint64_t id) { return std::to_string(id); });
}

bool leftButtonHeld() {
    return (platform::NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) != 0;
}

// The visible frame less 8 points on every side: where cards and released windows are kept.
CGRect dropBounds() {
    return Screen::visible().insetBy(8, 8);
}

} // namespace

// ---- The mouse handler: presses on a card while another application is active

bool DetachedWindowManager::canHandle(CGPoint point) {
    return !platform::NSApplication::isActive() && detachedWindow(point).has_value();
}

// Every card, whether or not this program is active now: the tap reads them at a press that may
// come before the main thread hears of a change of the active program.
std::vector<CGRect> DetachedWindowManager::pressRegions() {
    std::vector<CGRect> regions;
    for (const auto& [windowID, view] : detachedWindows) {
        if (view && !isAway(windowID) && !view->getWindowFrame().isEmpty()) {
            regions.push_back(view->getWindowFrame());
        }
    }
    return regions;
}

bool DetachedWindowManager::handleMouseDown(CGPoint point) {
    resetDragState();
    if (platform::NSApplication::isActive()) {
        return false;
    }
    const auto hit = detachedWindow(point);
    if (!hit) {
        return false;
    }
    beginDetachedDrag(hit->first, point, false, true);
    return true;
}

bool DetachedWindowManager::handleMouseDragged(CGPoint point) {
    return updateDetachedDrag(point);
}

bool DetachedWindowManager::handleMouseUp(CGPoint /*point*/) {
    if (dragSession) {
        endDetachedDrag();
        return true;
    }
    return handleMouseUpFallback();
}

bool DetachedWindowManager::handleLostMouseUp(CGPoint lastSeen) {
    if (dragSession) {
        qvncore::Logger::info(
            "[DetachedWindow] Release never came; cancelling the drag of window=" +
            formatWindowNumber(dragSession->windowID));
        // Ending the card's drag takes the drop-target feedback away.
        cancelDetachedDrag();
        resetDragState();
        return true;
    }
    return handleMouseUp(lastSeen);
}

// ---- The tap observer: every left-button event, before the handlers

void DetachedWindowManager::mouseEventTapDidReceive(CGEventType eventType, CGPoint point,
                                                    const platform::CGEvent& event) {
    if (eventType == CGEventType::leftMouseUp && !platform::NSApplication::isActive() &&
        event.clickCount == 2) {
        if (const auto hit = detachedWindow(point)) {
            qvncore::Logger::info("[DetachedWindow] Global double-click detected (clickCount=" +
                                  std::to_string(event.clickCount) +
                                  ") for window=" + formatWindowNumber(hit->first));
            restore(hit->first);
            return;
        }
    }
    if (!windowBeingDragged) {
        return;
    }
    if (eventType == CGEventType::leftMouseDown) {
        // A new press while a window's drag is still followed: its release never came. The
        // drag ends where it was, without a drop.
        qvncore::Logger::info("[DetachedWindow] Release never came; ending the drag of window=" +
                              formatWindowNumber(*windowBeingDragged));
        if (dragSession) {
            cancelDetachedDrag(); // takes the drop-target feedback away
        } else {
            hideFeedback();
        }
        resetDragState();
        return;
    }
    if (isDetached(*windowBeingDragged)) {
        if (eventType == CGEventType::leftMouseDragged) {
            updateDetachedDrag(point);
        } else if (eventType == CGEventType::leftMouseUp) {
            endDetachedDrag();
        }
        return;
    }
    if (eventType == CGEventType::leftMouseUp) {
        handleMouseUp(point);
    }
}

// ---- Card drags

void DetachedWindowManager::beginDetachedDrag(uint32_t windowID, CGPoint startPoint,
                                              bool isCentered, bool shouldActivateOnDrag) {
    const DetachedWindowView* view = card(windowID);
    if (!view) {
        qvncore::Logger::warn("[DetachedWindow] beginDetachedDrag: no detached window for window=" +
                              formatWindowNumber(windowID));
        return;
    }
    qvncore::Logger::info(
        "[DetachedWindow] beginDetachedDrag: window=" + formatWindowNumber(windowID) +
        " isCentered=" + platform::formatBool(isCentered) +
        " startPoint=" + platform::formatPoint(startPoint));
    dragSession = DragSession{windowID, startPoint, view->getWindowFrame().origin,
                              false,    isCentered, shouldActivateOnDrag};
    handleDetachedWindowDragStarted(windowID);
}

bool DetachedWindowManager::updateDetachedDrag(CGPoint point) {
    DetachedWindowView* view = dragSession ? card(dragSession->windowID) : nullptr;
    if (!view) {
        qvncore::Logger::info(
            "[DetachedWindow] updateDetachedDrag: no session or window (hasSession=" +
            platform::formatBool(dragSession.has_value()) + ")");
        return false;
    }
    DragSession session = *dragSession;
    const double dx = point.x - session.startPoint.x;
    const double dy = point.y - session.startPoint.y;
    if (!session.hasMoved) {
        if (std::hypot(dx, dy) < dragThreshold) {
            return true;
        }
        session.hasMoved = true;
        if (session.shouldActivateOnDrag) {
            platform::NSApplication::activateIgnoringOtherApps();
        }
    }
    const CGRect frame = view->getWindowFrame();
    const CGPoint origin = session.isCentered
                               ? CGPoint(point.x - frame.width() / 2, point.y - frame.height() / 2)
                               : CGPoint(session.startOrigin.x + dx, session.startOrigin.y + dy);
    const CGRect moved = clampOrigin(CGRect(origin, frame.size), dropBounds());
    view->setWindowFrameOrigin(moved.origin);
    handleDetachedWindowDragMoved(session.windowID, view->getWindowFrame());
    dragSession = session;
    return true;
}

bool DetachedWindowManager::endDetachedDrag() {
    if (!dragSession) {
        return false;
    }
    const DragSession session = *dragSession;
    if (session.hasMoved) {
        restoreFromDrag(session.windowID);
    } else {
        handleDetachedWindowDragEnded(session.windowID);
    }
    dragSession.reset();
    return true;
}

void DetachedWindowManager::cancelDetachedDrag() {
    if (!dragSession) {
        return;
    }
    const uint32_t windowID = dragSession->windowID;
    handleDetachedWindowDragEnded(windowID);
    dragSession.reset();
}

void DetachedWindowManager::restoreFromDrag(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] restoreFromDrag: window no longer exists, closing detached window=" +
            formatWindowNumber(windowID));
        remove(windowID, true);
        handleDetachedWindowDragEnded(windowID);
        return;
    }
    const DetachedWindowView* view = card(windowID);
    if (!view) {
        qvncore::Logger::info(
            "[DetachedWindow] restoreFromDrag: no detached window view for window=" +
            formatWindowNumber(windowID));
        handleDetachedWindowDragEnded(windowID);
        return;
    }
    std::optional<uint64_t> target;
    if (lastHighlightedPanelID != 0 && PanInfo::isArrangement(lastHighlightedPanelID)) {
        target = lastHighlightedPanelID;
        qvncore::Logger::info(
            "[DetachedWindow] restoreFromDrag: docking into highlighted panelID=" +
            std::to_string(*target) + " for window=" + formatWindowNumber(windowID));
    } else {
        qvncore::Logger::info("[DetachedWindow] restoreFromDrag: no highlighted panel for window=" +
                              formatWindowNumber(windowID));
        target = bestPanelID(view->getWindowFrame());
    }
    if (target && PanInfo::isArrangement(*target)) {
        moveToPanel(windowID, *target, true, true);
        WinInfo::open(windowID);
    } else {
        qvncore::Logger::info(
            "[DetachedWindow] restoreFromDrag: dropped outside panels, leaving detached window=" +
            formatWindowNumber(windowID) + " on desktop");
    }
    handleDetachedWindowDragEnded(windowID);
}

void DetachedWindowManager::handleDetachedWindowDragStarted(uint32_t windowID) {
    windowBeingDragged = windowID;
    if (const DetachedWindowView* view = card(windowID)) {
        reportUserFocusedCard(view->windowNumber());
    }
    showFeedback();
}

void DetachedWindowManager::handleDetachedWindowDragMoved(uint32_t windowID, CGRect frame) {
    if (windowBeingDragged == windowID) {
        updateFeedback(frame);
    }
}

void DetachedWindowManager::handleDetachedWindowDragEnded(uint32_t windowID) {
    if (windowBeingDragged != windowID) {
        return;
    }
    if (const DetachedWindowView* view = card(windowID)) {
        recordThumbnailOrigin(windowID, view->getWindowFrame());
    }
    hideFeedback();
    resetDragState();
    reportRefreshSystemFocus();
}

// ---- Drop-target feedback

void DetachedWindowManager::updateFeedback(CGRect rect) {
    const uint64_t panelID = bestPanelID(rect).value_or(0);
    if (panelID == lastHighlightedPanelID) {
        return;
    }
    lastHighlightedPanelID = panelID;
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestFeedbackRedraw(panelID == 0 ? std::nullopt
                                                   : std::optional<uint64_t>(panelID));
    }
}

void DetachedWindowManager::showFeedback() {
    if (const auto window = BackgroundLayerController::shared().window) {
        window->backgroundFeedback(true);
    }
}

void DetachedWindowManager::hideFeedback() {
    if (const auto window = BackgroundLayerController::shared().window) {
        window->backgroundFeedback(false);
    }
    lastHighlightedPanelID = 0;
}

void DetachedWindowManager::resetDragState() {
    windowBeingDragged.reset();
    lastRect = CGRect::zero();
    dragOriginRect.reset();
    lastHighlightedPanelID = 0;
    dragSession.reset();
}

// ---- Ordinary windows moved by the user

void DetachedWindowManager::handleWindowMoved(uint32_t windowID, CGRect rect,
                                              std::optional<CGRect> from) {
    if (!leftButtonHeld() || PanelResizeMonitor::shared().isResizeDragActive()) {
        return;
    }
    const MouseEventTapManager& tap = MouseEventTapManager::shared();
    // Without the tap no release would ever end the drag: none starts.
    if (!tap.hasTap()) {
        return;
    }
    // A press one of our handlers took (a panel button, the dim strip) reached no window, so
    // the user drags none: a move while it is held is the program's own doing.
    if (tap.activeHandler() != nullptr) {
        return;
    }
    if (windowBeingDragged) {
        if (*windowBeingDragged != windowID || rect == lastRect) {
            return;
        }
        const DetachedWindowView* view = card(windowID);
        updateFeedback(view ? view->getWindowFrame() : yFlipped(rect));
        lastRect = rect;
        return;
    }
    if (isDetached(windowID) || WinInfo::isFullscreen(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] Ignoring move for window=" + formatWindowNumber(windowID) +
            " because it is detached or fullscreen");
        return;
    }
    const std::optional<uint64_t> tray = trayPanelID(windowID);
    qvncore::Logger::info(
        "[DetachedWindow] Starting drag for window=" + formatWindowNumber(windowID) +
        " panelID=" + formatPanel(tray) + " rect=" + platform::formatRect(rect));
    windowBeingDragged = windowID;
    dragOriginRect = from;
    showFeedback();
    if (tray && PanInfo::doesExist(*tray) && PanInfo::isArrangement(*tray)) {
        const auto listed = PanInfo::getTray(*tray);
        if (std::find(listed.begin(), listed.end(), windowID) != listed.end()) {
            qvncore::Logger::info(
                "[DetachedWindow] Detaching from drag window=" + formatWindowNumber(windowID) +
                " panelID=" + std::to_string(*tray));
            detach(windowID, rect, platform::NSEvent::mouseLocation(), false);
        }
    }
    lastRect = rect;
}

// The release of a followed ordinary window. Its rectangle is taken in the model's top-left
// space (the live frame, else the registry's), flipped once into the bottom-left space and kept
// inside the visible frame there; the panel choice reads that rectangle and the remembered
// pop-out rectangle is the same one flipped back, in the space the pop-out button reads.
bool DetachedWindowManager::handleMouseUpFallback() {
    if (!windowBeingDragged) {
        resetDragState();
        return false;
    }
    const uint32_t windowID = *windowBeingDragged;
    hideFeedback();
    if (isDetached(windowID)) {
        restore(windowID);
    } else {
        CGRect topLeft = WinInfo::getAXUIRect(windowID);
        if (topLeft.isEmpty()) {
            topLeft = WinInfo::getRect(windowID);
        }
        const CGRect released = clampOrigin(yFlipped(topLeft), dropBounds());
        const uint64_t panelID = WinInfo::getPanelID(windowID);
        const bool inArrangement = panelID != 0 && PanInfo::isArrangement(panelID);
        if (const auto target = bestPanelID(released)) {
            // A window dragged in from the desktop keeps the place it came from (kept inside
            // the visible frame as a released window is): its pop-out puts it back there, at
            // its own size, rather than look for room for the panel's size.
            if (!inArrangement && !trayPanelID(windowID) && dragOriginRect &&
                !dragOriginRect->isEmpty()) {
                recordPopoutRect(windowID,
                                 yFlipped(clampOrigin(yFlipped(*dragOriginRect), dropBounds())));
            }
            moveToPanel(windowID, *target, false, true);
        } else if (!inArrangement && !trayPanelID(windowID)) {
            recordPopoutRect(windowID, yFlipped(released));
        } else {
            qvncore::Logger::info("[PopoutSave] skip save window=" + formatWindowNumber(windowID));
        }
    }
    resetDragState();
    return false;
}
