#pragma once

// Follows the switch of one settings group: on every "settingsGroupToggled" for that group type
// the handler runs in a later main-queue turn (after the post has returned) with the group's
// new state. Posts for other groups, or without a group object, are ignored. Destroying the
// observer stops it, also for reactions already queued.

#include "platform/NotificationCenter.h"
#include "qvncore/ConfigurationTypes.h"

#include <functional>
#include <memory>

class SettingsGroupToggleObserver {
public:
    SettingsGroupToggleObserver(qvncore::SettingsGroupType groupType,
                                std::function<void(bool isToggledOn)> handler);

private:
    std::shared_ptr<std::function<void(bool)>> handler_;
    platform::ScopedObserver observer_;
};
