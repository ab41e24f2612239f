#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"

#include "NativeDesktopLayer/DesktopControl/PanelArrangementPlan.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/Dispatch.h"
#include "platform/NSScreen.h"
#include "platform/SharedInstances.h"

#include <limits>

using platform::Delivery;
using platform::NotificationCenter;
namespace notifications = qvnshared::notifications;

namespace {

// A process id from user info: an integer within the signed 32-bit range, nothing else.
std::optional<int32_t> readProcessID(const QVariantMap& userInfo) {
    const std::optional<int64_t> number = userInfoInteger(userInfo, notifications::keys::process);
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*number);
}

} // namespace

PanelResizeMonitor& PanelResizeMonitor::shared() {
    return platform::SharedInstances::get<PanelResizeMonitor>();
}

PanelResizeMonitor::PanelResizeMonitor() {
    setupObservers();
}

qvnshared::ArrangementRects& PanelResizeMonitor::arrangement() {
    return PanelArrangementPlan::shared().arrangement;
}

void PanelResizeMonitor::rebuildArrangement() {
    PanelArrangementPlan::shared().rebuildArrangement();
}

void PanelResizeMonitor::setupObservers() {
    NotificationCenter& workspace = NotificationCenter::workspaceCenter();
    NotificationCenter& defaults = NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;

    // Hook for the edge drag and the window-resize proxy: when they join this monitor, their
    // observers go here, ahead of the two below: "qvnWindowResized" (a panel following its
    // window, through `handleWindowResized`) and the application's resign-active and
    // become-active messages (forgetting and refreshing the resize cursor).

    observers_.emplace_back(
        workspace, workspace.addObserver(notifications::appCreatedNotification,
                                         Delivery::inlineOnPostingThread,
                                         [this, alive](const platform::Notification& notification) {
                                             if (!alive.expired()) {
                                                 applicationCreated(notification);
                                             }
                                         }));

    observers_.emplace_back(
        defaults,
        defaults.addObserver(platform::NSApplicationDidChangeScreenParametersNotification,
                             Delivery::mainQueue, [this, alive](const platform::Notification&) {
                                 platform::dispatch::MainQueue::async([this, alive] {
                                     if (!alive.expired()) {
                                         relayout_.relayout();
                                     }
                                 });
                             }));
}

void PanelResizeMonitor::applicationCreated(const platform::Notification& notification) {
    const std::optional<int32_t> processID = readProcessID(notification.userInfo);
    if (!processID) {
        return;
    }
    const std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([this, alive, pid = *processID] {
        if (!alive.expired()) {
            fitter_.learnApplicationMinimumSize(pid);
        }
    });
}
