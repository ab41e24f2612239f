/*
 * Builds the control of a settings row and picks the row's tooltip. The constructor reduces edit
 * type and group to a kind, and the builder it gives the row makes the widget of that kind. The
 * SettingData is the one source of the value: an edit by the user is written to it, and its
 * updateTriggerChanged signal makes the widgets built here read it back. So that reading back does
 * not write again, the text field, switch and dropdown listen to signals of user actions, while
 * the text editor, which has no such signal, uses a flag.
 */
#include "Windows/Settings/SettingControlView.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/HotkeyRecorderView.h"
#include "Components/SettingRow.h"
#include "Components/StyledLabel.h"
#include "Components/ToggleSwitch.h"
#include "Windows/Settings/SettingFieldBox.h"
#include "Windows/Settings/SettingNotice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <initializer_list>
#include <iterator>

namespace {

using qvncore::ApplicationSettingKey;
using Role = SystemColor::Role;
using Kind = SettingControlView::ControlKind;

// A switch of the mini control size.
constexpr QSize kMiniSwitchSize(26, 15);

// Frameless and see-through, so the rounded box around it is what shows.
void makeSeeThrough(QWidget* field) {
    // Base is the palette colour with which Qt's text fields fill their background; left opaque,
    // it would cover the fill that the box paints beneath.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAutoFillBackground(false);
}

// The width given here is both the box's size hint and its upper limit, so the row can squeeze the
// field but not stretch it. The outline is one pixel wide at 12% of its colour's opacity.
SettingFieldBox* fieldBox(QWidget* field, int preferredWidth) {
    return new SettingFieldBox(
        field, QMargins(8, 5, 8, 5),
        {SystemColor(Role::controlBackground), SystemColor(Role::plainBlack), 0.12, 1, 6},
        preferredWidth);
}

// A single-line field that stores every edit as it is typed.
QWidget* textFieldControl(const std::shared_ptr<SettingData>& setting, int maxWidth) {
    // The field starts with the stored text before any connection exists, so building the row
    // writes nothing.
    auto* field = new QLineEdit(setting->stringValue());
    field->setObjectName("settingTextField");
    field->setFrame(false);
    field->setFont(DesignSystem::Typography::body());
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setTextMargins(0, 0, 0, 0);
    makeSeeThrough(field);
    // textEdited is raised by typing but not by setText(), so the refresh below cannot write back.
    // The setting is the connection's context and the field its sender: when either is destroyed
    // Qt drops the connection, which is why the lambda can hold a raw pointer. Capturing the
    // shared pointer here would let the widget keep the setting alive.
    QObject::connect(field, &QLineEdit::textEdited, setting.get(),
                     [model = setting.get()](const QString& text) { model->setStringValue(text); });
    QObject::connect(setting.get(), &SettingData::updateTriggerChanged, field,
                     [field, model = setting.get()] {
                         const QString stored = model->stringValue();
                         // The write made by a keystroke comes back here while the user is still
                         // typing. setText() would move the cursor to the end and clear the undo
                         // history, so it runs only when the text differs, as after a change made
                         // by another control or a value that the model altered.
                         if (field->text() != stored) {
                             field->setText(stored);
                         }
                     });
    return fieldBox(field, maxWidth);
}

QWidget* percentageFieldControl(const std::shared_ptr<SettingData>& setting) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The percent sign is a label of its own and not part of the stored text: a field showing 40
    // beside the sign stores "40". The text is passed on as typed, with no check here that it is a
    // number or within a range.
    row->addWidget(textFieldControl(setting, SettingControlView::kPercentageFieldMaxWidth));
    row->addWidget(new StyledLabel(QStringLiteral("%"), DesignSystem::Typography::body(),
                                   DesignSystem::Colors::secondary()));
    return holder;
}

