#include "Managers/SettingData.h"

#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/SystemSound.h"

#include <string>

namespace {

std::optional<QString> optionalText(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(text);
}

} // namespace

SettingData::EditType SettingData::from(int suggestedEditType) {
    switch (suggestedEditType) {
    case 1:
        return EditType::text;
    case 2:
        return EditType::checkBox;
    case 3:
        return EditType::dropdown;
    case 4:
        return EditType::label;
    case 5:
        return EditType::maskedEditPercentage;
    case 7:
        return EditType::button;
    default:
        return EditType::string;
    }
}

SettingData::SettingData(qvncore::ApplicationSettingKey key, qvncore::ApplicationSetting& setting,
                         qvncore::SettingsGroupType groupType)
    : key(key)
    , label(QString::fromStdString(setting.label()))
    , description(optionalText(setting.description()))
    , editType(from(setting.suggestedEditType()))
    , settingRef(setting)
    , groupType(groupType)
    , id(QString::number(qvncore::toInt(groupType)) + "-" + QString::number(qvncore::toInt(key))) {}

QString SettingData::stringValue() const {
    // Invalid UTF-8 from the core becomes U+FFFD here rather than being rejected.
    return QString::fromStdString(settingRef.value());
}

void SettingData::setStringValue(const QString& text) {
    settingRef.setValue<std::string>(text.toStdString());
    raiseUpdateTrigger();
}

bool SettingData::boolValue() const {
    const std::string text = settingRef.value();
    return text == "1" || QString::fromStdString(text).toLower() == "true";
}

void SettingData::setBoolValue(bool value) {
    qvncore::AudioPlayer::playExplorerSound(
        qvncore::toInt(value ? qvncore::SystemSound::toggleOn : qvncore::SystemSound::toggleOff));
    settingRef.setValue<bool>(value);
    raiseUpdateTrigger();
}

bool SettingData::isPanelSetting() const {
    using qvncore::SettingsGroupType;
    if (groupType == SettingsGroupType::focalRegion) {
        return true;
    }
    if (groupType != SettingsGroupType::hotkeys && groupType != SettingsGroupType::voiceCommands) {
        return false;
    }
    switch (qvncore::toInt(key)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 24:
        return true;
    default:
        return false;
    }
}

bool SettingData::hiddenByFeature() const {
    return isPanelSetting() && qvncore::Core::featureState(qvncore::Feature::desktopPanels) ==
                                   qvncore::FeatureFlag::State::hidden;
}

bool SettingData::betaTagVisible() const {
    if (!isPanelSetting()) {
        return false;
    }
    const auto state = qvncore::Core::featureState(qvncore::Feature::desktopPanels);
    return state == qvncore::FeatureFlag::State::enabled ||
           state == qvncore::FeatureFlag::State::disabled;
}

void SettingData::raiseUpdateTrigger() {
    ++updateTrigger_;
    emit updateTriggerChanged();
}
