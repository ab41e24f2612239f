// The settings and permissions screens in the Explorer on a real X server with a window manager:
// a hotkey recorded with real key presses in the settings screen works at once over another
// program, the voice-commands switch starts and stops the listener, and each screen as a person
// sees it.

#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include "Components/HotkeyRecorderView.h"
#include "Components/SettingsSection.h"
#include "Components/ToggleSwitch.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/CommandTargets.h"
#include "Managers/HotkeyManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/VoiceCommander.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/Permissions/PermissionsTabView.h"
#include "Windows/Settings/SettingControlView.h"
#include "Windows/Settings/SettingsTabView.h"
#include "platform/GlobalHotKey.h"
#include "platform/Input.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Input.h"
#include "qvncore/SpeechRecognizer.h"
#include "qvncore/VoiceCommander.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

// Hears its phrases in order, one for each piece of audio.
class ScriptedRecognizer : public qvncore::SpeechRecognizer {
public:
    explicit ScriptedRecognizer(std::deque<std::string> phrases)
        : phrases_(std::move(phrases)) {}
    std::string problem() const override { return {}; }
    bool canSay(const std::string&) const override { return true; }
    void setPhrases(const std::vector<std::string>&) override {}
    std::vector<std::string> process(const int16_t*, size_t) override {
        if (phrases_.empty()) {
            return {};
        }
        std::string phrase = phrases_.front();
        phrases_.pop_front();
        return {phrase};
    }
    std::vector<std::string> finish() override { return {}; }

private:
    std::deque<std::string> phrases_;
};

class SettingsScreenX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.hasWindowManager());
        platform::sim::SimulatedDesktop::shared().setDisplays({platform::sim::SimDisplay{
            1, platform::CGRect(0, 0, 1920, 1080), platform::CGRect(0, 0, 1920, 1080)}});
        hotkeys = std::make_unique<platform::x11::X11HotKeys>();
        ASSERT_TRUE(hotkeys->isConnected());
        platform::GlobalHotKey::setBackend(hotkeys.get());
        std::string whyNot;
        input = platform::x11::makeX11Input(&whyNot);
        ASSERT_TRUE(input) << whyNot;
        platform::Input::setBackend(input.get());
        ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
        ExplorerWindow::connectToPresenter();
        HotkeyManager::shared();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
    }
    void TearDown() override {
        qvncore::VoiceCommander::stopRecording();
        qvncore::VoiceCommander::unsubscribe(&VoiceCommander::handleCommand);
        qvncore::VoiceCommander::setRecognizerFactory(nullptr);
        platform::SharedInstances::resetAll();
        platform::Input::setBackend(nullptr);
        input.reset();
        hotkeys.reset();
        QuorvaneTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                hotkeys->processEvents();
                runUntilIdle();
                return done();
            },
            5s, &probe);
    }

    static ExplorerWindow& explorer() { return ExplorerWindow::shared(); }
    static uint32_t explorerWindow() { return static_cast<uint32_t>(explorer().window()->winId()); }

    // Opens the Explorer on `tab` and waits until it is on screen, focused, with its screen.
    bool openOn(const SidebarItem& tab) {
        explorer().toggleVisibility(tab);
        return waitFor([&] {
            return explorer().isVisible() && probe.isViewable(explorerWindow()) &&
                   probe.activeWindow() == explorerWindow() &&
                   explorer().view()->detailScreen() != nullptr;
        });
    }

    template <class Screen> Screen* screen() {
        return qobject_cast<Screen*>(explorer().view()->detailScreen());
    }

    SettingsSection* section(SettingsGroupType type) {
        auto* settings = screen<SettingsTabView>();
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
        for (SettingControlView* row : screen<SettingsTabView>()->rows(*hotkeyGroup)) {
            if (row->setting()->key == key) {
                return qobject_cast<HotkeyRecorderView*>(row->control());
            }
        }
        return nullptr;
    }

    static std::string stored(ApplicationSettingKey key) {
        return SettingsManager::shared()
            .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, key)
            .value();
    }

    X11Probe probe;
    std::unique_ptr<platform::x11::X11HotKeys> hotkeys;
    std::unique_ptr<platform::InputBackend> input;
};