QWidget* textEditorControl(const std::shared_ptr<SettingData>& setting) {
    auto* editor = new QPlainTextEdit(setting->stringValue());
    editor->setObjectName("settingTextEditor");
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(DesignSystem::Typography::body());
    editor->setFixedHeight(SettingControlView::kTextEditorHeight);
    makeSeeThrough(editor);
    // The text is drawn on the viewport, a separate child widget, so clearing the background of
    // the editor alone would not be enough.
    editor->viewport()->setAutoFillBackground(false);
    // Only what the user types is written: setting the text from the model is no edit.
    auto applying = std::make_shared<bool>(false);
    // Unlike a line edit's textEdited, textChanged is also raised by setPlainText(), so the
    // handler needs the flag to tell the two apart. The flag is shared because both lambdas use it
    // after this function has returned.
    QObject::connect(editor, &QPlainTextEdit::textChanged, setting.get(),
                     [editor, applying, model = setting.get()] {
                         if (!*applying) {
                             model->setStringValue(editor->toPlainText());
                         }
                     });
    QObject::connect(setting.get(), &SettingData::updateTriggerChanged, editor,
                     [editor, applying, model = setting.get()] {
                         const QString stored = model->stringValue();
                         // Replacing the text resets the cursor and the undo history, so an echo
                         // of what was just typed must leave the editor alone. The flag is raised
                         // around the call only, because textChanged arrives synchronously inside
                         // it.
                         if (editor->toPlainText() != stored) {
                             *applying = true;
                             editor->setPlainText(stored);
                             *applying = false;
                         }
                     });
    // The editor's box is twice as wide as a text field's: 2 * 200 = 400 pixels at most. Its
    // height is fixed above, so longer text scrolls inside.
    return new SettingFieldBox(
        editor, QMargins(4, 4, 4, 4),
        {SystemColor(Role::controlBackground), DesignSystem::Colors::separator(), 0.5, 0.5, 6},
        2 * SettingControlView::kTextFieldMaxWidth);
}

QWidget* toggleControl(const std::shared_ptr<SettingData>& setting) {
    auto* toggle = new ToggleSwitch;
    toggle->setFixedSize(kMiniSwitchSize);
    // Set before the signals are connected, so the initial state is not taken for a change.
    toggle->setChecked(setting->boolValue());
    toggle->setAccessibleName(setting->label);
    // A click, not a programmatic change, writes (and so plays the switch's sound).
    QObject::connect(toggle, &ToggleSwitch::clicked, setting.get(),
                     [model = setting.get()](bool on) { model->setBoolValue(on); });
    QObject::connect(setting.get(), &SettingData::updateTriggerChanged, toggle,
                     [toggle, model = setting.get()] {
                         const QSignalBlocker blocker(toggle);
                         toggle->setChecked(model->boolValue());
                     });
    return toggle;
}

QWidget* dropdownControl(const std::shared_ptr<SettingData>& setting) {
    auto* picker = new QComboBox;
    picker->setObjectName("settingDropdown");
    // Wide enough for an item's title also while nothing is selected.
    picker->setMinimumWidth(120);
    // The title is what the user sees, the value travels along as item data. Titles and values are
    // paired by index and the loop counts the titles, so both arrays must have the same length and
    // order.
    for (size_t i = 0; i < std::size(SettingControlView::kDropdownTitles); ++i) {
        picker->addItem(QString::fromLatin1(SettingControlView::kDropdownTitles[i]),
                        QString::fromLatin1(SettingControlView::kDropdownValues[i]));
    }
    // Looks the stored text up among the item values: "option2" gives index 1, while "option3" is
    // not found, gives -1 and clears the selection. The stored text stays untouched until the user
    // chooses an item. The blocker keeps the picker's own signals quiet meanwhile.
    const auto showStored = [picker, model = setting.get()] {
        const QSignalBlocker blocker(picker);
        // Any other stored text selects nothing.
        picker->setCurrentIndex(picker->findData(model->stringValue()));
    };
    showStored();
    // activated is raised by a user's choice only, not by setCurrentIndex(), and also when the
    // item already selected is chosen again, which then writes the same value once more.
    QObject::connect(picker, &QComboBox::activated, setting.get(),
                     [picker, model = setting.get()](int index) {
                         model->setStringValue(picker->itemData(index).toString());
                     });
    QObject::connect(setting.get(), &SettingData::updateTriggerChanged, picker, showStored);
    return picker;
}

