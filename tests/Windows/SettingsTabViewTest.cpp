// The settings screen: a category's groups as sections of rows, each row with the control its
// edit type calls for (the hotkey recorder in the hotkeys group), every edit written through at
// once, and the help text of each row.

#include "Windows/Settings/SettingsTabView.h"

#include "Components/HotkeyRecorderView.h"
#include "Components/SettingRow.h"
#include "Components/SettingsSection.h"
#include "Components/StyledLabel.h"
#include "Components/ToggleSwitch.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/Tooltips.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/Settings/SettingControlView.h"
#include "Windows/Settings/SettingFieldBox.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowCompositing.h"
#include "platform/sim/SimulatedHotKeys.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/ConfigurationLayout.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "support/QuorvaneTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvncore::ApplicationSettingKey;
using qvncore::AudioPlayer;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;
using qvncore::SuggestedEditType;
using Kind = SettingControlView::ControlKind;

// Keys of the test group below, apart from the program's own.
constexpr auto kTextKey = ApplicationSettingKey{100};
constexpr auto kEditorKey = ApplicationSettingKey{101};
constexpr auto kSwitchKey = ApplicationSettingKey{102};
constexpr auto kDropdownKey = ApplicationSettingKey{103};
constexpr auto kLabelKey = ApplicationSettingKey{104};
constexpr auto kPercentKey = ApplicationSettingKey{105};
constexpr auto kButtonKey = ApplicationSettingKey{106};

// The program's layout with one more group in the audio category: a setting of every edit type.
qvncore::ConfigurationLayout layoutWithEveryEditType() {
    // The layout is copied into a local value, so adding the group changes this copy and not the
    // program's own layout. A test has to hand the result to Core::useConfigurationLayout before
    // it builds a screen or reads the groups.
    qvncore::ConfigurationLayout layout = qvncore::defaultConfigurationLayout();
    // The settings made here differ in key, name, label, edit type and value. The fourth field
    // stays empty and the two closing flags are the same for all seven, so a test that depends on
    // those needs a definition of its own.
    auto setting = [](ApplicationSettingKey key, const char* name, const char* label,
                      SuggestedEditType type, const char* value) {
        return qvncore::SettingDefinition{key, name, label, "", type, value, true, false};
    };
    qvncore::GroupDefinition group;
    // The type is made from a bare number, and the tests find the group again by writing
    // SettingsGroupType{20} themselves. Change the number here and there together, or section()
    // returns nullptr.
    group.type = SettingsGroupType{20};
    group.name = "everyEditType";
    group.label = "Every Edit Type";
    group.description = "One setting of each kind.";
    // The settings are not listed in label order, so a test that sees the rows run from Build to
    // Variant has seen them sorted. The dropdown starts at "option3", which matches neither of its
    // items, and the button holds no value.
    group.settings = {
        setting(kTextKey, "text", "Name", SuggestedEditType::string, "Quorvane"),
        setting(kEditorKey, "editor", "Notes", SuggestedEditType::text, "First line"),
        setting(kSwitchKey, "switch", "Chime", SuggestedEditType::checkBox, "0"),
        setting(kDropdownKey, "dropdown", "Variant", SuggestedEditType::dropdown, "option3"),
        setting(kLabelKey, "label", "Build", SuggestedEditType::label, "2026.12"),
        setting(kPercentKey, "percent", "Strength", SuggestedEditType::maskedEditPercentage, "35"),
        setting(kButtonKey, "button", "Reset", SuggestedEditType::button, ""),
    };
    // The group goes into the audio category alone. If the layout had no such category, the loop
    // would add nothing and say nothing, and the tests would notice only when they fail to find
    // the section.
    for (auto& category : layout) {
        if (category.type == CategoryType::audio) {
            category.groups.push_back(group);
        }
    }
    return layout;
}

// The fixture finds sections and rows by their types and keys instead of by position, so a test
// keeps its meaning when the sort order changes. The other helpers drive the two queues a screen
// depends on: the program's own, emptied by runUntilIdle, and Qt's posted events, delivered by
// settle.
class SettingsTabViewTest : public quorvane::testing::QuorvaneTest {
protected:
    // The labels keep the order of sections(), so comparing the result with a list checks the
    // sorting as well as which groups are there.
    static std::vector<QString> sectionLabels(const SettingsTabView& view) {
        std::vector<QString> labels;
        for (const SettingsSection* section : view.sections()) {
            labels.push_back(section->group().label);
        }
        return labels;
    }
    // Gives the first section of that type, or nullptr when the screen has none, for instance
    // because its load has not run yet. Callers assert on the result before they use it.
    static SettingsSection* section(const SettingsTabView& view, SettingsGroupType type) {
        for (SettingsSection* section : view.sections()) {
            if (section->group().groupType == type) {
                return section;
            }
        }
        return nullptr;
    }
    // Looks for the section first and then for the key among its rows. A nullptr can therefore
    // mean a group that is not on the screen or a setting that has no row in it, as with a button.
    static SettingControlView* row(const SettingsTabView& view, SettingsGroupType type,
                                   ApplicationSettingKey key) {
        SettingsSection* found = section(view, type);
        if (found == nullptr) {
            return nullptr;
        }
        for (SettingControlView* row : view.rows(*found)) {
            if (row->setting()->key == key) {
                return row;
            }
        }
        return nullptr;
    }
    // Returns the setting that the manager holds, not the data object a row is bound to. Reading
    // value() through it shows that an edit has reached the store and has not merely changed what
    // the control displays.
    static qvncore::ApplicationSetting& coreSetting(CategoryType category, SettingsGroupType group,
                                                    ApplicationSettingKey key) {
        return SettingsManager::shared().getSetting(category, group, key);
    }

