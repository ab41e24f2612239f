// Moving windows between panels: the registry change and the real window move as one operation,
// and the desktop layer's requests for it on the workspace bus.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/ScreenFit.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "NativeDesktopLayer/DesktopControl/WindowMove.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXError.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"
#include "qvncore/WindowPlaces.h"

#include <QMetaType>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace notifications = qvnshared::notifications;
namespace keys = qvnshared::notifications::keys;

using platform::CGRect;
using platform::Notification;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace {

// The values of a request's user info. A value of another kind than asked for reads as none, so
// that a malformed request is ignored as a whole.
std::optional<QVariant> entry(const QVariantMap& userInfo, const char* key) {
    const auto it = userInfo.constFind(QString::fromLatin1(key));
    if (it == userInfo.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<bool> readBool(const QVariantMap& userInfo, const char* key) {
    const auto value = entry(userInfo, key);
    if (!value || value->metaType().id() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<CGRect> readRect(const QVariantMap& userInfo, const char* key) {
    const auto value = entry(userInfo, key);
    if (!value || value->metaType() != QMetaType::fromType<CGRect>()) {
        return std::nullopt;
    }
    return value->value<CGRect>();
}

void postPanelChanged() {
    platform::NotificationCenter::workspaceCenter().post(notifications::panelChangedNotification);
}

void requestFullRedraw() {
    if (auto window = BackgroundLayerController::shared().window) {
        window->requestFullRedraw(true);
    }
}

// The program's own move, and the window manager showing a window the program moved while it was
// minimised (a card docked into a panel), make resize notifications that are not the user
// dragging the window's border: marked like the fitter's moves, they do not move the panel.
void markMovedByProgram(unsigned int windowID) {
    if (platform::SharedInstances::exists<PanelResizeMonitor>()) {
        PanelResizeMonitor::shared().programmaticResizeWindows()[windowID] =
            platform::dispatch::now();
    }
}

// Moves and/or resizes the real window; a refusal is logged. Answers whether the window moved:
// one that took part of the move (the position, not the size) did, and is recorded where it
// went, so the registry names where it really is and quitting puts it back.
bool moveWindow(unsigned int windowID, const CGRect& rect, bool doPosition, bool doSize) {
    if (windowID == 0 || (!doPosition && !doSize)) {
        return true;
    }
    markMovedByProgram(windowID);
    const WindowMoveResult result = moveWindowReadingBack(windowID, rect, doPosition, doSize);
    if (result.succeeded()) {
        return true;
    }
    qvncore::Logger::warn("[AX] Failed to move window " + platform::formatWindowNumber(windowID) +
                          " to " + platform::formatRect(rect) +
                          " (position: " + platform::formatBool(doPosition) +
                          ", size: " + platform::formatBool(doSize) + "): error " +
                          std::to_string(platform::toInt(result.error)));
    if (result.moved) {
        qvncore::Logger::warn("[AX] Window " + platform::formatWindowNumber(windowID) +
                              " took part of the move and is now at " +
                              platform::formatRect(result.frame));
    }
    return result.moved;
}

// A window is in one arrangement panel at most: joining `panel` (as its window or in its tray)
// takes it from any other slot that names it as its window. The registry already takes it out
// of the other trays.
void leaveOtherArrangements(unsigned int windowID, uint64_t panel) {
    if (windowID == 0 || !PanInfo::isArrangement(panel)) {
        return;
    }
    for (uint64_t other : PanInfo::getAllArrangementKeys()) {
        if (other != panel && PanInfo::getWindowID(other) == windowID) {
            PanInfo::setWindowID(other, 0);
        }
    }
}

// Within the rounding of window managers.
bool nearlyEqual(const CGRect& a, const CGRect& b) {
    const auto near = [](double x, double y) {
        return std::abs(x - y) <= 2.0;
    };
    return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) &&
           near(a.size.width, b.size.width) && near(a.size.height, b.size.height);
}

CGRect windowRectOf(uint64_t panelID) {
    return PanInfo::getWindowRect(panelID).toCGRect();
}

} // namespace

CGRect Accessibility::findKickRect(uint32_t windowID) const {
    const CGRect previous = WinInfo::getPreviousRect(windowID);
    if (!previous.isEmpty()) {
        return previous;
    }
    const CGRect original = WinInfo::getOriginalRect(windowID);
    if (!original.isEmpty()) {
        return original;
    }
    return WinInfo::getRect(windowID).offsetBy(-200, -200);
}

bool Accessibility::movePanel(uint64_t src, uint64_t dest, std::optional<CGRect> kickRect,
                              bool doPosition, bool doSize, bool doRebuild) {
    // A missing panel (a slot just removed) reads as an empty rectangle at the origin: moving
    // a window there would shrink it to nothing, and it could not be put back.
    for (const uint64_t panel : {src, dest}) {
        if (!PanInfo::doesExist(panel)) {
            qvncore::Logger::warn("[AX] Not moving panel " + std::to_string(src) + " to panel " +
                                  std::to_string(dest) + ": panel " + std::to_string(panel) +
                                  " does not exist");
            return false;
        }
    }
    const unsigned int destWindow = PanInfo::getWindowID(dest);
    if (PanInfo::getUniqueID(src) == PanInfo::getUniqueID(dest)) {
        if (destWindow == 0) {
            return false;
        }
        if (!moveWindow(destWindow, windowRectOf(dest), doPosition, doSize)) {
            return false;
        }
        postPanelChanged();
        return true;
    }
    if (kickRect && destWindow != 0) {
        // The destination stays occupied when its window cannot be turned out.
        if (!movePanel(dest, *kickRect, PanInfo::isVisible(dest), PanInfo::isResizable(dest),
                       doPosition, doSize, false)) {
            return false;
        }
    }
    return transferWindow(src, dest, doPosition, doSize, doRebuild);
}

bool Accessibility::transferWindow(uint64_t src, uint64_t dest, bool doPosition, bool doSize,
                                   bool doRebuild) {
    const unsigned int srcWindow = PanInfo::getWindowID(src);
    // The window is moved before the registry changes, so a refusal leaves the registry naming
    // where the window really is.
    if (!moveWindow(srcWindow, windowRectOf(dest), doPosition, doSize)) {
        return false;
    }
    if (PanInfo::isArrangement(src)) {
        PanInfo::setWindowID(src, 0);
    }
    if (PanInfo::isArrangement(dest)) {
        leaveOtherArrangements(srcWindow, dest);
        PanInfo::setWindowID(dest, srcWindow);
    }
    if (!PanInfo::isArrangement(src)) {
        PanInfo::eraseContainerEntry(src);
    }
    if (doRebuild) {
        requestFullRedraw();
    }
    postPanelChanged();
    return true;
}

bool Accessibility::movePanel(uint64_t panelID, CGRect toRect, bool isVisible, bool isResizable,
                              bool doPosition, bool doSize, bool doRebuild) {
    if (!PanInfo::doesExist(panelID)) {
        qvncore::Logger::warn("[AX] Not moving panel " + std::to_string(panelID) + " to " +
                              platform::formatRect(toRect) + ": the panel does not exist");
        return false;
    }
    const unsigned int window = PanInfo::getWindowID(panelID);
    const CGRect rect = toRect.isEmpty() ? findKickRect(window) : toRect;
    const uint64_t ownID = PanInfo::panelIDFromWindowID(window);
    const bool ownExisted = PanInfo::doesExist(ownID);
    const PanInfo ownBefore = PanInfo::getPanInfo(ownID);
    const uint64_t linkBefore = WinInfo::getPanelID(window);
    const PanInfo own(window, 0, 0, isVisible, isResizable, qvnshared::Rect(rect));
    if (movePanel(panelID, own.getPanelID(), std::nullopt, doPosition, doSize, doRebuild)) {
        return true;
    }
    // The window did not go: its own panel goes back to what it was.
    if (ownExisted) {
        PanInfo(window, 0, 0, ownBefore.visible, ownBefore.resizable, ownBefore.windowRect);
    } else {
        PanInfo::eraseContainerEntry(ownID);
    }
    WinInfo::setPanelID(window, linkBefore);
    return false;
}

void Accessibility::movePanelToRectRequested(const Notification& notification) {
    const QVariantMap& info = notification.userInfo;
    const auto src = userInfoPanelID(info, keys::srcPanelID);
    const auto toRect = readRect(info, keys::toRect);
    const auto isVisible = readBool(info, keys::isVisible);
    const auto isResizable = readBool(info, keys::isResizable);
    const auto doPosition = readBool(info, keys::doPosition);
    const auto doSize = readBool(info, keys::doSize);
    const auto doRebuild = readBool(info, keys::doRebuild);
    if (!src || !toRect || !isVisible || !isResizable || !doPosition || !doSize || !doRebuild) {
        return;
    }
    platform::dispatch::MainQueue::async(
        [this, src = *src, toRect = *toRect, isVisible = *isVisible, isResizable = *isResizable,
         doPosition = *doPosition, doSize = *doSize, doRebuild = *doRebuild] {
            movePanel(src, toRect, isVisible, isResizable, doPosition, doSize, doRebuild);
        });
}

void Accessibility::movePanelToPanelRequested(const Notification& notification) {
    const QVariantMap& info = notification.userInfo;
    const auto src = userInfoPanelID(info, keys::srcPanelID);
    const auto dest = userInfoPanelID(info, keys::destPanelID);
    const auto kickRect = readRect(info, keys::kickRect);
    const auto doPosition = readBool(info, keys::doPosition);
    const auto doSize = readBool(info, keys::doSize);
    const auto doRebuild = readBool(info, keys::doRebuild);
    if (!src || !dest || !kickRect || !doPosition || !doSize || !doRebuild) {
        return;
    }
    platform::dispatch::MainQueue::async([this, src = *src, dest = *dest, kickRect = *kickRect,
                                          doPosition = *doPosition, doSize = *doSize,
                                          doRebuild = *doRebuild] {
        movePanel(src, dest, kickRect, doPosition, doSize, doRebuild);
    });
}

namespace {

struct SentBack {
    uint32_t window = 0;
    CGRect place;
    std::optional<qvncore::WindowPlace> kept;
};

// The window manager keeps a window it holds full screen or maximised where that state puts
// it: the log says where each window really ended, read back once all the moves are answered.
// A window that stood maximised at its own place is maximised again there.
void finishSentBack(const std::vector<SentBack>& sentBack) {
    std::vector<uint32_t> maximizedAgain;
    for (const SentBack& sent : sentBack) {
        if (sent.kept && sent.kept->maximized && WinInfo::setMaximized(sent.window, true)) {
            maximizedAgain.push_back(sent.window);
        }
    }
    for (const SentBack& sent : sentBack) {
        const std::string window = platform::formatWindowNumber(sent.window);
        const CGRect now = WinInfo::getAXUIRect(sent.window);
        if (std::find(maximizedAgain.begin(), maximizedAgain.end(), sent.window) !=
            maximizedAgain.end()) {
            qvncore::Logger::info("[AX] Window " + window + " is back at its own place " +
                                  platform::formatRect(sent.place) + ", maximised again at " +
                                  platform::formatRect(now));
        } else if (nearlyEqual(now, sent.place)) {
            qvncore::Logger::info("[AX] Window " + window + " is back at its own place " +
                                  platform::formatRect(sent.place));
        } else {
            qvncore::Logger::warn("[AX] Window " + window + " was sent back to its own place " +
                                  platform::formatRect(sent.place) + " but stands at " +
                                  platform::formatRect(now));
        }
    }
}

// Windows the program moved that stand on a virtual desktop not shown go back to their own
// places there: one the program sized for a panel would otherwise keep the panel's size for good.
// They go back where they are, on their own desktop; each one sent is counted as seen. One left
// minimised (a card's window) is shown again there, as on the desktop shown, where the window
// manager can do that without taking the person to its desktop.
void sendBackOnOtherDesktops(std::vector<uint32_t>& seen, std::vector<uint32_t>& putBack) {
    platform::DesktopBackend& desktop = platform::Desktop::backend();
    for (const auto& [window, place] : qvncore::WindowPlaces::all()) {
        if (std::find(seen.begin(), seen.end(), window) != seen.end() ||
            !desktop.isOnOtherDesktop(window, place.processID)) {
            continue;
        }
        if (!desktop.setFrameOnOtherDesktop(window, place.frame)) {
            continue;
        }
        qvncore::Logger::info("[AX] Window " + platform::formatWindowNumber(window) +
                              " on another desktop is back at its own place " +
                              platform::formatRect(place.frame));
        if (desktop.isMinimizedOnOtherDesktop(window)) {
            if (desktop.unminimizeOnOtherDesktop(window)) {
                qvncore::Logger::info("[AX] Window " + platform::formatWindowNumber(window) +
                                      " on another desktop is no longer minimised");
            } else {
                qvncore::Logger::info("[AX] Window " + platform::formatWindowNumber(window) +
                                      " on another desktop stays minimised: the window manager "
                                      "does not show it without showing its desktop");
            }
        }
        seen.push_back(window);
        putBack.push_back(window);
    }
}

// Windows the program moved and does not see now (full screen, closed) are not put back: their
// places stay kept for a later run.
void reportNotSeen(const std::vector<uint32_t>& seen) {
    for (const auto& [window, place] : qvncore::WindowPlaces::all()) {
        if (std::find(seen.begin(), seen.end(), window) != seen.end()) {
            continue;
        }
        if (place.processID > 0 && ::kill(place.processID, 0) != 0) {
            continue;
        }
        qvncore::Logger::info("[AX] Window " + platform::formatWindowNumber(window) +
                              " is not back at its own place " + platform::formatRect(place.frame) +
                              ": the program does not see it on the desktop shown (it is full "
                              "screen, on another desktop or closed); its place is kept");
    }
}

} // namespace

void Accessibility::restoreOriginalRequested() {
    std::vector<uint32_t> putBack;
    std::vector<uint32_t> seen;
    std::vector<SentBack> sentBack;
    for (uint64_t key : WinInfo::getAllKeys()) {
        const auto window = static_cast<unsigned int>(key);
        if (!WinInfo::doesExist(window)) {
            continue;
        }
        seen.push_back(window);
        const uint64_t panel = WinInfo::getPanelID(window);
        const bool inPanel = PanInfo::doesExist(panel);
        // A window the program moved goes back whatever became of it since: popped out, a
        // card, let go outside the panels, or in the middle of a drag.
        const bool moved = WinInfo::hasOwnPlace(window);
        if (!inPanel && !moved) {
            continue;
        }
        const CGRect place = ownPlaceOnScreen(window);
        // An arrangement slot keeps its say over its window, and a window the program never
        // moved keeps what its own panel allows; a window the program moved otherwise goes back
        // whole.
        const bool panelDecides = inPanel && (!moved || PanInfo::isArrangement(panel));
        const bool doPosition = panelDecides ? PanInfo::isVisible(panel) : true;
        const bool doSize = panelDecides ? PanInfo::isResizable(panel) : true;
        bool wentBack = moveWindow(window, place, doPosition, doSize);
        // A card's window was minimised by the program: it must not stay hidden. Shown after the
        // move, so that it appears at its place. The window manager takes the move of a
        // minimised window only as it shows it again, and the place read back before that is
        // the one it had while minimised: moved once more now that it is shown, so that the
        // place read back is where it stands.
        if (moved && WinInfo::isMinimized(window)) {
            WinInfo::unminimize(window);
            if (wentBack) {
                wentBack = moveWindow(window, place, doPosition, doSize);
            }
        }
        if (!wentBack) {
            continue;
        }
        if (inPanel && PanInfo::isArrangement(panel)) {
            WinInfo::setPanelID(window, 0);
        }
        if (moved) {
            sentBack.push_back(
                {window, place,
                 qvncore::WindowPlaces::find(window, WinInfo::getProcessID(window))});
            putBack.push_back(window);
        }
    }
    finishSentBack(sentBack);
    sendBackOnOtherDesktops(seen, putBack);
    reportNotSeen(seen);
    // Only the places of windows that went back are done with: a window not found in this run
    // (the quit came before the windows were read) keeps its place for the next run.
    qvncore::WindowPlaces::forget(putBack);
    qvncore::WindowPlaces::forgetWindowsOfEndedProcesses();
    platform::dispatch::MainQueue::async(requestFullRedraw);
}

void Accessibility::addWindowToTrayRequested(const Notification& notification) {
    const auto panel = userInfoPanelID(notification.userInfo, keys::panelID);
    const auto window = userInfoWindowNumber(notification.userInfo, keys::windowID);
    if (panel && window) {
        leaveOtherArrangements(*window, *panel);
        PanInfo::addWindowID(*panel, *window);
    }
}

void Accessibility::delWindowFromTrayRequested(const Notification& notification) {
    const auto panel = userInfoPanelID(notification.userInfo, keys::panelID);
    const auto window = userInfoWindowNumber(notification.userInfo, keys::windowID);
    if (panel && window) {
        PanInfo::delWindowID(*panel, *window);
    }
}
