#pragma once

// View model of one settings group of the settings screens: its rows and its on/off switch.
// Switching it flips the core group's switch, plays the group sound and posts
// "settingsGroupToggled" with this object on the default notification centre.

#include "Managers/SettingData.h"
#include "qvncore/SettingsGroup.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SettingsGroupData : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isToggledOn READ isToggledOn WRITE setIsToggledOn NOTIFY isToggledOnChanged)

public:
    SettingsGroupData(qvncore::SettingsGroupType groupType, qvncore::SettingsGroup& group,
                      std::vector<std::shared_ptr<SettingData>> settings);

    const qvncore::SettingsGroupType groupType;
    const QString label;
    const std::optional<QString> description;
    const std::vector<std::shared_ptr<SettingData>> settings;
    qvncore::SettingsGroup& groupRef;
    // The number of the group type.
    const int id;

    bool isTogglable() const { return groupRef.togglable(); }
    bool isToggledOn() const { return isToggledOn_; }
    void setIsToggledOn(bool value);

signals:
    void isToggledOnChanged(bool value);

private:
    bool isToggledOn_;
};
