// The settings and permissions screens in the Explorer on a real X server with a window manager:
// a hotkey recorded with real key presses in the settings screen works at once over another
// program, the voice-commands switch starts and stops the listener, and each screen as a person
// sees it.

#include "support/PhraseRecognizer.h"
#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include "Components/HotkeyRecorderView.h"
#include "Components/SettingRow.h"
#include "Components/SettingsSection.h"
#include "Components/StyledLabel.h"
#include "Components/ToggleSwitch.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/CommandTargets.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/VoiceCommander.h"
#include "Windows/Permissions/PermissionsTabView.h"
#include "Windows/Settings/SettingControlView.h"
#include "Windows/Settings/SettingsTabView.h"
#include "Windows/SidebarView.h"
#include "platform/x11/X11HotKeys.h"
#include "qvncore/SpeechRecognizer.h"
#include "qvncore/VoiceCommander.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>
#include <string>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::PhraseRecognizer;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

class SettingsScreenX11Test : public ExplorerX11Fixture {
protected:
    void TearDown() override {
        qvncore::VoiceCommander::stopRecording();
        qvncore::VoiceCommander::unsubscribe(&VoiceCommander::handleCommand);
        qvncore::VoiceCommander::setRecognizerFactory(nullptr);
        ExplorerX11Fixture::TearDown();
    }

    SettingsSection* section(SettingsGroupType type) {
        auto* settings = detailScreen<SettingsTabView>();
        if (settings == nullptr) {
            return nullptr;
        }
        for (SettingsSection* section : settings->sections()) {
            if (section->group().groupType == type) {
                return section;
            }
        }
        return nullptr;
    }

    HotkeyRecorderView* recorder(ApplicationSettingKey key) {
        SettingsSection* hotkeyGroup = section(SettingsGroupType::hotkeys);
        if (hotkeyGroup == nullptr) {
            return nullptr;
        }
        for (SettingControlView* row : detailScreen<SettingsTabView>()->rows(*hotkeyGroup)) {
            if (row->setting()->key == key) {
                return qobject_cast<HotkeyRecorderView*>(row->control());
            }
        }
        return nullptr;
    }

    SidebarRow* sidebarRow(const SidebarItem& item) {
        return explorer().view()->sidebar()->row(item);
    }

    static std::string stored(ApplicationSettingKey key) {
        return SettingsManager::shared()
            .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, key)
            .value();
    }
};

TEST_F(SettingsScreenX11Test, AHotkeyRecordedWithRealKeysWorksAtOnceOverAnotherProgram) {
    TestClient other({"--title", "Other program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(other.start());
    // Opened by its hotkey, on the workspaces tab; the way to the hotkeys is a click in the
    // sidebar.
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
    const SidebarItem personalization = SidebarItem::configCategory(CategoryType::personalization);
    ASSERT_TRUE(click(sidebarRow(personalization)));
    ASSERT_TRUE(waitFor([&] {
        const QWidget* shown = recorder(ApplicationSettingKey::openExplorerHotkey);
        return shown != nullptr && shown->isVisible();
    }));
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), personalization);
    HotkeyRecorderView* field = recorder(ApplicationSettingKey::openExplorerHotkey);
    EXPECT_EQ(stored(ApplicationSettingKey::openExplorerHotkey), "Ctrl+Alt+E");

    // Recording starts with a click on the field; the keys come from the X server.
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->isRecording() && field->captureView()->hasFocus(); }))
        << "recording " << field->isRecording();
    EXPECT_TRUE(HotkeyManager::shared().isSuspended());
    EXPECT_TRUE(explorer().isVisible()) << "the click in the screen keeps the Explorer";
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-recording").isNull());

    // A plain letter is swallowed; the combination is recorded.
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "j"}).exitCode, 0);
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+shift+j"}).exitCode, 0);
    ASSERT_TRUE(waitFor(
        [&] { return stored(ApplicationSettingKey::openExplorerHotkey) == "Ctrl+Shift+J"; }));
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(HotkeyManager::shared().isSuspended());

    // A click into the other program hides the Explorer; the new hotkey, pressed there, opens
    // it, and the old one no longer does.
    probe.movePointer(1500, 800);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    EXPECT_FALSE(waitFor([&] { return explorer().isVisible(); }, 500ms));
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+shift+j"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
}