TEST_F(SettingsScreenX11Test, AHotkeyRecordedWithRealKeysWorksAtOnceOverAnotherProgram) {
    TestClient other({"--title", "Other program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(openOn(SidebarItem::configCategory(CategoryType::personalization)));
    ASSERT_TRUE(waitFor([&] { return recorder(ApplicationSettingKey::openExplorerHotkey); }));
    HotkeyRecorderView* field = recorder(ApplicationSettingKey::openExplorerHotkey);

    // Recording starts with a click on the field; the keys come from the X server.
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return field->isRecording() && field->captureView()->hasFocus(); }));
    EXPECT_TRUE(HotkeyManager::shared().isSuspended());
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-recording").empty());

    // A plain letter is swallowed; the combination is recorded.
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "j"}).exitCode, 0);
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+shift+j"}).exitCode, 0);
    ASSERT_TRUE(waitFor(
        [&] { return stored(ApplicationSettingKey::openExplorerHotkey) == "Ctrl+Shift+J"; }));
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(HotkeyManager::shared().isSuspended());

    // A click into the other program hides the Explorer; the new hotkey, pressed there, opens it.
    probe.movePointer(1500, 800);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+shift+j"}).exitCode, 0);
    ASSERT_TRUE(
        waitFor([&] { return explorer().isVisible() && probe.isViewable(explorerWindow()); }));
}

TEST_F(SettingsScreenX11Test, TheVoiceSwitchStartsAndStopsTheListener) {
    const auto ids = quorvane::testing::saveWorkspaces({"First", "Second"});
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    VoiceCommander::shared();
    qvncore::VoiceCommander::setRecognizerFactory([] {
        return std::make_unique<ScriptedRecognizer>(std::deque<std::string>{"next workspace"});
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

    ASSERT_TRUE(openOn(SidebarItem::configCategory(CategoryType::previewFeatures)));
    ASSERT_TRUE(waitFor([&] { return section(SettingsGroupType::voiceCommands) != nullptr; }));
    SettingsSection* voice = section(SettingsGroupType::voiceCommands);
    ASSERT_NE(voice->toggleSwitch(), nullptr);
    EXPECT_FALSE(voice->toggleSwitch()->isChecked()) << "off at first";
    EXPECT_FALSE(VoiceCommander::shared().isSubscribed());
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-off").empty());

    QTest::mouseClick(voice->toggleSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return VoiceCommander::shared().isSubscribed(); }));
    EXPECT_TRUE(qvncore::VoiceCommander::isRecording());
    EXPECT_TRUE(SettingsManager::shared().isGroupEnabled(CategoryType::previewFeatures,
                                                         SettingsGroupType::voiceCommands));
    EXPECT_DOUBLE_EQ(voice->boxOpacity(), 1.0);
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-on").empty());
    speak();
    ASSERT_TRUE(waitFor([&] { return quorvane::testing::currentWorkspaceID() == ids[1]; }));

    // Back on the previous workspace, the switch turned off again: the phrase does nothing.
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    if (explorer().isVisible()) {
        explorer().hide();
    }
    ASSERT_TRUE(openOn(SidebarItem::configCategory(CategoryType::previewFeatures)));
    ASSERT_TRUE(waitFor([&] { return section(SettingsGroupType::voiceCommands) != nullptr; }));
    voice = section(SettingsGroupType::voiceCommands);
    ASSERT_TRUE(voice->toggleSwitch()->isChecked());
    QTest::mouseClick(voice->toggleSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !VoiceCommander::shared().isSubscribed(); }));
    EXPECT_FALSE(qvncore::VoiceCommander::isRecording());
    speak();
    runUntilIdle();
    EXPECT_EQ(quorvane::testing::currentWorkspaceID(), ids[0]);
}

TEST_F(SettingsScreenX11Test, ScreenshotsOfEachSettingsCategoryAndThePermissions) {
    ASSERT_TRUE(openOn(SidebarItem::workspaces()));
    for (const SidebarItem& item : SidebarItem::allCases()) {
        if (item.kind != SidebarItem::Kind::configCategory &&
            item.kind != SidebarItem::Kind::permissions) {
            continue;
        }
        ExplorerViewModel::shared().setSelectedTab(item);
        ASSERT_TRUE(waitFor([&] {
            auto* settings = screen<SettingsTabView>();
            return item.kind == SidebarItem::Kind::permissions
                       ? screen<PermissionsTabView>() != nullptr
                       : settings != nullptr && !settings->sections().empty();
        })) << item.id();
        advance(1.0);
        // The new screen's paint reaches the server before the picture is taken.
        QCoreApplication::processEvents();
        explorer().window()->repaint();
        probe.sync();
        const std::string name = item.kind == SidebarItem::Kind::permissions
                                     ? "x11-permissions"
                                     : "x11-settings-" + item.id();
        EXPECT_FALSE(saveScreenshot(name).empty());
    }
}

} // namespace
