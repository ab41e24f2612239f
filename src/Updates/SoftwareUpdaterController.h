#pragma once

// The software-update controller the delegate starts and the menu-bar item's "Check for
// Updates..." entry uses. Linux distributions update programs through their package managers,
// so the implementation here reports that there is no updater: its menu entry is disabled, and
// each request is logged and does nothing else.

#include <memory>

class SoftwareUpdaterController {
public:
    virtual ~SoftwareUpdaterController() = default;

    // False: the menu entry is disabled.
    virtual bool canCheckForUpdates() const = 0;
    virtual void startUpdater() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    virtual void checkForUpdates() = 0;
    // The release-candidate channel checks again at every launch.
    virtual void resetLastCheckTime() = 0;
};

class NoSoftwareUpdater : public SoftwareUpdaterController {
public:
    bool canCheckForUpdates() const override { return false; }
    void startUpdater() override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    void resetLastCheckTime() override;
};
