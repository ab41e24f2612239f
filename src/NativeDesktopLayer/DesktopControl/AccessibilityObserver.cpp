// The accessibility callback: window notifications of the observed applications become
// registry updates and desktop-bus posts.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXConstants.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/SCShareableContent.h"
#include "qvncore/FeatureFlags.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <vector>

namespace notifications = qvnshared::notifications;

using platform::AXUIElement;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace {

// A window that moves inside an arrangement panel is usually being dragged by the user, so its
// panel follows only once it has been still a little longer.
constexpr double kArrangementMoveDelay = 0.05;
constexpr double kMoveDelay = 0.01;

void postWindowEvent(const char* name, uint32_t windowID) {
    // Listeners look the window up by its number; 0 names no window.
    if (windowID == 0) {
        return;
    }
    platform::NotificationCenter::workspaceCenter().post(
        name, {}, {{notifications::keys::window, QVariant::fromValue<uint32_t>(windowID)}});
}

std::optional<std::string> readString(const AXUIElement& element, const char* attribute) {
    return platform::valueAs<std::string>(
        platform::AXUIElementCopyAttributeValue(element, attribute));
}

std::optional<CGPoint> readPosition(const AXUIElement& element) {
    return platform::valueAs<CGPoint>(
        platform::AXUIElementCopyAttributeValue(element, platform::kAXPositionAttribute));
}

std::optional<CGSize> readSize(const AXUIElement& element) {
    return platform::valueAs<CGSize>(
        platform::AXUIElementCopyAttributeValue(element, platform::kAXSizeAttribute));
}

bool isInArrangementPanel(uint32_t windowID) {
    return PanInfo::isArrangement(WinInfo::getPanelID(windowID));
}

void requestPanelRedraw() {
    if (auto window = BackgroundLayerController::shared().window) {
        window->requestPanelRedraw();
    }
}

// A destroyed element may have been a tracked window; the scan finds out which windows are gone.
// `shownInArrangement` are the windows the panels showed before: when one of them is gone, the
// whole desktop layer is redrawn, not only the panels, as after a termination.
QCoro::Task<void> rescanAfterDestroy(std::vector<uint32_t> shownInArrangement) {
    try {
        co_await ShareableContent::shared().scanForAppsAndWindows();
    } catch (const std::exception& error) {
        qWarning("[AX-DESTROY] Failed to scan for apps and windows: %s", error.what());
        co_return;
    }
    requestPanelRedraw();
    const bool arrangedWindowGone =
        std::any_of(shownInArrangement.begin(), shownInArrangement.end(),
                    [](uint32_t windowID) { return !WinInfo::doesExist(windowID); });
    if (arrangedWindowGone) {
        if (auto window = BackgroundLayerController::shared().window) {
            window->requestFullRedraw(true);
        }
    }
}

// The registered window whose element was destroyed, when the close can be taken in without a
// scan: 0 sends the destroy to the rescan. A scan on its way may hold a listing taken before the
// close, the rescan queued behind it settles that; the rescan also keeps its own behaviour when
// it cannot run (no panels, no screen-recording permission).
uint32_t goneRegisteredWindow(const AXUIElement& element) {
    if (element.kind() != AXUIElement::Kind::window || ShareableContent::shared().isScanning() ||
        !qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels) ||
        !platform::CGPreflightScreenCaptureAccess()) {
        return 0;
    }
    // Still reachable: not a window that went away.
    if (platform::AXUIElementGetWindow(element).ok()) {
        return 0;
    }
    for (uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<uint32_t>(key);
        if (WinInfo::getWinInfo(windowID).axElement == element) {
            return windowID;
        }
    }
    return 0;
}

// What a rescan does for one window found gone, without listing every window again: the
// registry forgets it, listeners hear that the windows changed, and the desktop layer redraws
// as after the rescan.
void dropClosedWindow(uint32_t windowID, const std::vector<uint32_t>& shownInArrangement) {
    const bool wasShownInArrangement =
        std::find(shownInArrangement.begin(), shownInArrangement.end(), windowID) !=
        shownInArrangement.end();
    WinInfo::eraseContainerEntry(windowID);
    auto& bus = platform::NotificationCenter::workspaceCenter();
    bus.post(notifications::windowsHaveChangedNotification);
    bus.post(notifications::windowCreatedNotification);
    requestPanelRedraw();
    if (wasShownInArrangement) {
        if (auto window = BackgroundLayerController::shared().window) {
            window->requestFullRedraw(true);
        }
    }
}

} // namespace

void Accessibility::observerCallback(const platform::AXObserver& /*observer*/,
                                     const AXUIElement& element, const std::string& notification) {
    Accessibility& self = shared();
    if (notification == platform::kAXWindowCreatedNotification) {
        self.windowCreated(element);
    } else if (notification == platform::kAXUIElementDestroyedNotification) {
        self.elementDestroyed(element);
    } else if (notification == platform::kAXWindowMovedNotification) {
        self.windowMoved(element);
    } else if (notification == platform::kAXWindowResizedNotification) {
        self.windowResized(element);
    } else if (notification == platform::kAXTitleChangedNotification) {
        self.titleChanged(element);
    } else if (notification == platform::kAXWindowDeminiaturizedNotification) {
        postWindowEvent(notifications::windowUnminimizedNotification,
                        WinInfo::getWindowID(element));
    } else if (notification == platform::kAXWindowMiniaturizedNotification) {
        postWindowEvent(notifications::windowMinimizedNotification, WinInfo::getWindowID(element));
    }
}

