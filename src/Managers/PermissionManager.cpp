#include "Managers/PermissionManager.h"

#include "Utilities/ProductLinks.h"
#include "platform/AXUIElement.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "platform/URLOpener.h"
#include "qvncore/Logger.h"

PermissionManager& PermissionManager::shared() {
    return platform::SharedInstances::get<PermissionManager>();
}

PermissionManager::PermissionManager() {
    refreshAccessibility();
    refreshScreenRecording();
}

PermissionManager::~PermissionManager() {
    lifetime_.reset();
}

void PermissionManager::refresh() {
    refreshAccessibility();
    refreshScreenRecording();
}

bool PermissionManager::refreshAccessibility() {
    const bool granted = platform::AXIsProcessTrusted();
    if (granted != accessibilityGranted_) {
        accessibilityGranted_ = granted;
        emit accessibilityGrantedChanged(granted);
    }
    return accessibilityGranted_;
}

bool PermissionManager::refreshScreenRecording() {
    const bool granted = platform::Desktop::backend().isScreenRecordingAllowed();
    if (granted != screenRecordingGranted_) {
        screenRecordingGranted_ = granted;
        emit screenRecordingGrantedChanged(granted);
    }
    return screenRecordingGranted_;
}

void PermissionManager::requestPermissions() {
    refreshAccessibility();
    refreshScreenRecording();
    if (!accessibilityGranted_) {
        startPermissionMonitoring("accessibility", &PermissionManager::refreshAccessibility);
        return;
    }
    if (!screenRecordingGranted_ && !hasRequestedScreenRecording_) {
        // The desktops this runs on have no prompt that grants window capture; the user
        // follows the help page instead, and the monitor notices when capture works.
        qvncore::Logger::info("[PermissionManager] screen recording is missing; this desktop "
                              "has no prompt to ask for it");
        hasRequestedScreenRecording_ = true;
        startPermissionMonitoring("screenRecording", &PermissionManager::refreshScreenRecording);
    }
}

bool PermissionManager::isMonitoring(const std::string& monitorName) const {
    return permissionMonitors_.count(monitorName) != 0;
}

void PermissionManager::startPermissionMonitoring(const std::string& monitorName,
                                                  bool (PermissionManager::*refreshAction)()) {
    if (permissionMonitors_.count(monitorName) != 0) {
        return;
    }
    const std::weak_ptr<int> alive = lifetime_;
    auto timer = std::make_unique<platform::dispatch::RepeatingTimer>(
        kPollInterval, [this, alive, monitorName, refreshAction] {
            platform::dispatch::MainQueue::async([this, alive, monitorName, refreshAction] {
                if (alive.expired() || !(this->*refreshAction)()) {
                    return;
                }
                // Destroyed from a queued block, never from inside its own firing.
                permissionMonitors_.erase(monitorName);
            });
        });
    timer->start();
    permissionMonitors_[monitorName] = std::move(timer);
}

void PermissionManager::openAccessibilitySettings() {
    platform::URLOpener::open(QUrl(ProductLinks::kAccessibilityHelp));
}

void PermissionManager::openScreenCaptureSettings() {
    platform::URLOpener::open(QUrl(ProductLinks::kScreenRecordingHelp));
}