    // The screen shown in a window of the Explorer's detail size, with its groups loaded.
    static std::unique_ptr<SettingsTabView> shownScreen(CategoryType category) {
        // The steps depend on each other: showing the screen queues its load, runUntilIdle runs
        // that load and builds the sections, and settle lays them out. Without the last step,
        // sizes and positions read by a test could be those from before the layout.
        auto view = std::make_unique<SettingsTabView>(category);
        view->resize(760, 560);
        view->show();
        runUntilIdle();
        settle();
        return view;
    }

    // Lays out and shows what the last turn built (layout requests and the showing of a new
    // child wait in Qt's queue, which the manual clock does not run).
    static void settle() {
        // Handling a posted event can post further ones, such as a layout request for a parent
        // whose child has changed its size. The repeated passes give these a chance to be
        // delivered before anything is measured.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
        }
    }
    // Then runs what showing a screen queued (its load), and lays that out.
    static void settleAndRun() {
        // The first settle delivers the events of showing the screen, from which its load is
        // queued. Running the queue before that would find no load to run, and the second settle
        // then lays out what the load has built.
        settle();
        runUntilIdle();
        settle();
    }

    // Brings the hotkey service to the state it has in the running program. Tests that count
    // registrations or check suspension call this before they build a screen.
    static void registerHotkeys() {
        // Called for its effect: the shared manager has to exist before the notification is
        // posted, since a notification reaches only the observers present at that moment.
        HotkeyManager::shared();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        // A failed ASSERT returns from the function it stands in. Here that is this helper, so the
        // calling test still goes on to its next statement.
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
    }
};

// The test follows the load through its stages. Constructing the view loads nothing even after the
// queue has run, showing it only queues the load, and the sections appear once the queue runs
// again.
TEST_F(SettingsTabViewTest, GroupsLoadAfterTheScreenIsShownAndAgainForAnotherCategory) {
    SettingsTabView view(CategoryType::personalization);
    runUntilIdle();
    EXPECT_TRUE(view.groups().empty()) << "nothing is loaded before the screen is shown";
    view.resize(760, 560);
    view.show();
    EXPECT_TRUE(view.sections().empty()) << "the load runs in a later turn";
    runUntilIdle();
    // Sorted by label; the group without rows or switch ("About") is left out.
    EXPECT_EQ(sectionLabels(view), (std::vector<QString>{"Explorer Focus", "Hotkeys", "Startup"}));

    // No turn runs between the two changes, so both fall before the next load. The load that then
    // runs must see the later category, and the labels below show Voice Commands alone.
    view.setCategoryType(CategoryType::audio);
    // Two changes in one turn: only the last category is loaded.
    view.setCategoryType(CategoryType::previewFeatures);
    runUntilIdle();
    EXPECT_EQ(sectionLabels(view), (std::vector<QString>{"Voice Commands"}));
    // The labels alone could not tell whether audio was loaded and then replaced. The log can: no
    // line may start with the loading message for Audio. The check depends on that exact wording,
    // so it has to change along with the message.
    for (const std::string& line : log().texts()) {
        EXPECT_FALSE(line.starts_with("[SettingsDiagnostics] Loading category=Audio")) << line;
    }

    // A category the configuration does not have: an empty page, drawn in the window colour.
    view.setCategoryType(CategoryType{9});
    // The category number 9 stands for one that the layout lacks. The previous sections must go
    // when the load finds no groups, instead of staying on the page.
    runUntilIdle();
    EXPECT_TRUE(view.sections().empty());
    // The pixel is read from the middle of the picture, where a section left over or an unpainted
    // area would show another colour than the palette's window colour.
    const QImage page = quorvane::testing::saveWindowScreenshot(view, "settings-empty-category");
    EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2),
              view.palette().color(QPalette::Window));
}

// Dividers stand between rows, so n rows have n - 1 of them: eight rows give seven, two give one
// and one gives none. A group with no rows must also give none, and its box is hidden.
TEST_F(SettingsTabViewTest, RowsAreDividedAndAGroupWithoutRowsIsItsHeaderAlone) {
    const auto view = shownScreen(CategoryType::personalization);
    SettingsSection* hotkeys = section(*view, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    const auto rows = view->rows(*hotkeys);
    // The size is asserted, not merely expected, because the lines below index rows[0] and rows[1]
    // and call front().
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(view->dividers(*hotkeys).size(), 7u);
    // Rows are identified by their setting, in the group's order (sorted by label).
    std::vector<QString> ids;
    // The object names are collected in row order, so the comparison checks the order and the
    // identity of the rows at once.
    for (const SettingControlView* row : rows) {
        ids.push_back(row->objectName());
    }
    EXPECT_EQ(ids,
              (std::vector<QString>{"7-6", "7-3", "7-7", "7-11", "7-12", "7-10", "7-27", "7-28"}));
    // Each divider sits between two rows, across the box, drawn from 16 in.
    const QWidget* divider = view->dividers(*hotkeys).front();
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->width(), rows.front()->width());
    // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. A row at y 0 that
    // is 50 high has its bottom at 49, so the divider lies at 50 and, being one pixel high, is
    // followed by the next row at 51.
    EXPECT_EQ(divider->y(), rows[0]->geometry().bottom() + 1);
    EXPECT_EQ(rows[1]->y(), divider->y() + 1);

    SettingsSection* startup = section(*view, SettingsGroupType::startup);
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(view->rows(*startup).size(), 2u);
    EXPECT_EQ(view->dividers(*startup).size(), 1u);

    SettingsSection* focus = section(*view, SettingsGroupType::explorerFocus);
    ASSERT_NE(focus, nullptr);
    // This group has no rows but does have a switch, and that keeps it on the page. Its header
    // stays visible to carry the switch, while the empty box is hidden.
    EXPECT_TRUE(view->rows(*focus).empty());
    EXPECT_TRUE(view->dividers(*focus).empty());
    EXPECT_FALSE(focus->box()->isVisible());
    EXPECT_TRUE(focus->header()->isVisible());
    EXPECT_NE(focus->toggleSwitch(), nullptr);

    // A group of one row has no divider.
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    // The feature flag is set before this second screen is built, so the load already runs with
    // the feature on.
    const auto visual = shownScreen(CategoryType::visual);
    SettingsSection* focal = section(*visual, SettingsGroupType::focalRegion);
    ASSERT_NE(focal, nullptr);
    EXPECT_EQ(visual->rows(*focal).size(), 1u);
    EXPECT_TRUE(visual->dividers(*focal).empty());
}

