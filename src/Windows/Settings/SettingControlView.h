#pragma once

// One row of the settings screen: the setting's label, description and "Beta" tag, the control
// its edit type calls for, and a help tooltip chosen by its key or label. Every control writes
// through at once (each keystroke, each choice, each switch) and reads the setting again after
// every write, so two controls of the same setting agree. A setting of the hotkeys group always
// gets the hotkey recorder, whatever its edit type.

#include "Managers/SettingData.h"
#include "qvncore/ConfigurationTypes.h"

#include <QString>
#include <QWidget>

#include <memory>

class SettingRow;

class SettingControlView : public QWidget {
    Q_OBJECT
public:
    enum class ControlKind {
        hotkeyRecorder,
        textField,
        textEditor,
        toggle,
        dropdown,
        label,
        percentageField,
        // A button setting has no row control.
        none,
    };

    // The dropdown's items: title and stored value.
    static constexpr const char* kDropdownTitles[] = {"Option 1", "Option 2"};
    static constexpr const char* kDropdownValues[] = {"option1", "option2"};

    static constexpr int kTextFieldMaxWidth = 200;
    static constexpr int kPercentageFieldMaxWidth = 180;
    static constexpr int kTextEditorHeight = 80;

    SettingControlView(std::shared_ptr<SettingData> setting, qvncore::SettingsGroupType groupType,
                       QWidget* parent = nullptr);

    static ControlKind controlKind(SettingData::EditType editType,
                                   qvncore::SettingsGroupType groupType);
    // The row's help text: by the setting's key first, then by rules on its label; empty for
    // none.
    static QString settingTooltipText(qvncore::ApplicationSettingKey key, const QString& label);

    const std::shared_ptr<SettingData>& setting() const { return setting_; }
    ControlKind controlKind() const { return kind_; }
    SettingRow* row() const { return row_; }
    // What the row shows beside the label; none for a button setting.
    QWidget* control() const { return control_; }

private:
    QWidget* controlForEditType();

    std::shared_ptr<SettingData> setting_;
    ControlKind kind_;
    SettingRow* row_ = nullptr;
    QWidget* control_ = nullptr;
};
