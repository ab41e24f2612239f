#include "Managers/SettingsGroupToggleObserver.h"

#include "Managers/SettingsGroupData.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/Dispatch.h"

SettingsGroupToggleObserver::SettingsGroupToggleObserver(
    qvncore::SettingsGroupType groupType, std::function<void(bool isToggledOn)> handler)
    : handler_(std::make_shared<std::function<void(bool)>>(std::move(handler))) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<std::function<void(bool)>> weakHandler = handler_;
    observer_ = platform::ScopedObserver(
        center,
        center.addObserver(
            qvnshared::notifications::settingsGroupToggled, platform::Delivery::mainQueue,
            [groupType, weakHandler](const platform::Notification& notification) {
                auto* group =
                    qobject_cast<SettingsGroupData*>(notification.object.value<QObject*>());
                if (group == nullptr || group->groupType != groupType) {
                    return;
                }
                // Read now: the settings screen may drop its view model before the reaction.
                platform::dispatch::MainQueue::async([weakHandler, on = group->isToggledOn()] {
                    if (const auto handler = weakHandler.lock()) {
                        (*handler)(on);
                    }
                });
            }));
}