// The expected kinds are listed in row order, so the test covers the choice of control and the
// sorting by label together. It then looks inside each control for the details that belong to its
// kind.
TEST_F(SettingsTabViewTest, EachEditTypeGetsItsControlAndButtonsGetNoRow) {
    qvncore::Core::useConfigurationLayout(layoutWithEveryEditType());
    const auto view = shownScreen(CategoryType::audio);
    SettingsSection* group = section(*view, SettingsGroupType{20});
    ASSERT_NE(group, nullptr);
    std::vector<Kind> kinds;
    for (const SettingControlView* row : view->rows(*group)) {
        kinds.push_back(row->controlKind());
    }
    // By label: Build, Chime, Name, Notes, Strength, Variant.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::label, Kind::toggle, Kind::textField,
                                        Kind::textEditor, Kind::percentageField, Kind::dropdown}));
    // The group keeps all seven settings while regularSettings gives six. The button is left out
    // when rows are made, not removed from the group's data.
    EXPECT_EQ(SettingsTabView::regularSettings(group->group()).size(), 6u);
    EXPECT_EQ(group->group().settings.size(), 7u);

    const auto* name = row(*view, SettingsGroupType{20}, kTextKey);
    // For the text kinds, control() is a widget that contains the editing field, so the field is
    // searched for by its type. The dropdown, the label and the switch are the control itself and
    // are cast directly.
    const auto* field = name->control()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Quorvane");
    // alignment() carries the vertical flags as well as the horizontal ones. The mask removes the
    // vertical part, without which the comparison with AlignRight would fail for a field that is
    // also centred vertically.
    EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_LE(name->control()->width(), SettingControlView::kTextFieldMaxWidth);

    const auto* strength = row(*view, SettingsGroupType{20}, kPercentKey);
    // The width limit applies to the box around the percentage field, so it is the SettingFieldBox
    // that is measured here, not the whole control.
    EXPECT_LE(strength->control()->findChild<SettingFieldBox*>()->width(),
              SettingControlView::kPercentageFieldMaxWidth);
    std::vector<QString> texts;
    // All labels inside the control are gathered and compared with a list of one. This shows that
    // the percent sign is there and also that no second label has slipped in.
    for (const QLabel* label : strength->control()->findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    EXPECT_EQ(texts, std::vector<QString>{"%"});

    const auto* notes = row(*view, SettingsGroupType{20}, kEditorKey);
    const auto* editor = notes->control()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->height(), SettingControlView::kTextEditorHeight);

    // A stored value that is neither item selects nothing.
    const auto* variant = row(*view, SettingsGroupType{20}, kDropdownKey);
    const auto* picker = qobject_cast<QComboBox*>(variant->control());
    ASSERT_NE(picker, nullptr);
    // The stored "option3" belongs to no item, so the index is -1. The picker must not fall back
    // to its first item, which would show a value that is not the stored one.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "Option 1");
    EXPECT_EQ(picker->itemText(1), "Option 2");

    const auto* build = row(*view, SettingsGroupType{20}, kLabelKey);
    const auto* value = qobject_cast<QLabel*>(build->control());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "2026.12");
    // The flags are a bit set and may hold more than this one, so the test asks for the single bit
    // that lets the value be selected with the mouse.
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);

    view->resize(760, 900);
    quorvane::testing::saveWindowScreenshot(*view, "settings-every-edit-type");
}

// After each edit the stored value is read straight away, with no runUntilIdle in between. A
// control that put its write off to a later turn would fail here.
TEST_F(SettingsTabViewTest, EveryEditIsWrittenThroughAtOnce) {
    qvncore::Core::useConfigurationLayout(layoutWithEveryEditType());
    const auto view = shownScreen(CategoryType::audio);
    // The lambda looks the setting up again on each call, so each check reads what the manager
    // holds at that moment.
    const auto core = [](ApplicationSettingKey key) -> qvncore::ApplicationSetting& {
        return coreSetting(CategoryType::audio, SettingsGroupType{20}, key);
    };
    const auto group = SettingsGroupType{20};

    // Each keystroke is stored as it is typed; clearing stores the empty text.
    auto* field = row(*view, group, kTextKey)->control()->findChild<QLineEdit*>();
    // Selecting everything first lets one Backspace take the text from "Quorvane" to empty in a
    // single edit.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(core(kTextKey).value(), "");
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(core(kTextKey).value(), "a");
    // The keys go in behind the "a" already typed, so "a" and "b c" make "ab c". The inner space
    // has to survive in the stored value.
    QTest::keyClicks(field, "b c");
    EXPECT_EQ(core(kTextKey).value(), "ab c") << "no trimming";

    // The percentage field stores what is typed; the "%" is only shown.
    auto* percent = row(*view, group, kPercentKey)->control()->findChild<QLineEdit*>();
    // With the old "35" selected, the first key replaces it. The "x" is stored too, which shows
    // that the field neither filters nor checks for digits, so code that reads the value cannot
    // count on a number.
    percent->selectAll();
    QTest::keyClicks(percent, "4x");
    EXPECT_EQ(core(kPercentKey).value(), "4x");

    auto* editor = row(*view, group, kEditorKey)->control()->findChild<QPlainTextEdit*>();
    // A new editor has its cursor at the start. Without this move the line break and "two" would
    // land in front of "First line" instead of behind it.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "two");
    EXPECT_EQ(core(kEditorKey).value(), "First line\ntwo");

    // The dropdown stores the item's value, never its title.
    auto* picker = qobject_cast<QComboBox*>(row(*view, group, kDropdownKey)->control());
    // QComboBox emits activated when a person picks an item, and emitting it by hand does not move
    // the current index. That the index is 1 afterwards shows that the picker has followed the
    // value just stored.
    emit picker->activated(1);
    EXPECT_EQ(core(kDropdownKey).value(), "option2");
    EXPECT_EQ(picker->currentIndex(), 1);

    // The switch plays its sound on each click and stores the boolean.
    auto* toggle = qobject_cast<ToggleSwitch*>(row(*view, group, kSwitchKey)->control());
    ASSERT_NE(toggle, nullptr);
    // Earlier sounds are dropped so that the list below holds those of the two clicks and nothing
    // else.
    AudioPlayer::clearPlayedSounds();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(core(kSwitchKey).value(), "1");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(core(kSwitchKey).value(), "0");
    // The order matters: the first click stores "1" and plays sound 7, the second stores "0" and
    // plays sound 8.
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{{AudioPlayer::Kind::explorer, 7},
                                                 {AudioPlayer::Kind::explorer, 8}}));

    // Only the switch sounds; the stores of the other controls are silent.
    AudioPlayer::clearPlayedSounds();
    QTest::keyClicks(field, "d");
    emit picker->activated(0);
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
}