TEST_F(SettingsScreenX11Test, TheVoiceSwitchStartsAndStopsTheListener) {
    const auto ids = quorvane::testing::saveWorkspaces({"First", "Second"});
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    VoiceCommander::shared();
    qvncore::VoiceCommander::setRecognizerFactory([] {
        return std::make_unique<PhraseRecognizer>(std::deque<std::string>{"next workspace"});
    });
    // Speaks the script through the listener's audio path, as the microphone would.
    const auto speak = [] {
        qvncore::VoiceCommander::stopRecording();
        auto audio = std::make_unique<QBuffer>();
        audio->setData(QByteArray(16000, '\0'));
        audio->open(QIODevice::ReadOnly);
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        qvncore::VoiceCommander::startRecording(std::move(audio), format);
        qvncore::VoiceCommander::stopRecording();
    };
    const SidebarItem previewFeatures = SidebarItem::configCategory(CategoryType::previewFeatures);
    const auto voiceSwitch = [&]() -> ToggleSwitch* {
        SettingsSection* voice = section(SettingsGroupType::voiceCommands);
        return voice != nullptr ? voice->toggleSwitch() : nullptr;
    };

    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(click(sidebarRow(previewFeatures)));
    ASSERT_TRUE(waitFor([&] { return voiceSwitch() != nullptr && voiceSwitch()->isVisible(); }));
    EXPECT_FALSE(voiceSwitch()->isChecked()) << "off at first";
    EXPECT_FALSE(VoiceCommander::shared().isSubscribed());
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-off").isNull());

    ASSERT_TRUE(click(voiceSwitch()));
    ASSERT_TRUE(waitFor([&] { return VoiceCommander::shared().isSubscribed(); }));
    EXPECT_TRUE(voiceSwitch()->isChecked());
    EXPECT_TRUE(qvncore::VoiceCommander::isRecording());
    EXPECT_TRUE(SettingsManager::shared().isGroupEnabled(CategoryType::previewFeatures,
                                                         SettingsGroupType::voiceCommands));
    EXPECT_DOUBLE_EQ(section(SettingsGroupType::voiceCommands)->boxOpacity(), 1.0);
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-on").isNull());
    speak();
    ASSERT_TRUE(waitFor([&] { return quorvane::testing::currentWorkspaceID() == ids[1]; }));

    // Back on the first workspace, the switch clicked off again: the phrase does nothing.
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    if (!explorer().isVisible()) {
        ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
        ASSERT_TRUE(waitUntilShown());
    }
    if (ExplorerViewModel::shared().selectedTab() != previewFeatures) {
        ASSERT_TRUE(click(sidebarRow(previewFeatures)));
    }
    ASSERT_TRUE(waitFor([&] { return voiceSwitch() != nullptr && voiceSwitch()->isVisible(); }));
    ASSERT_TRUE(voiceSwitch()->isChecked());
    ASSERT_TRUE(click(voiceSwitch()));
    ASSERT_TRUE(waitFor([&] { return !VoiceCommander::shared().isSubscribed(); }));
    EXPECT_FALSE(voiceSwitch()->isChecked());
    EXPECT_FALSE(qvncore::VoiceCommander::isRecording());
    EXPECT_FALSE(SettingsManager::shared().isGroupEnabled(CategoryType::previewFeatures,
                                                          SettingsGroupType::voiceCommands));
    speak();
    runUntilIdle();
    EXPECT_EQ(quorvane::testing::currentWorkspaceID(), ids[0]);
}

TEST_F(SettingsScreenX11Test, ScreenshotsOfEachSettingsCategoryAndThePermissions) {
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
    for (const SidebarItem& item : SidebarItem::allCases()) {
        if (item.kind != SidebarItem::Kind::configCategory &&
            item.kind != SidebarItem::Kind::permissions) {
            continue;
        }
        ASSERT_TRUE(click(sidebarRow(item))) << item.id();
        ASSERT_TRUE(waitFor([&] {
            auto* settings = detailScreen<SettingsTabView>();
            return ExplorerViewModel::shared().selectedTab() == item &&
                   (item.kind == SidebarItem::Kind::permissions
                        ? detailScreen<PermissionsTabView>() != nullptr
                        : settings != nullptr && !settings->sections().empty());
        })) << item.id();
        advance(1.0);
        // The new screen's paint reaches the server before the picture is taken.
        QCoreApplication::processEvents();
        explorer().window()->repaint();
        probe.sync();
        const std::string name = item.kind == SidebarItem::Kind::permissions
                                     ? "x11-permissions"
                                     : "x11-settings-" + item.id();
        EXPECT_FALSE(saveScreenshot(name).isNull());
    }
}

} // namespace

