#pragma once

// Show desktop: hides every other regular application that has a visible window, remembering
// them in the order they were hidden, and brings exactly those back in reverse order, 50 ms
// apart. Driven by "toggleDesktopVisibility" ("show": a Bool) on the default centre.
//
// A "show" that arrives while a restore is still bringing applications back cancels the
// restore and hides again: the applications not yet restored stay recorded, and the ones
// already back are hidden and recorded anew. Quitting while the desktop is shown brings every
// recorded application back first (restoreBeforeQuit).

#include "platform/NotificationCenter.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

class DesktopVisibilityManager {
public:
    static DesktopVisibilityManager& shared();
    DesktopVisibilityManager();
    DesktopVisibilityManager(const DesktopVisibilityManager&) = delete;
    DesktopVisibilityManager& operator=(const DesktopVisibilityManager&) = delete;

    // In the order they were hidden.
    std::vector<int32_t> hiddenApps;
    bool isDesktopVisible = false;
    bool isRestoring() const { return restoring_; }

    void hideAllWindows();
    // Returns true when every recorded application was handled; false when a later hide
    // cancelled it.
    QCoro::Task<bool> showAllWindows();
    // At quit: unhides every recorded application at once, last hidden first.
    void restoreBeforeQuit();

    static bool isAppVisible(int32_t pid);

private:
    void setupNotificationObserver();
    QCoro::Task<void> show(bool show);

    bool restoring_ = false;
    // Raised by every hide pass, so a restore that resumes after one knows it was overtaken.
    uint64_t hideGeneration_ = 0;
    // Cleared first on destruction, so a task that resumes later finds the manager gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    platform::ScopedObserver observer_;
};