// Two views, or a view and the code that sets the value, share one SettingData through a shared
// pointer. A write from either side must show in the controls bound to it, without a reload of the
// screen.
TEST_F(SettingsTabViewTest, ControlsOfTheSameSettingFollowEachOthersWrites) {
    qvncore::Core::useConfigurationLayout(layoutWithEveryEditType());
    const auto group = SettingsGroupType{20};
    const auto groups = SettingsManager::shared().settingsGroups(CategoryType::audio);
    std::shared_ptr<SettingData> percent;
    std::shared_ptr<SettingData> label;
    std::shared_ptr<SettingData> toggle;
    std::shared_ptr<SettingData> dropdown;
    std::shared_ptr<SettingData> editor;
    // The data objects are taken from the manager directly, so this test needs no screen. The keys
    // are unique to the test group, so scanning all groups of the category cannot pick up one of
    // the program's own settings.
    for (const auto& data : groups) {
        for (const auto& setting : data->settings) {
            if (setting->key == kPercentKey)
                percent = setting;
            if (setting->key == kLabelKey)
                label = setting;
            if (setting->key == kSwitchKey)
                toggle = setting;
            if (setting->key == kDropdownKey)
                dropdown = setting;
            if (setting->key == kEditorKey)
                editor = setting;
        }
    }
    ASSERT_TRUE(percent && label && toggle && dropdown && editor);
    // Both rows are built on the same data object. Typing "72" into the first has to reach the
    // second through that object, as the two views do not know each other.
    SettingControlView first(percent, group);
    SettingControlView second(percent, group);
    auto* typed = first.control()->findChild<QLineEdit*>();
    auto* other = second.control()->findChild<QLineEdit*>();
    typed->selectAll();
    QTest::keyClicks(typed, "72");
    EXPECT_EQ(other->text(), "72");

    SettingControlView labelRow(label, group);
    // The value is set from outside any control, and the label must show it at once. The same is
    // then done for the switch, the dropdown and the editor.
    label->setStringValue("2027.01");
    EXPECT_EQ(qobject_cast<QLabel*>(labelRow.control())->text(), "2027.01");

    SettingControlView switchRow(toggle, group);
    toggle->setBoolValue(true);
    EXPECT_TRUE(qobject_cast<ToggleSwitch*>(switchRow.control())->isChecked());

    SettingControlView pickerRow(dropdown, group);
    // The dropdown matches on the item's value and not on its title. "option1" selects index 0,
    // while "Option 1", the title of that same item, matches nothing and gives -1.
    dropdown->setStringValue("option1");
    EXPECT_EQ(qobject_cast<QComboBox*>(pickerRow.control())->currentIndex(), 0);
    dropdown->setStringValue("Option 1");
    EXPECT_EQ(qobject_cast<QComboBox*>(pickerRow.control())->currentIndex(), -1);

    SettingControlView editorRow(editor, group);
    // The text is copied before the write, because the reference would show the new value
    // afterwards. The later comparison makes sure that the write really changed something.
    const std::string before = editor->settingRef.value();
    editor->setStringValue("Replaced");
    EXPECT_EQ(editorRow.control()->findChild<QPlainTextEdit*>()->toPlainText(), "Replaced");
    EXPECT_NE(before, "Replaced");
    // Showing the stored text is no edit of its own: the value stays as written.
    EXPECT_EQ(editor->settingRef.value(), "Replaced");
}

