#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"

#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXConstants.h"
#include "platform/AXUIElement.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "platform/Workspace.h"

#include <QCoreApplication>

using platform::AXUIElement;

DimmingFocusManager& DimmingFocusManager::shared() {
    return platform::SharedInstances::get<DimmingFocusManager>();
}

DimmingFocusManager::DimmingFocusManager()
    : ownPID(static_cast<int32_t>(QCoreApplication::applicationPid())) {
    setupObservers();
    DetachedWindowManager::shared().setFocusReceiver(this);
    refreshSystemFocus();
}

DimmingFocusManager::~DimmingFocusManager() {
    lifetime_.reset();
    if (platform::SharedInstances::exists<DetachedWindowManager>()) {
        DetachedWindowManager::shared().setFocusReceiver(nullptr);
    }
}

void DimmingFocusManager::setupObservers() {
    platform::NotificationCenter& workspace = platform::NotificationCenter::workspaceCenter();
    const std::weak_ptr<int> alive = lifetime_;
    for (const char* name : {qvnshared::notifications::windowsHaveChangedNotification,
                             platform::NSWorkspaceDidActivateApplicationNotification}) {
        observers_.emplace_back(workspace,
                                workspace.addObserver(name, platform::Delivery::mainQueue,
                                                      [this, alive](const platform::Notification&) {
                                                          // After the notification's other
                                                          // main-queue work.
                                                          platform::dispatch::MainQueue::async(
                                                              [this, alive] {
                                                                  if (!alive.expired()) {
                                                                      refreshSystemFocus();
                                                                  }
                                                              });
                                                      }));
    }
}

void DimmingFocusManager::userFocusedDetachedWindow(uint32_t windowNumber) {
    if (PanelResizeMonitor::shared().isResizeDragActive()) {
        return;
    }
    setFocusedDetachedWindow(windowNumber);
}

void DimmingFocusManager::refreshSystemFocus() {
    if (const auto snapshot = currentFocusedWindowSnapshot()) {
        handleFocusedWindowChanged(snapshot->first, snapshot->second);
    } else {
        clearFocus();
    }
}

void DimmingFocusManager::detachedWindowDidClose(uint32_t windowNumber) {
    if (focusedDetachedWindowNumber != windowNumber) {
        return;
    }
    clearFocus();
    refreshSystemFocus();
}

void DimmingFocusManager::handleFocusedWindowChanged(uint32_t windowID,
                                                     std::optional<int32_t> pid) {
    if (windowID == 0) {
        clearFocus();
        return;
    }
    const int32_t owner = pid ? *pid : qvnshared::WinInfo::getProcessID(windowID);
    // Pressing a panel edge activates this program; its own window taking the focus then is
    // the drag's doing, not the user's choice of a card.
    if (PanelResizeMonitor::shared().isResizeDragActive() && owner == ownPID) {
        clearFocus();
        return;
    }
    if (DetachedWindowManager::shared().isDetachedWindowNumber(windowID)) {
        setFocusedDetachedWindow(windowID);
    } else {
        setFocusedExternalWindow(windowID, owner);
    }
}

std::optional<std::pair<uint32_t, int32_t>> DimmingFocusManager::currentFocusedWindowSnapshot() {
    const auto focused = platform::valueAs<AXUIElement>(platform::AXUIElementCopyAttributeValue(
        platform::AXUIElementCreateSystemWide(), platform::kAXFocusedWindowAttribute));
    if (!focused) {
        return std::nullopt;
    }
    const auto number = platform::AXUIElementGetWindow(*focused);
    if (!number.ok() || number.value == 0) {
        return std::nullopt;
    }
    const auto pid = platform::AXUIElementGetPid(*focused);
    return std::make_pair(number.value, pid.ok() ? pid.value : 0);
}

void DimmingFocusManager::setFocusedDetachedWindow(uint32_t windowNumber) {
    focusedDetachedWindowNumber = windowNumber;
    DetachedWindowManager::shared().setFocusedDetachedWindowNumber(windowNumber);
}

void DimmingFocusManager::clearFocus() {
    focusedDetachedWindowNumber.reset();
    DetachedWindowManager::shared().setFocusedDetachedWindowNumber(std::nullopt);
}

void DimmingFocusManager::setFocusedExternalWindow(uint32_t /*windowID*/, int32_t /*pid*/) {
    clearFocus();
}