// The rows tagged Beta belong to the desktop panels, which are in beta: a person types a dimmer
// level and records a dimming hotkey there like anywhere else.
TEST_F(SettingsScreenX11Test, TheBetaRowsTakeTypedTextAndRecordedKeys) {
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(click(sidebarRow(SidebarItem::configCategory(CategoryType::visual))));
    QLineEdit* level = nullptr;
    ASSERT_TRUE(waitFor([&] {
        SettingsSection* focal = section(SettingsGroupType::focalRegion);
        if (focal == nullptr) {
            return false;
        }
        for (SettingControlView* row : detailScreen<SettingsTabView>()->rows(*focal)) {
            if (row->setting()->key == ApplicationSettingKey::dimLevel) {
                level = row->findChild<QLineEdit*>("settingTextField");
            }
        }
        return level != nullptr && level->isVisible();
    }));
    const auto storedLevel = [] {
        return SettingsManager::shared()
            .getSetting(CategoryType::visual, SettingsGroupType::focalRegion,
                        ApplicationSettingKey::dimLevel)
            .value();
    };
    EXPECT_EQ(storedLevel(), "40");
    ASSERT_TRUE(click(level));
    ASSERT_TRUE(waitFor([&] { return level->hasFocus(); })) << "the field takes the focus";
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+a", "BackSpace"}).exitCode,
              0);
    ASSERT_EQ(runCommand("xdotool", {"type", "--delay", "30", "55"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return storedLevel() == "55"; })) << storedLevel();
    EXPECT_FALSE(saveScreenshot("x11-settings-beta-dimmer-level").isNull());

    ASSERT_TRUE(click(sidebarRow(SidebarItem::configCategory(CategoryType::personalization))));
    ASSERT_TRUE(waitFor([&] {
        const QWidget* shown = recorder(ApplicationSettingKey::cycleDimmingHotkey);
        return shown != nullptr && shown->isVisible();
    }));
    HotkeyRecorderView* field = recorder(ApplicationSettingKey::cycleDimmingHotkey);
    EXPECT_EQ(stored(ApplicationSettingKey::cycleDimmingHotkey), "Ctrl+Alt+D");
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->isRecording(); }));
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+shift+k"}).exitCode, 0);
    EXPECT_TRUE(waitFor(
        [&] { return stored(ApplicationSettingKey::cycleDimmingHotkey) == "Ctrl+Shift+K"; }));
}

namespace {

// The rows that tell what a person cannot see otherwise: where a notice shows, as the X server
// shows the Explorer.
class SettingNoticesX11Test : public SettingsScreenX11Test {
protected:
    void beforeProgramStarts() override {
        // Another program holds Ctrl+Alt+S (S is key code 1) when the program starts, as icewm
        // does.
        other_ = std::make_unique<platform::x11::X11HotKeys>();
        ASSERT_TRUE(other_->isConnected());
        const auto held = other_->install(
            1, platform::ModifierFlags::control | platform::ModifierFlags::option, [] {});
        ASSERT_NE(held.id, 0u) << held.refusal;
    }
    void TearDown() override {
        SettingsScreenX11Test::TearDown();
        other_.reset();
    }

