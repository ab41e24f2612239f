#include "NativeDesktopLayer/DesktopControl/Accessibility.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXConstants.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "platform/Workspace.h"
#include "qvncore/FeatureFlags.h"

#include <algorithm>
#include <array>

namespace notifications = qvnshared::notifications;

using platform::AXUIElement;
using platform::Delivery;
using platform::Notification;
using platform::NotificationCenter;
using platform::RunningApplication;
using platform::Workspace;

namespace {

// In registration order.
constexpr std::array<const char*, 7> kObservedNotifications = {
    platform::kAXWindowCreatedNotification,        platform::kAXWindowMovedNotification,
    platform::kAXWindowResizedNotification,        platform::kAXWindowMiniaturizedNotification,
    platform::kAXWindowDeminiaturizedNotification, platform::kAXTitleChangedNotification,
    platform::kAXUIElementDestroyedNotification,
};

// Whether any arrangement panel holds the window as its main window or lists it in its tray.
bool isShownInArrangement(unsigned int windowID) {
    for (uint64_t panel : qvnshared::PanInfo::getAllArrangementKeys()) {
        if (qvnshared::PanInfo::getWindowID(panel) == windowID) {
            return true;
        }
        const auto tray = qvnshared::PanInfo::getTray(panel);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

Accessibility& Accessibility::shared() {
    return platform::SharedInstances::get<Accessibility>();
}

Accessibility::Accessibility()
    : callback_(&Accessibility::observerCallback) {
    if (!qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
        return;
    }
    NotificationCenter& center = NotificationCenter::workspaceCenter();
    // The instance is one of the shared ones and outlives its observers (they go with it), so
    // the blocks may hold `this`.
    auto observe = [&](const char* name, NotificationCenter::Block block) {
        busObservers_.emplace_back(center,
                                   center.addObserver(name, Delivery::mainQueue, std::move(block)));
    };
    observe(platform::NSWorkspaceDidLaunchApplicationNotification,
            [this](const Notification& n) { applicationLaunched(n); });
    observe(platform::NSWorkspaceDidTerminateApplicationNotification,
            [this](const Notification& n) { applicationTerminated(n); });
    observe(platform::NSWorkspaceDidActivateApplicationNotification,
            [this](const Notification& n) { applicationActivated(n); });
    observe(platform::NSWorkspaceDidUnhideApplicationNotification,
            [this](const Notification& n) { applicationActivated(n); });
    observe(notifications::movePanelToRectNotification,
            [this](const Notification& n) { movePanelToRectRequested(n); });
    observe(notifications::movePanelToPanelNotification,
            [this](const Notification& n) { movePanelToPanelRequested(n); });
    observe(notifications::restoreOriginalNotification,
            [this](const Notification&) { restoreOriginalRequested(); });
    observe(notifications::addWindowToTrayNotification,
            [this](const Notification& n) { addWindowToTrayRequested(n); });
    observe(notifications::delWindowFromTrayNotification,
            [this](const Notification& n) { delWindowFromTrayRequested(n); });
}

Accessibility::~Accessibility() {
    for (auto& [window, action] : pendingMoveEvents_) {
        action->cancel();
    }
}

void Accessibility::monitorApplication(const RunningApplication& app) {
    const int32_t pid = app.processIdentifier();
    if (observedProcesses_.contains(pid)) {
        return;
    }
    const auto created = platform::AXObserverCreate(pid, callback_);
    if (!created.ok() || !created.value) {
        return;
    }
    const AXUIElement appElement = platform::AXUIElementCreateApplication(pid);
    int added = 0;
    for (const char* name : kObservedNotifications) {
        // One that cannot be added is skipped; the others still help.
        if (platform::AXObserverAddNotification(created.value, appElement, name) ==
            platform::AXError::success) {
            ++added;
        }
    }
    // An observer that hears nothing (the process is already gone) must not mark the pid as
    // observed: a later process given the same pid would never be heard.
    if (added == 0) {
        return;
    }
    // Delivery starts with the observer; there is no run-loop source to add here.
    activeObservers_.push_back(created.value);
    observedProcesses_.insert(pid);
}

void Accessibility::forgetProcess(int32_t pid) {
    // Dropping the last copy of the observer ends its deliveries, and forgetting the pid lets a
    // later process that is given the same pid be observed.
    std::erase_if(activeObservers_, [pid](const platform::AXObserver& observer) {
        return observer.processID() == pid;
    });
    observedProcesses_.erase(pid);
}

void Accessibility::applicationLaunched(const Notification& notification) {
    const auto app = Workspace::application(notification.userInfo);
    if (!app || !app->bundleIdentifier() || !app->localizedName()) {
        return;
    }
    platform::dispatch::MainQueue::async([this, app = *app] {
        // Ended before this turn came: its termination has been handled already, and
        // registering it now would leave a dead application in the model.
        if (app.isTerminated()) {
            return;
        }
        monitorApplication(app);
        qvnshared::AppInfo(app.processIdentifier(), *app.bundleIdentifier(), *app.localizedName());
        NotificationCenter::workspaceCenter().post(
            notifications::appCreatedNotification, {},
            {{notifications::keys::process,
              QVariant::fromValue<int32_t>(app.processIdentifier())}});
    });
}

void Accessibility::applicationTerminated(const Notification& notification) {
    const auto app = Workspace::application(notification.userInfo);
    if (!app) {
        return;
    }
    const int32_t pid = app->processIdentifier();
    bool redraw = false;
    for (uint64_t key : qvnshared::WinInfo::getAllKeys()) {
        const auto windowID = static_cast<unsigned int>(key);
        if (qvnshared::WinInfo::getProcessID(windowID) != pid) {
            continue;
        }
        cancelPendingMove(windowID);
        redraw = redraw || isShownInArrangement(windowID);
    }
    qvnshared::AppInfo::eraseContainerEntry(pid);
    forgetProcess(pid);
    // The panels would otherwise go on drawing the gone windows' titles and cut-outs.
    if (redraw) {
        if (auto window = BackgroundLayerController::shared().window) {
            window->requestFullRedraw(true);
        }
    }
}

void Accessibility::applicationActivated(const Notification& notification) {
    const auto app = Workspace::application(notification.userInfo);
    if (!app) {
        return;
    }
    const AXUIElement appElement = platform::AXUIElementCreateApplication(app->processIdentifier());
    const auto focused = platform::valueAs<AXUIElement>(
        platform::AXUIElementCopyAttributeValue(appElement, platform::kAXFocusedWindowAttribute));
    if (!focused) {
        return;
    }
    const uint32_t windowID = qvnshared::WinInfo::getWindowID(*focused);
    if (windowID != 0 && qvnshared::WinInfo::doesExist(windowID)) {
        qvnshared::WinInfo::bringToFront(windowID);
    }
}

void Accessibility::cancelPendingMove(uint32_t windowID) {
    auto it = pendingMoveEvents_.find(windowID);
    if (it == pendingMoveEvents_.end()) {
        return;
    }
    it->second->cancel();
    pendingMoveEvents_.erase(it);
    moveStarts_.erase(windowID);
}
