#include "Components/HotkeyRecorderView.h"

#include "ComponentTest.h"
#include "Components/HotkeyRecorderViewModel.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingsManager.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/sim/SimulatedHotKeys.h"
#include "support/BusRecorder.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

using platform::ModifierFlags;
using platform::sim::SimulatedHotKeys;
using quorvane::testing::BusRecorder;
using quorvane::testing::ComponentTest;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

namespace {

constexpr ModifierFlags ctrlAlt = ModifierFlags::control | ModifierFlags::option;

class HotkeyRecorderViewTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        HotkeyManager::shared();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
        changes.emplace(platform::NotificationCenter::defaultCenter(), "hotkeyChanged");
    }

    static std::shared_ptr<SettingData> setting(ApplicationSettingKey key) {
        for (const auto& group :
             SettingsManager::shared().settingsGroups(CategoryType::personalization)) {
            for (const auto& s : group->settings) {
                if (group->groupType == SettingsGroupType::hotkeys && s->key == key) {
                    return s;
                }
            }
        }
        return nullptr;
    }
    static QString value(ApplicationSettingKey key) { return setting(key)->stringValue(); }

    static void click(HotkeyRecorderView& view) {
        QTest::mouseClick(&view, Qt::LeftButton);
        runUntilIdle();
    }
    static void press(HotkeyRecorderView& view, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.captureView(), key, modifiers);
        runUntilIdle();
    }
    static void hover(HotkeyRecorderView& view) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&view, &enter);
    }
    static bool suspended() { return HotkeyManager::shared().isSuspended(); }

    // Made after the fixture's reset, which replaces the notification centres.
    std::optional<BusRecorder> changes;
};

TEST_F(HotkeyRecorderViewTest, CaptureRules) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QString> stored; // none: the press is swallowed and recording goes on
    };
    const Case cases[] = {
        {Qt::Key_K, Qt::NoModifier, std::nullopt},
        {Qt::Key_7, Qt::NoModifier, std::nullopt},
        {Qt::Key_F13, Qt::NoModifier, std::nullopt},
        {Qt::Key_Print, Qt::ControlModifier, std::nullopt}, // no such key in the table
        {Qt::Key_K, Qt::ShiftModifier, "Shift+K"},
        {Qt::Key_F5, Qt::NoModifier, "<96>"},
        {Qt::Key_F12, Qt::NoModifier, "<111>"},
        {Qt::Key_F1, Qt::ControlModifier, "Ctrl+<122>"},
        {Qt::Key_Left, Qt::MetaModifier | Qt::AltModifier, "Alt+Super+\u2190"},
        {Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+5"},
        {Qt::Key_Asterisk, Qt::AltModifier | Qt::KeypadModifier, "Alt+<67>"},
        {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+\u21E5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        setting(ApplicationSettingKey::openExplorerHotkey)->setStringValue("Ctrl+Alt+E");
        changes->clear();
        HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
        click(view);
        ASSERT_TRUE(view.isRecording());
        press(view, c.key, c.modifiers);
        EXPECT_EQ(view.isRecording(), !c.stored.has_value());
        EXPECT_EQ(suspended(), !c.stored.has_value());
        EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey),
                  c.stored.value_or("Ctrl+Alt+E"));
        EXPECT_EQ(changes->posts.size(), c.stored ? 1u : 0u);
    }
}

TEST_F(HotkeyRecorderViewTest, EscapeWithAnyModifiersCancels) {
    for (auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                           Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
        click(view);
        EXPECT_TRUE(suspended());
        press(view, Qt::Key_Escape, modifiers);
        EXPECT_FALSE(view.isRecording());
        EXPECT_FALSE(suspended());
        EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+E");
        EXPECT_TRUE(SimulatedHotKeys::shared().isRegistered(14, ctrlAlt));
    }
    EXPECT_TRUE(changes->posts.empty());
}