QWidget* labelControl(const std::shared_ptr<SettingData>& setting) {
    auto* label = new StyledLabel(setting->stringValue(), DesignSystem::Typography::body(),
                                  DesignSystem::Colors::secondary());
    label->setObjectName("settingValueLabel");
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Read-only, so there is a connection in one direction only: the label follows the setting and
    // never writes it.
    QObject::connect(setting.get(), &SettingData::updateTriggerChanged, label,
                     [label, model = setting.get()] { label->setText(model->stringValue()); });
    return label;
}

// The comparison respects case, so callers pass text already in lower case and words written in
// lower case. One match is enough, and a word also matches inside a longer one: "update" is found
// in "updates".
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

} // namespace

// `setting` must not be null. The parameter is moved from first, so kind_ has to read the edit
// type through the member setting_; this works because setting_ is declared before kind_ and is
// therefore initialised before it.
SettingControlView::SettingControlView(std::shared_ptr<SettingData> setting,
                                       qvncore::SettingsGroupType groupType, QWidget* parent)
    : QWidget(parent)
    , setting_(std::move(setting))
    , kind_(controlKind(setting_->editType, groupType)) {
    setObjectName(setting_->id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builder records the control as it makes it, so control() stays null until the row runs
    // the builder, and also for a kind without a control. row_ is assigned only after the
    // SettingRow constructor returns, so the builder must not rely on it.
    row_ = new SettingRow(setting_->label, setting_->description, setting_->betaTagVisible(),
                          [this] { return control_ = controlForEditType(); });
    layout->addWidget(row_);
    // Must come after row_ is set, because follow() puts the first notice into the row straight
    // away.
    SettingNotice::follow(*this);
    conditionalHelp(this, settingTooltipText(setting_->key, setting_->label));
}

// The group is checked before the edit type: a checkBox setting of the hotkeys group gives
// hotkeyRecorder, not toggle.
SettingControlView::ControlKind
SettingControlView::controlKind(SettingData::EditType editType,
                                qvncore::SettingsGroupType groupType) {
    if (groupType == qvncore::SettingsGroupType::hotkeys) {
        return Kind::hotkeyRecorder;
    }
    switch (editType) {
    case SettingData::EditType::string:
        return Kind::textField;
    case SettingData::EditType::text:
        return Kind::textEditor;
    case SettingData::EditType::checkBox:
        return Kind::toggle;
    case SettingData::EditType::dropdown:
        return Kind::dropdown;
    case SettingData::EditType::label:
        return Kind::label;
    case SettingData::EditType::maskedEditPercentage:
        return Kind::percentageField;
    case SettingData::EditType::button:
        return Kind::none;
    }
    // The switch has no default, so that a compiler can warn about an edit type added later
    // without a case. A value outside the enumeration ends here and gets no control.
    return Kind::none;
}

// The widget is returned without a parent, so the caller has to adopt it. Null means that the row
// has no control, and callers of control() must expect that.
QWidget* SettingControlView::controlForEditType() {
    switch (kind_) {
    case Kind::hotkeyRecorder:
        return new HotkeyRecorderView(setting_);
    case Kind::textField:
        return textFieldControl(setting_, kTextFieldMaxWidth);
    case Kind::textEditor:
        return textEditorControl(setting_);
    case Kind::toggle:
        return toggleControl(setting_);
    case Kind::dropdown:
        return dropdownControl(setting_);
    case Kind::label:
        return labelControl(setting_);
    case Kind::percentageField:
        return percentageFieldControl(setting_);
    case Kind::none:
        return nullptr;
    }
    return nullptr;
}

// The first match wins, so the order of the label rules is part of the behaviour. A key listed in
// the switch decides alone and its label is not looked at; any other key falls through to the
// label.
QString SettingControlView::settingTooltipText(ApplicationSettingKey key, const QString& label) {
    switch (key) {
    case ApplicationSettingKey::panelSetting0:
    case ApplicationSettingKey::cycleDimmingHotkey:
    case ApplicationSettingKey::dimLevel:
        return QStringLiteral("Controls brightness of the desktop surrounding the focal region. "
                              "Drag to adjust brightness.");
    case ApplicationSettingKey::panelSetting1:
    case ApplicationSettingKey::panelSetting2:
    case ApplicationSettingKey::desktopLightHotkey:
        return QStringLiteral("Controls desktop lighting while leaving the focal region "
                              "unchanged. Toggle desktop lighting on or off.");
    case ApplicationSettingKey::playStartupAnimation:
        return QStringLiteral(
            "Controls whether the startup animation plays. Disable to skip the animation.");
    case ApplicationSettingKey::showStartupScreen:
        return QStringLiteral("Controls whether the startup screen appears at login. Disable to "
                              "continue directly to the desktop.");
    default:
        break;
    }
    // Lowered once so that the capitals of a label do not matter; the words in the rules below
    // must be lower case to match at all.
    const QString text = label.toLower();
    if (containsAny(text, {"desktop size", "screen size"})) {
        return QStringLiteral("Shows available desktop space after system scaling.");
    }
    // Has to stand before the rule for apps: "System light or dark mode" satisfies both and is
    // meant to get the system text. One of the two words is enough here, while the next rule asks
    // for both.
    if (text.contains(QLatin1String("system")) && containsAny(text, {"light", "dark"})) {
        return QStringLiteral("Shows the system appearance mode.");
    }
    if (text.contains(QLatin1String("light")) && text.contains(QLatin1String("dark"))) {
        return QStringLiteral(
            "Controls light or dark appearance for apps. Set apps to light or dark mode.");
    }
    if (containsAny(text, {"new release", "update", "version"})) {
        return QStringLiteral(
            "Shows whether a new version is available. Open release details to update.");
    }
    if (containsAny(text, {"help", "guide", "tutorial"})) {
        return QStringLiteral("Provides product walkthroughs and tutorials.");
    }
    if (text.contains(QLatin1String("desktop icon"))) {
        return QStringLiteral("Controls whether desktop icons are visible. Show or hide icons "
                              "across workspaces.");
    }
    if (text.contains(QLatin1String("tooltip"))) {
        return QStringLiteral(
            "Controls whether interface tooltips appear. Enable or disable tooltips.");
    }
    // Comes before the sound rules, so a label with "focus", "explorer" and "sound" gets this
    // text.
    if (text.contains(QLatin1String("focus")) && text.contains(QLatin1String("explorer"))) {
        return QStringLiteral("Controls whether the desktop blurs when Explorer appears. Enable "
                              "to defocus the workspace while Explorer is open.");
    }
    // A label that names both workspace and Explorer sounds stops here, before the Explorer rule.
    if (text.contains(QLatin1String("workspace")) && text.contains(QLatin1String("sound"))) {
        return QStringLiteral("Controls sound feedback for panels and windows. Enable or disable "
                              "workspace sounds.");
    }
    if (text.contains(QLatin1String("explorer")) && text.contains(QLatin1String("sound"))) {
        return QStringLiteral("Controls sound feedback for Explorer controls. Enable or disable "
                              "Explorer sounds.");
    }
    if (text.contains(QLatin1String("hotkey"))) {
        return QStringLiteral("Controls keyboard shortcuts used by Quorvane. Disable if shortcuts "
                              "conflict with other apps.");
    }
    return {};
}
