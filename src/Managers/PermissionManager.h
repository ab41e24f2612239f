#pragma once

// The Accessibility and Screen Recording permissions as observable flags. The permissions
// dialog asks for them through requestPermissions(): the missing one (Accessibility first) is
// then polled every 3 s until it is found granted. The start-up check and the dialog read the
// flags; the flags change only through a refresh, and observers hear only real changes.
//
// Main thread only.

#include "platform/RepeatingTimer.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>

class PermissionManager : public QObject {
    Q_OBJECT
public:
    static PermissionManager& shared();
    // Reads both permissions from the system.
    PermissionManager();
    ~PermissionManager() override;

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool screenRecordingGranted() const { return screenRecordingGranted_; }
    bool allPermissionsGranted() const { return accessibilityGranted_ && screenRecordingGranted_; }

    void refresh();
    void requestPermissions();
    void openAccessibilitySettings();
    void openScreenCaptureSettings();

    // Names of the running poll timers ("accessibility", "screenRecording"), for the screens
    // that show what is being waited for.
    bool isMonitoring(const std::string& monitorName) const;
    bool hasRequestedScreenRecording() const { return hasRequestedScreenRecording_; }

    static constexpr double kPollInterval = 3.0;

signals:
    void accessibilityGrantedChanged(bool granted);
    void screenRecordingGrantedChanged(bool granted);

private:
    bool refreshAccessibility();
    bool refreshScreenRecording();
    void startPermissionMonitoring(const std::string& monitorName,
                                   bool (PermissionManager::*refreshAction)());

    bool accessibilityGranted_ = false;
    bool screenRecordingGranted_ = false;
    bool hasRequestedScreenRecording_ = false;
    std::map<std::string, std::unique_ptr<platform::dispatch::RepeatingTimer>> permissionMonitors_;
    // Cleared first on destruction, so a firing already queued finds the manager gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
