#pragma once

// View model of one setting row of the settings screens. Reads and writes go straight to the
// core library's setting; every write raises an update counter so that every view showing the
// same setting reads it again.

#include "qvncore/ApplicationSetting.h"
#include "qvncore/ConfigurationTypes.h"

#include <QObject>
#include <QString>

#include <optional>

class SettingData : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString stringValue READ stringValue WRITE setStringValue NOTIFY updateTriggerChanged)
    Q_PROPERTY(bool boolValue READ boolValue WRITE setBoolValue NOTIFY updateTriggerChanged)

public:
    enum class EditType {
        string,
        text,
        checkBox,
        dropdown,
        label,
        maskedEditPercentage,
        button,
    };
    // The core's suggested edit type: 0 string, 1 text, 2 checkBox, 3 dropdown, 4 label,
    // 5 maskedEditPercentage, 7 button; anything else string.
    static EditType from(int suggestedEditType);

    SettingData(qvncore::ApplicationSettingKey key, qvncore::ApplicationSetting& setting,
                qvncore::SettingsGroupType groupType);

    const qvncore::ApplicationSettingKey key;
    const QString label;
    const std::optional<QString> description;
    const EditType editType;
    qvncore::ApplicationSetting& settingRef;
    const qvncore::SettingsGroupType groupType;
    // Group type and key in decimal joined by "-": "7-12".
    const QString id;

    QString stringValue() const;
    void setStringValue(const QString& text);
    // True for "1" and for "true" in any case.
    bool boolValue() const;
    // Plays the toggle sound first, then stores "1" or "0".
    void setBoolValue(bool value);

    // A desktop-panel row while the core's desktop-panel feature is hidden.
    bool hiddenByFeature() const;
    // A desktop-panel row while that feature is enabled or disabled.
    bool betaTagVisible() const;

    int updateTrigger() const { return updateTrigger_; }

signals:
    void updateTriggerChanged();

private:
    bool isPanelSetting() const;
    void raiseUpdateTrigger();

    int updateTrigger_ = 0;
};