void Accessibility::windowCreated(const AXUIElement& element) {
    const auto number = platform::AXUIElementGetWindow(element);
    if (!number.ok() || number.value == 0) {
        return;
    }
    const uint32_t windowID = number.value;
    const auto pid = platform::AXUIElementGetPid(element);
    if (!pid.ok()) {
        return;
    }
    const auto app = platform::RunningApplication::withProcessIdentifier(pid.value);
    if (!app || !app->bundleIdentifier() || !app->localizedName()) {
        return;
    }
    const std::string& bundle = *app->bundleIdentifier();
    const std::string& name = *app->localizedName();
    if (ShareableContent::filter(bundle, name)) {
        return;
    }
    const auto position = readPosition(element);
    const auto size = readSize(element);
    if (!position || !size || !(size->width > 0) || !(size->height > 0)) {
        return;
    }
    const auto subrole = readString(element, platform::kAXSubroleAttribute);
    if (subrole != platform::kAXStandardWindowSubrole) {
        return;
    }
    const std::string title = readString(element, platform::kAXTitleAttribute).value_or("");
    const CGRect rect(*position, *size);
    WinInfo(windowID, title, 0, pid.value, bundle, name, rect);
    // A window announced again while it sits in an arrangement panel gave up its own panel; a
    // new one would take the window's panel link away from the arrangement panel, and quitting
    // would then leave the window where the panel put it.
    if (!isInArrangementPanel(windowID)) {
        PanInfo(windowID, 0, 0, false, false, qvnshared::Rect(rect));
    }
    postWindowEvent(notifications::windowCreatedNotification, windowID);
}

void Accessibility::elementDestroyed(const AXUIElement& element) {
    std::vector<uint32_t> shownInArrangement;
    for (uint64_t panel : PanInfo::getAllArrangementKeys()) {
        if (const uint32_t main = PanInfo::getWindowID(panel); main != 0) {
            shownInArrangement.push_back(main);
        }
        const auto tray = PanInfo::getTray(panel);
        shownInArrangement.insert(shownInArrangement.end(), tray.begin(), tray.end());
    }
    if (const uint32_t windowID = goneRegisteredWindow(element); windowID != 0) {
        dropClosedWindow(windowID, shownInArrangement);
        return;
    }
    platform::startDetached(rescanAfterDestroy(std::move(shownInArrangement)), "AX-DESTROY");
}

void Accessibility::windowMoved(const AXUIElement& element) {
    const auto position = readPosition(element);
    if (!position) {
        return;
    }
    const uint32_t windowID = WinInfo::getWindowID(element);
    // The first move of a run (a drag by the title bar is one) finds the window where it stood
    // before; the run's notification tells it, so a window dragged into a panel can go back.
    if (const auto pending = pendingMoveEvents_.find(windowID);
        pending != pendingMoveEvents_.end()) {
        pending->second->cancel();
    } else if (windowID != 0 && WinInfo::doesExist(windowID)) {
        moveStarts_[windowID] = WinInfo::getRect(windowID);
    }
    WinInfo::setPosition(element, *position);
    if (windowID == 0) {
        return;
    }
    const double delay = isInArrangementPanel(windowID) ? kArrangementMoveDelay : kMoveDelay;
    auto action = platform::dispatch::makeWorkItem([this, windowID] {
        const auto start = moveStarts_.extract(windowID);
        QVariantMap userInfo{
            {notifications::keys::window, QVariant::fromValue<uint32_t>(windowID)}};
        if (start) {
            userInfo.insert(notifications::keys::fromRect, QVariant::fromValue(start.mapped()));
        }
        platform::NotificationCenter::workspaceCenter().post(notifications::windowMovedNotification,
                                                             {}, userInfo);
        pendingMoveEvents_.erase(windowID);
    });
    pendingMoveEvents_[windowID] = action;
    platform::dispatch::MainQueue::asyncAfter(delay, action);
}

void Accessibility::windowResized(const AXUIElement& element) {
    const auto size = readSize(element);
    if (!size) {
        return;
    }
    if (const auto position = readPosition(element)) {
        WinInfo::setPosition(element, *position);
    }
    const uint32_t windowID = WinInfo::getWindowID(element);
    WinInfo::setSize(element, *size);
    cancelPendingMove(windowID);
    postWindowEvent(notifications::windowResizedNotification, windowID);
}

void Accessibility::titleChanged(const AXUIElement& element) {
    if (readString(element, platform::kAXRoleAttribute) != platform::kAXWindowRole) {
        return;
    }
    const std::string title = readString(element, platform::kAXTitleAttribute).value_or("");
    WinInfo::setTitle(element, title);
    const uint32_t windowID = WinInfo::getWindowID(element);
    if (isInArrangementPanel(windowID)) {
        requestPanelRedraw();
        return;
    }
    for (uint64_t panel : PanInfo::getRegisteredArrangementKeys()) {
        const auto tray = PanInfo::getTray(panel);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            requestPanelRedraw();
            return;
        }
    }
}
