#pragma once

// The markers the desktop layer draws where a window overlaps a panel. Window control only
// hides them (a drag makes them stale); the desktop layer installs what hiding does when it
// builds the markers.

#include <functional>

class ForegroundOverlapIndicator {
public:
    static ForegroundOverlapIndicator& shared();

    // Removes every marker; from another thread it goes to the main queue first.
    void hide();

    void setHideAction(std::function<void()> action) { hideAction_ = std::move(action); }

private:
    std::function<void()> hideAction_;
};