    // The screen of `category` with its rows, chosen as a click on its sidebar row chooses it
    // (the clicks themselves are the other tests' matter).
    bool openCategory(CategoryType category) {
        ExplorerViewModel::shared().setSelectedTab(SidebarItem::configCategory(category));
        return waitFor(
            [&] {
                auto* settings = detailScreen<SettingsTabView>();
                return settings != nullptr && settings->categoryType() == category &&
                       !settings->sections().empty();
            },
            10s);
    }
    SettingControlView* rowOf(SettingsGroupType group, ApplicationSettingKey key) {
        SettingsSection* found = section(group);
        if (found == nullptr) {
            return nullptr;
        }
        for (SettingControlView* row : detailScreen<SettingsTabView>()->rows(*found)) {
            if (row->setting()->key == key) {
                return row;
            }
        }
        return nullptr;
    }
    // The row's notice, scrolled into view and drawn on the screen; none while it has none.
    const StyledLabel* shownNotice(SettingControlView* row) {
        StyledLabel* notice = row != nullptr ? row->row()->noticeLabel() : nullptr;
        if (notice == nullptr) {
            return nullptr;
        }
        // The page lays out over a few turns of the loop: scroll until the whole row shows.
        const bool shown = waitFor([&] {
            detailScreen<SettingsTabView>()->scrollArea()->ensureWidgetVisible(row, 0, 0);
            return row->visibleRegion().boundingRect() == row->rect() &&
                   onScreen(notice).has_value();
        });
        return shown ? notice : nullptr;
    }

private:
    std::unique_ptr<platform::x11::X11HotKeys> other_;
};

TEST_F(SettingNoticesX11Test, AHotkeyAnotherProgramHoldsSaysSoInItsRowUntilAnotherIsRecorded) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(openCategory(CategoryType::personalization));
    SettingControlView* save =
        rowOf(SettingsGroupType::hotkeys, ApplicationSettingKey::saveWorkspaceHotkey);
    ASSERT_NE(save, nullptr);
    const StyledLabel* notice = shownNotice(save);
    ASSERT_NE(notice, nullptr) << "the Save Workspace row tells that Ctrl+Alt+S does nothing";
    EXPECT_TRUE(notice->text().startsWith("Another program holds Ctrl+Alt+S"))
        << notice->text().toStdString();
    for (SettingControlView* row :
         detailScreen<SettingsTabView>()->rows(*section(SettingsGroupType::hotkeys))) {
        EXPECT_EQ(row->row()->noticeLabel() != nullptr, row == save)
            << row->setting()->label.toStdString();
    }
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-hotkey-held-by-another-program").isNull());

    // Another combination recorded with real keys: it works, and the notice goes.
    HotkeyRecorderView* field = recorder(ApplicationSettingKey::saveWorkspaceHotkey);
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->isRecording(); }));
    EXPECT_NE(save->row()->noticeLabel(), nullptr) << "kept while recording";
    ASSERT_TRUE(pressKeys("ctrl+shift+j"));
    ASSERT_TRUE(waitFor([&] {
        return stored(ApplicationSettingKey::saveWorkspaceHotkey) == "Ctrl+Shift+J" &&
               save->row()->noticeLabel() == nullptr;
    })) << stored(ApplicationSettingKey::saveWorkspaceHotkey);
}

// Runs in a session without a compositing manager (see tests/CMakeLists.txt), where it starts
// one of its own and kills it; skipped in the shared session, which has one.
TEST_F(SettingNoticesX11Test, TheDimmerLevelSaysNothingIsDimmedWhileNoCompositorRuns) {
    if (probe.hasCompositor()) {
        GTEST_SKIP() << "a compositing manager runs in this session";
    }
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(openCategory(CategoryType::visual));
    SettingControlView* level =
        rowOf(SettingsGroupType::focalRegion, ApplicationSettingKey::dimLevel);
    ASSERT_NE(level, nullptr);
    const StyledLabel* notice = shownNotice(level);
    ASSERT_NE(notice, nullptr) << "the dimmer level tells that nothing is dimmed";
    EXPECT_TRUE(notice->text().startsWith("Nothing is dimmed"));
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-dimming-without-compositor").isNull());

    // The notice follows a real compositor as it starts and as it is killed.
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return level->row()->noticeLabel() == nullptr; }, 10s))
        << "the notice goes once a compositor runs";
    ASSERT_EQ(::kill(static_cast<pid_t>(compositor.processId()), SIGKILL), 0);
    ASSERT_TRUE(compositor.waitForFinished(5000));
    EXPECT_TRUE(waitFor([&] { return shownNotice(level) != nullptr; }, 10s))
        << "and comes back when it ends";
}

} // namespace