// The group is asked before the edit type. The test goes through the edit types that have rows,
// then takes the startup group as the counter-case, where a check box becomes a switch as usual.
TEST_F(SettingsTabViewTest, TheHotkeysGroupGetsTheRecorderWhateverTheEditType) {
    for (auto type : {SettingData::EditType::string, SettingData::EditType::text,
                      SettingData::EditType::checkBox, SettingData::EditType::dropdown,
                      SettingData::EditType::label, SettingData::EditType::maskedEditPercentage}) {
        EXPECT_EQ(SettingControlView::controlKind(type, SettingsGroupType::hotkeys),
                  Kind::hotkeyRecorder);
    }
    EXPECT_EQ(SettingControlView::controlKind(SettingData::EditType::checkBox,
                                              SettingsGroupType::startup),
              Kind::toggle);

    // A switch-type setting shown in the hotkeys group.
    qvncore::Core::useConfigurationLayout(layoutWithEveryEditType());
    std::shared_ptr<SettingData> chime;
    for (const auto& data : SettingsManager::shared().settingsGroups(CategoryType::audio)) {
        for (const auto& setting : data->settings) {
            if (setting->key == kSwitchKey)
                chime = setting;
        }
    }
    ASSERT_NE(chime, nullptr);
    // The data comes from the test group in the audio category, but the row is told that it stands
    // in the hotkeys group. The group passed to the constructor decides the control, not the place
    // where the setting was found.
    SettingControlView row(chime, SettingsGroupType::hotkeys);
    EXPECT_NE(qobject_cast<HotkeyRecorderView*>(row.control()), nullptr);

    // And every row of the program's hotkeys group.
    const auto view = shownScreen(CategoryType::personalization);
    SettingsSection* hotkeys = section(*view, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    for (SettingControlView* hotkeyRow : view->rows(*hotkeys)) {
        EXPECT_NE(qobject_cast<HotkeyRecorderView*>(hotkeyRow->control()), nullptr)
            << hotkeyRow->objectName().toStdString();
    }
}

// The key is looked up first and the label rules apply only to keys without a text of their own.
// The label cases therefore use key 50, which has none, so that the label alone decides.
TEST_F(SettingsTabViewTest, HelpTextsByKeyThenByTheFirstMatchingLabelRule) {
    const QString brightness = "Controls brightness of the desktop surrounding the focal region. "
                               "Drag to adjust brightness.";
    const QString lighting = "Controls desktop lighting while leaving the focal region "
                             "unchanged. Toggle desktop lighting on or off.";
    const QString animation =
        "Controls whether the startup animation plays. Disable to skip the animation.";
    const QString screen = "Controls whether the startup screen appears at login. Disable to "
                           "continue directly to the desktop.";
    const QString blur = "Controls whether the desktop blurs when Explorer appears. Enable to "
                         "defocus the workspace while Explorer is open.";
    const QString hotkeys = "Controls keyboard shortcuts used by Quorvane. Disable if shortcuts "
                            "conflict with other apps.";
    struct Case {
        int key;
        const char* label;
        QString help;
    };
    // The order of the rules shows where a label fits several. "Explorer Focus Sound" names a
    // sound but gets the focus text, so that rule comes before the one for Explorer sounds.
    // Matching ignores case and accepts the words in either order, as "focus the EXPLORER" shows,
    // while "Light" by itself meets no rule and gets no text.
    const Case cases[] = {
        // By key, whatever the label says.
        {0, "Anything", brightness},
        {6, "Hotkey for dimming", brightness},
        {8, "Tooltip size", brightness},
        {1, "", lighting},
        {2, "Desktop icons", lighting},
        {7, "x", lighting},
        {25, "Help", animation},
        {30, "Version", screen},
        // By label, first matching rule.
        {50, "Desktop Size", "Shows available desktop space after system scaling."},
        {50, "screen size in pixels", "Shows available desktop space after system scaling."},
        {50, "System Light Mode", "Shows the system appearance mode."},
        {50, "SYSTEM dark", "Shows the system appearance mode."},
        {50, "Light or Dark apps",
         "Controls light or dark appearance for apps. Set apps to light or dark mode."},
        {50, "Check for Updates",
         "Shows whether a new version is available. Open release details to update."},
        {50, "New Release Notes",
         "Shows whether a new version is available. Open release details to update."},
        {50, "Quick Guide", "Provides product walkthroughs and tutorials."},
        {50, "Video Tutorials", "Provides product walkthroughs and tutorials."},
        {50, "Show Desktop Icons",
         "Controls whether desktop icons are visible. Show or hide icons across workspaces."},
        {50, "Tooltips", "Controls whether interface tooltips appear. Enable or disable tooltips."},
        {50, "Explorer Focus", blur},
        {50, "focus the EXPLORER", blur},
        {50, "Explorer Focus Sound", blur},
        {50, "Workspace Sounds",
         "Controls sound feedback for panels and windows. Enable or disable workspace sounds."},
        {50, "Explorer Sounds",
         "Controls sound feedback for Explorer controls. Enable or disable Explorer sounds."},
        {50, "Open Explorer Hotkey", hotkeys},
        {50, "Light", ""},
        {50, "Cycle Panel Count", ""},
        {3, "", ""},
    };
    for (const Case& c : cases) {
        // The trace adds the key and label to a failure message. Without it, the loop would not
        // tell which of the many cases failed.
        SCOPED_TRACE(std::to_string(c.key) + " " + c.label);
        EXPECT_EQ(SettingControlView::settingTooltipText(ApplicationSettingKey{c.key}, c.label),
                  c.help);
    }

    // The row carries it, and one without a text has no tooltip at all.
    const auto view = shownScreen(CategoryType::personalization);
    EXPECT_EQ(
        row(*view, SettingsGroupType::startup, ApplicationSettingKey::showStartupScreen)->toolTip(),
        screen);
    // This key has a text of its own, so the row gets the brightness help and not the text about
    // keyboard shortcuts, although it stands in the hotkeys group.
    EXPECT_EQ(row(*view, SettingsGroupType::hotkeys, ApplicationSettingKey::cycleDimmingHotkey)
                  ->toolTip(),
              brightness);
    // The check is for a null string and not just an empty one. An empty QString need not be null,
    // so this holds only while the row leaves its tooltip unset or sets a null string.
    EXPECT_TRUE(row(*view, SettingsGroupType::hotkeys, ApplicationSettingKey::openExplorerHotkey)
                    ->toolTip()
                    .isNull());
}

// A group's switch writes to the settings, and the services react in a later turn. Each click is
// therefore followed by runUntilIdle before the hotkey manager or the tooltips are asked.
TEST_F(SettingsTabViewTest, GroupSwitchesReachTheServicesThatFollowThem) {
    registerHotkeys();
    // As with the hotkey manager, the shared object is created first so that it is already there
    // when its group is switched.
    Tooltips::shared();
    const auto view = shownScreen(CategoryType::personalization);
    SettingsSection* hotkeys = section(*view, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    AudioPlayer::clearPlayedSounds();
    QTest::mouseClick(hotkeys->toggleSwitch(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_FALSE(SettingsManager::shared().isGroupEnabled(CategoryType::personalization,
                                                          SettingsGroupType::hotkeys));
    EXPECT_FALSE(HotkeyManager::shared().isRegistered());
    EXPECT_EQ(platform::sim::SimulatedHotKeys::shared().registrations().size(), 0u);
    // Its rows fade and take no clicks.
    EXPECT_FALSE(view->rows(*hotkeys).front()->control()->isEnabledTo(view.get()));
    EXPECT_DOUBLE_EQ(hotkeys->boxOpacity(), SettingsSection::kSwitchedOffOpacity);

    QTest::mouseClick(hotkeys->toggleSwitch(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_TRUE(HotkeyManager::shared().isRegistered());
    // Switching on again must bring back the full set. The number is nine although the hotkeys
    // group shows eight rows, so it cannot be derived from the rows and has to be kept in step
    // with what the manager registers.
    EXPECT_EQ(platform::sim::SimulatedHotKeys::shared().registrations().size(), 9u);
    // The group was on at the start, so sound 50 belongs to switching it off and 51 to switching
    // it on again.
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{{AudioPlayer::Kind::explorer, 50},
                                                 {AudioPlayer::Kind::explorer, 51}}));

    const auto visual = shownScreen(CategoryType::visual);
    SettingsSection* tooltips = section(*visual, SettingsGroupType::tooltips);
    ASSERT_NE(tooltips, nullptr);
    // The same round trip for tooltips, off and then on, shows that the service follows the switch
    // in both directions.
    QTest::mouseClick(tooltips->toggleSwitch(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_FALSE(Tooltips::shared().enabled());
    QTest::mouseClick(tooltips->toggleSwitch(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_TRUE(Tooltips::shared().enabled());
}

// Recording passes through three states: a click starts it and suspends the global hotkeys, the
// key press stores the combination and ends it, and the manager then resumes with the new
// combination registered.
TEST_F(SettingsTabViewTest, AHotkeyRecordedInTheScreenIsRegisteredAndAnnounced) {
    registerHotkeys();
    const auto view = shownScreen(CategoryType::personalization);
    auto* recorder = qobject_cast<HotkeyRecorderView*>(
        row(*view, SettingsGroupType::hotkeys, ApplicationSettingKey::openExplorerHotkey)
            ->control());
    ASSERT_NE(recorder, nullptr);
    QTest::mouseClick(recorder, Qt::LeftButton);
    runUntilIdle();
    ASSERT_TRUE(recorder->isRecording());
    // While suspended, the manager leaves key presses to the recorder. Otherwise pressing a
    // combination already in use would trigger its action instead of being recorded.
    EXPECT_TRUE(HotkeyManager::shared().isSuspended());
    // The keys go to the recorder's capture view and not to the recorder itself, as that is the
    // widget that listens during a recording.
    QTest::keyClick(recorder->captureView(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    runUntilIdle();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(coreSetting(CategoryType::personalization, SettingsGroupType::hotkeys,
                          ApplicationSettingKey::openExplorerHotkey)
                  .value(),
              "Ctrl+Shift+J");
    EXPECT_FALSE(HotkeyManager::shared().isSuspended());
    // "J" is key code 38.
    EXPECT_TRUE(platform::sim::SimulatedHotKeys::shared().isRegistered(
        38, platform::ModifierFlags::control | platform::ModifierFlags::shift));
}

// A combination another program holds is stored and shown like any other, and the log says that
// its grab was refused; no alert claims that it was saved or that it works.
TEST_F(SettingsTabViewTest, ACombinationAnotherProgramHoldsIsStoredShownAndLogged) {
    // The combination is marked as held before anything is registered. Ctrl+Shift+J is the one
    // recorded further down, so the refusal comes only when the manager tries to register the new
    // value.
    platform::sim::SimulatedHotKeys::shared().holdByAnotherProgram(
        38, platform::ModifierFlags::control | platform::ModifierFlags::shift);
    registerHotkeys();
    const auto view = shownScreen(CategoryType::personalization);
    auto* recorder = qobject_cast<HotkeyRecorderView*>(
        row(*view, SettingsGroupType::hotkeys, ApplicationSettingKey::saveWorkspaceHotkey)
            ->control());
    ASSERT_NE(recorder, nullptr);
    QTest::mouseClick(recorder, Qt::LeftButton);
    runUntilIdle();
    QTest::keyClick(recorder->captureView(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    runUntilIdle();
    // The store takes the combination even though its registration fails. The setting says what
    // the person chose, and the manager finds out separately whether it can be had.
    EXPECT_EQ(coreSetting(CategoryType::personalization, SettingsGroupType::hotkeys,
                          ApplicationSettingKey::saveWorkspaceHotkey)
                  .value(),
              "Ctrl+Shift+J");
    EXPECT_TRUE(log().contains(
        "HotkeyManager: Ctrl+Shift+J could not be registered: another program holds it"));
    EXPECT_FALSE(platform::sim::SimulatedHotKeys::shared().isRegistered(
        38, platform::ModifierFlags::control | platform::ModifierFlags::shift));
    // The field shows the stored keys, as for any hotkey.
    EXPECT_EQ(recorder->placeholderText(), "");
    EXPECT_EQ(recorder->fieldHelp(), "Click to change hotkey");
    // A message box opened by the screen would be a child of the view, so searching below the view
    // is enough to show that it opened none.
    EXPECT_EQ(view->findChild<QMessageBox*>(), nullptr);
}

// A hotkey that another program holds does nothing when pressed; its row says so under the
// description, from the start until a free combination is recorded in its place. The rows of the
// hotkeys that work say nothing, and no row does while the hotkeys are switched off.
TEST_F(SettingsTabViewTest, TheRowOfAHotkeyAnotherProgramHoldsSaysThatItDoesNothing) {
    // Ctrl+Alt+S: S is key code 1.
    platform::sim::SimulatedHotKeys::shared().holdByAnotherProgram(
        1, platform::ModifierFlags::control | platform::ModifierFlags::option);
    // The hold is in place before this registration, so the stored Ctrl+Alt+S is refused from the
    // start and the screen finds the conflict when it loads.
    registerHotkeys();
    const auto view = shownScreen(CategoryType::personalization);
    SettingsSection* hotkeys = section(*view, SettingsGroupType::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    // Gives the keys of the rows that carry a notice, in row order. It settles first, since a
    // notice that has just been added gets its size from a layout request. A row without a notice
    // has no label at all, so nullptr is the normal case.
    const auto rowsWithANotice = [&] {
        settle();
        std::vector<ApplicationSettingKey> keys;
        for (SettingControlView* hotkeyRow : view->rows(*hotkeys)) {
            if (const StyledLabel* notice = hotkeyRow->row()->noticeLabel()) {
                EXPECT_TRUE(notice->isVisibleTo(view.get()));
                // The text wraps, so the height it needs depends on the width it was given. A
                // label lower than heightForWidth would cut off its last line.
                EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()))
                    << "the whole notice shows";
                keys.push_back(hotkeyRow->setting()->key);
            }
        }
        return keys;
    };
    SettingControlView* save =
        row(*view, SettingsGroupType::hotkeys, ApplicationSettingKey::saveWorkspaceHotkey);
    ASSERT_NE(save, nullptr);
    // This is an ASSERT because the next check calls text() on the notice label, which would be
    // nullptr without a notice.
    ASSERT_EQ(rowsWithANotice(), std::vector{ApplicationSettingKey::saveWorkspaceHotkey});
    EXPECT_EQ(save->row()->noticeLabel()->text(),
              "Another program holds Ctrl+Alt+S (often the window manager), so pressing it does "
              "nothing here. Record another hotkey.");
    quorvane::testing::saveWindowScreenshot(*hotkeys, "settings-hotkey-held-by-another-program");

    // Recording: the notice stays while the recorder listens, and goes with a free combination.
    auto* recorder = qobject_cast<HotkeyRecorderView*>(save->control());
    ASSERT_NE(recorder, nullptr);
    QTest::mouseClick(recorder, Qt::LeftButton);
    runUntilIdle();
    ASSERT_TRUE(recorder->isRecording());
    // Recording suspends the hotkeys, but that must not count as the conflict being solved. The
    // notice may go only once another combination has been stored.
    EXPECT_EQ(rowsWithANotice(), std::vector{ApplicationSettingKey::saveWorkspaceHotkey});
    QTest::keyClick(recorder->captureView(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    runUntilIdle();
    EXPECT_TRUE(rowsWithANotice().empty());

    // Back to the held one: told again; the group switched off: told nowhere.
    QTest::mouseClick(recorder, Qt::LeftButton);
    runUntilIdle();
    // Qt's AltModifier together with Ctrl and S is the combination held above as control and
    // option, so the manager is refused once more.
    QTest::keyClick(recorder->captureView(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    runUntilIdle();
    EXPECT_EQ(rowsWithANotice(), std::vector{ApplicationSettingKey::saveWorkspaceHotkey});
    // The combination is still held by the other program at this point. The notice goes because
    // the group is off and none of its hotkeys is meant to work.
    QTest::mouseClick(hotkeys->toggleSwitch(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_TRUE(rowsWithANotice().empty());
}

// Without a compositing manager nothing is dimmed, whatever the dimmer level: its row says so
// while none runs, and the notice comes and goes with the compositor. No other row of the
// screen has a notice.
TEST_F(SettingsTabViewTest, TheDimmerLevelSaysThatNothingIsDimmedWhileNoCompositorRuns) {
    // The scripted object stands in for the real query of the desktop, so the test decides whether
    // a compositor runs. The pointer is shared because the test goes on changing the object after
    // installing it.
    auto compositing = std::make_shared<platform::ScriptedWindowCompositing>();
    // The starting state is set before the object is installed and the screen is built, so the
    // first load already finds no compositor.
    compositing->compositing = false;
    platform::WindowCompositing::install(compositing);
    // The destructor takes the scripted object out again even when an ASSERT leaves the test
    // early, so later tests do not inherit it. As locals are destroyed in reverse order, the view
    // declared below goes first and never outlives the installed object.
    struct Uninstall {
        ~Uninstall() { platform::WindowCompositing::install(nullptr); }
    } uninstall;
    const auto view = shownScreen(CategoryType::visual);
    // Goes through all sections of the screen, unlike the check for hotkeys, which stays within
    // one group. A notice on any other row would therefore show up as an extra key.
    const auto noticedRows = [&] {
        settle();
        std::vector<ApplicationSettingKey> keys;
        for (SettingsSection* group : view->sections()) {
            for (SettingControlView* settingRow : view->rows(*group)) {
                if (const StyledLabel* notice = settingRow->row()->noticeLabel()) {
                    EXPECT_TRUE(notice->isVisibleTo(view.get()));
                    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
                    keys.push_back(settingRow->setting()->key);
                }
            }
        }
        return keys;
    };
    ASSERT_EQ(noticedRows(), std::vector{ApplicationSettingKey::dimLevel});
    EXPECT_EQ(row(*view, SettingsGroupType::focalRegion, ApplicationSettingKey::dimLevel)
                  ->row()
                  ->noticeLabel()
                  ->text(),
              "Nothing is dimmed on this desktop: dimming needs a compositing manager (such as "
              "picom or xcompmgr), and none is running. Only the panels' frames are drawn.");
    quorvane::testing::saveWindowScreenshot(*section(*view, SettingsGroupType::focalRegion),
                                            "settings-dimming-without-compositor");
    // The screen starts without a compositor, so the steps remove the notice, bring it back and
    // remove it again. The second removal shows that the row still follows after a full round.
    for (const bool running : {true, false, true}) {
        SCOPED_TRACE(running ? "a compositor started" : "the compositor ended");
        compositing->setCompositing(running);
        runUntilIdle();
        EXPECT_EQ(noticedRows(), running ? std::vector<ApplicationSettingKey>{}
                                         : std::vector{ApplicationSettingKey::dimLevel});
    }
}

// The real screens in the Explorer: a recorder that records when its screen goes (another tab)
// lets the global hotkeys go again.
TEST_F(SettingsTabViewTest, ARecorderDestroyedWithItsScreenResumesTheHotkeys) {
    registerHotkeys();
    // The window is connected before the toggle below asks for it to be shown with a settings
    // category selected.
    ExplorerWindow::connectToPresenter();
    ExplorerWindow& explorer = ExplorerWindow::shared();
    explorer.toggleVisibility(SidebarItem::configCategory(CategoryType::personalization));
    settleAndRun();
    auto* screen = qobject_cast<SettingsTabView*>(explorer.view()->detailScreen());
    ASSERT_NE(screen, nullptr);
    // A QPointer becomes null by itself when its object is destroyed. A plain pointer would dangle
    // after the change of tab and could not be tested.
    QPointer<HotkeyRecorderView> recorder = qobject_cast<HotkeyRecorderView*>(
        row(*screen, SettingsGroupType::hotkeys, ApplicationSettingKey::saveWorkspaceHotkey)
            ->control());
    ASSERT_TRUE(recorder);
    QTest::mouseClick(recorder, Qt::LeftButton);
    runUntilIdle();
    ASSERT_TRUE(HotkeyManager::shared().isSuspended());

    // The change of tab destroys the settings screen and the recorder in it, in the middle of a
    // recording. The local screen pointer must not be used after this point.
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::permissions());
    settleAndRun();
    EXPECT_TRUE(recorder.isNull());
    // The recording never got its key press, so the suspension has to be lifted as the recorder
    // goes. If it were not, the hotkeys would stay dead with nothing left on the screen to end the
    // recording.
    EXPECT_FALSE(HotkeyManager::shared().isSuspended());
    EXPECT_EQ(platform::sim::SimulatedHotKeys::shared().registrations().size(), 9u);
}

// A description takes the lines its text needs at the row's width, no more: rows of one-line
// descriptions are equally tall, whatever the length of their text.
TEST_F(SettingsTabViewTest, ADescriptionIsAsTallAsItsWrappedText) {
    // No hotkeys or Explorer window are needed here, as the test only measures the rows of a
    // screen that has been laid out.
    const auto view = shownScreen(CategoryType::previewFeatures);
    SettingsSection* voice = section(*view, SettingsGroupType::voiceCommands);
    ASSERT_NE(voice, nullptr);
    const auto rows = view->rows(*voice);
    ASSERT_EQ(rows.size(), 5u);
    for (const SettingControlView* row : rows) {
        const StyledLabel* description = row->row()->descriptionLabel();
        ASSERT_NE(description, nullptr);
        // The heights must be equal, not just large enough. A description taller than its wrapped
        // text would leave a gap below it, and a lower one would lose a line.
        EXPECT_EQ(description->height(), description->heightForWidth(description->width()))
            << row->objectName().toStdString();
        // Each row is compared with the first, so one description that wraps to a second line at
        // this width would make its row differ and fail the test.
        EXPECT_EQ(row->height(), rows.front()->height()) << row->objectName().toStdString();
    }
}

// What a person sees: the Explorer on each settings category.
TEST_F(SettingsTabViewTest, ScreenshotsOfEachCategoryInTheExplorer) {
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    registerHotkeys();
    ExplorerWindow::connectToPresenter();
    ExplorerWindow& explorer = ExplorerWindow::shared();
    // The Explorer opens on the workspaces tab, so the settings pages below are all reached by a
    // change of tab, as when a person clicks through the sidebar.
    explorer.toggleVisibility(SidebarItem::workspaces());
    settleAndRun();
    for (const SidebarItem& item : SidebarItem::allCases()) {
        if (item.kind != SidebarItem::Kind::configCategory) {
            continue;
        }
        ExplorerViewModel::shared().setSelectedTab(item);
        settleAndRun();
        // The page is fetched again on each pass, since the change of tab may have replaced the
        // one before. The cast also checks that the item leads to a settings screen.
        auto* screen = qobject_cast<SettingsTabView*>(explorer.view()->detailScreen());
        ASSERT_NE(screen, nullptr) << item.id();
        EXPECT_FALSE(screen->sections().empty()) << item.id();
        // A new page starts at its top.
        EXPECT_EQ(screen->scrollArea()->verticalScrollBar()->value(), 0) << item.id();
        // The item's id is part of the picture's name, so each category gets a picture of its own
        // and none overwrites another as long as the ids differ.
        const QImage image = quorvane::testing::saveWindowScreenshot(
            *explorer.window(), QString::fromStdString("settings-" + item.id()));
        EXPECT_FALSE(image.isNull());
    }
}

} // namespace