TEST_F(HotkeyRecorderViewTest, RecordingSuspendsTheHotkeysAndTheNewOneIsRegisteredAfter) {
    HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
    click(view);
    EXPECT_TRUE(SimulatedHotKeys::shared().registrations().empty());
    click(view); // a tap on a recording field does nothing
    EXPECT_TRUE(view.isRecording());
    press(view, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Shift+W");
    EXPECT_TRUE(
        SimulatedHotKeys::shared().isRegistered(13, ModifierFlags::control | ModifierFlags::shift));
    EXPECT_FALSE(SimulatedHotKeys::shared().isRegistered(14, ctrlAlt));
    EXPECT_EQ(view.refreshTrigger(), 1);
}

TEST_F(HotkeyRecorderViewTest, ASecondRecorderTakesOverAndTheHotkeysStaySuspended) {
    HotkeyRecorderView first(setting(ApplicationSettingKey::openExplorerHotkey));
    HotkeyRecorderView second(setting(ApplicationSettingKey::saveWorkspaceHotkey));
    click(first);
    click(second);
    EXPECT_FALSE(first.isRecording());
    EXPECT_TRUE(second.isRecording());
    EXPECT_TRUE(suspended());
    EXPECT_FALSE(first.captureView()->isActive());
    // Only the active recorder's keys count.
    press(first, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(suspended());
    press(second, Qt::Key_Escape);
    EXPECT_FALSE(suspended());
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+E");
    EXPECT_EQ(value(ApplicationSettingKey::saveWorkspaceHotkey), "Ctrl+Alt+S");
}

TEST_F(HotkeyRecorderViewTest, ARecorderHiddenOrDestroyedWhileRecordingResumesTheHotkeys) {
    HotkeyRecorderView shown(setting(ApplicationSettingKey::openExplorerHotkey));
    shown.show();
    click(shown);
    shown.hide();
    EXPECT_FALSE(shown.isRecording());
    EXPECT_FALSE(suspended());

    {
        HotkeyRecorderView first(setting(ApplicationSettingKey::openExplorerHotkey));
        auto second = std::make_unique<HotkeyRecorderView>(
            setting(ApplicationSettingKey::saveWorkspaceHotkey));
        click(first);
        click(*second);
        second.reset(); // the active one goes
        EXPECT_FALSE(suspended());
        EXPECT_FALSE(first.isRecording());
        click(first);
        EXPECT_TRUE(suspended());
    }
    EXPECT_FALSE(suspended());
    EXPECT_FALSE(HotkeyRecorderViewModel::shared().activeRecorderID().has_value());
    EXPECT_EQ(SimulatedHotKeys::shared().registrations().size(), 9u);
}

TEST_F(HotkeyRecorderViewTest, HidingTheWindowAroundARecorderEndsTheRecording) {
    // The settings screen's window, as the Explorer hides it (ordered out, not closed).
    QWidget window;
    auto* recorder =
        new HotkeyRecorderView(setting(ApplicationSettingKey::openExplorerHotkey), &window);
    window.show();
    click(*recorder);
    ASSERT_TRUE(recorder->isRecording());
    window.hide();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(suspended());
    EXPECT_EQ(SimulatedHotKeys::shared().registrations().size(), 9u);
}

TEST_F(HotkeyRecorderViewTest, PressingItsOwnShortcutAgainIsNoConflict) {
    HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
    click(view);
    press(view, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(view.conflictAlert());
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+E");
    EXPECT_EQ(changes->posts.size(), 1u);
}

TEST_F(HotkeyRecorderViewTest, DuplicateHotkeyCancelLeavesBothOverrideMovesIt) {
    // Written differently from what the recorder writes, and still the same shortcut.
    setting(ApplicationSettingKey::cycleDimmingHotkey)->setStringValue("Alt+Ctrl+D");
    HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
    HotkeyRecorderView other(setting(ApplicationSettingKey::cycleDimmingHotkey));

    click(view);
    press(view, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(view.conflictAlert());
    EXPECT_FALSE(suspended());
    EXPECT_EQ(view.conflictAlert()->windowTitle(), "Duplicate Hotkey");
    EXPECT_EQ(view.conflictAlert()->informativeText(),
              "Ctrl+Alt+D is already assigned to \"Cycle Dimming\". Do you wish to override?");
    EXPECT_EQ(view.conflict()->label, "Cycle Dimming");
    saveScreenshot(*view.conflictAlert(), "hotkey-recorder-duplicate-alert");

    const auto buttonNamed = [&](const QString& text) -> QAbstractButton* {
        for (auto* button : view.conflictAlert()->buttons()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(buttonNamed("Cancel"));
    buttonNamed("Cancel")->click();
    runUntilIdle();
    EXPECT_FALSE(view.conflict());
    EXPECT_TRUE(view.pendingHotkey().isEmpty());
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+E");
    EXPECT_EQ(value(ApplicationSettingKey::cycleDimmingHotkey), "Alt+Ctrl+D");
    EXPECT_TRUE(changes->posts.empty());

    click(view);
    press(view, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(view.conflictAlert());
    ASSERT_TRUE(buttonNamed("Override"));
    buttonNamed("Override")->click();
    runUntilIdle();
    EXPECT_FALSE(view.conflict());
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+D");
    EXPECT_EQ(value(ApplicationSettingKey::cycleDimmingHotkey), "");
    EXPECT_EQ(changes->posts.size(), 2u);
    EXPECT_EQ(other.refreshTrigger(), 2);
    EXPECT_TRUE(SimulatedHotKeys::shared().isRegistered(2, ctrlAlt));
}

TEST_F(HotkeyRecorderViewTest, DeleteButtonShowsOnHoverWithAValueAndClearsAtOnce) {
    HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
    view.resize(view.sizeHint());
    view.show();
    EXPECT_FALSE(view.deleteButton()->isVisible());
    hover(view);
    EXPECT_TRUE(view.deleteButton()->isVisible());
    EXPECT_EQ(view.deleteButton()->toolTip(), "Delete hotkey");
    saveScreenshot(view, "hotkey-recorder-hover");

    click(view);
    EXPECT_FALSE(view.deleteButton()->isVisible()); // not while recording
    EXPECT_EQ(view.toolTip().left(20), "Press modifier (Ctrl");
    saveScreenshot(view, "hotkey-recorder-recording");
    press(view, Qt::Key_Escape);
    EXPECT_TRUE(view.deleteButton()->isVisible());

    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_EQ(value(ApplicationSettingKey::openExplorerHotkey), "");
    EXPECT_EQ(changes->posts.size(), 1u);
    EXPECT_FALSE(view.deleteButton()->isVisible()); // nothing left to delete
    EXPECT_EQ(view.toolTip(), "Click to record hotkey");
    EXPECT_EQ(view.placeholderText(), "Click to record");
    saveScreenshot(view, "hotkey-recorder-empty");
}

TEST_F(HotkeyRecorderViewTest, IdleAndRecordingLookDifferent) {
    HotkeyRecorderView view(setting(ApplicationSettingKey::openExplorerHotkey));
    const QImage idle = saveScreenshot(view, "hotkey-recorder-idle");
    EXPECT_EQ(view.toolTip(), "Click to change hotkey");
    click(view);
    const QImage recording = render(view);
    EXPECT_NE(idle, recording);
    EXPECT_EQ(view.placeholderText(), "Press shortcut...");
}

} // namespace
