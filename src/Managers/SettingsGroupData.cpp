#include "Managers/SettingsGroupData.h"

#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QVariant>

SettingsGroupData::SettingsGroupData(qvncore::SettingsGroupType groupType,
                                     qvncore::SettingsGroup& group,
                                     std::vector<std::shared_ptr<SettingData>> settings)
    : groupType(groupType)
    , label(QString::fromStdString(group.label()))
    , description(group.description().empty()
                      ? std::nullopt
                      : std::optional<QString>(QString::fromStdString(group.description())))
    , settings(std::move(settings))
    , groupRef(group)
    , id(qvncore::toInt(groupType))
    , isToggledOn_(group.toggledOn()) {}

void SettingsGroupData::setIsToggledOn(bool value) {
    if (isToggledOn_ != value) {
        isToggledOn_ = value;
        emit isToggledOnChanged(value);
    }
    if (isToggledOn_ == groupRef.toggledOn()) {
        return;
    }
    if (!groupRef.toggle()) {
        // The configuration has no such group: the switch goes back and nothing is announced.
        isToggledOn_ = groupRef.toggledOn();
        emit isToggledOnChanged(isToggledOn_);
        return;
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(
        isToggledOn_ ? qvncore::SystemSound::groupOn : qvncore::SystemSound::groupOff));
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::settingsGroupToggled, QVariant::fromValue(this));
}
