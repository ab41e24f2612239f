#pragma once

// Shows or hides the icons that the desktop's own icon host draws, following the desktop-icons
// settings group: once at creation and on every switch of the group.
//
// Changes never overlap: while one runs, further switches only mark that the group may have
// changed; when the running change ends it reads the group again and applies it once more if
// it differs, so the latest choice always wins.

#include "Managers/SettingsGroupToggleObserver.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DesktopIconsManager {
public:
    static DesktopIconsManager& shared();
    DesktopIconsManager();
    DesktopIconsManager(const DesktopIconsManager&) = delete;
    DesktopIconsManager& operator=(const DesktopIconsManager&) = delete;

    // Applies the group's current state.
    QCoro::Task<void> syncDesktopIconsVisibility();
    QCoro::Task<void> setDesktopIconsVisibility(bool visible);
    // Writes the host's setting; false when there is no host or its tool failed.
    QCoro::Task<bool> updateDesktopIconsPreference(bool visible);

    bool isApplying() const { return applying_; }

private:
    static bool wantedVisibility();

    bool applying_ = false;
    // Cleared first on destruction, so a change that resumes later finds the manager gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::optional<SettingsGroupToggleObserver> observer_;
};
