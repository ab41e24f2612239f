// The settings and permissions screens in the Explorer on a real X server with a window manager:
// a hotkey recorded with real key presses in the settings screen works at once over another
// program, the voice-commands switch starts and stops the listener, and each screen as a person
// sees it.

#include "support/PhraseRecognizer.h"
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
#include "Windows/SidebarView.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKeys.h"
#include "qvncore/SpeechRecognizer.h"
#include "qvncore/VoiceCommander.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::PhraseRecognizer;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;

class SettingsScreenX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.hasWindowManager());
        // The X11 backends the program runs on: its desktop, hotkeys, pointer and the stacking
        // of its own windows.
        std::string whyNot;
        x11 = platform::x11::X11Backends::install(platform::x11::X11Backends::kAll, &whyNot);
        ASSERT_TRUE(x11) << whyNot;
        ASSERT_NE(x11->hotKeys(), nullptr);
        ASSERT_NE(x11->input(), nullptr);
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
        x11.reset();
        QuorvaneTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return waitUntil(
            [&] {
                x11->hotKeys()->processEvents();
                x11->desktop()->processPendingEvents();
                runUntilIdle();
                return done();
            },
            timeout, &probe);
    }

    static ExplorerWindow& explorer() { return ExplorerWindow::shared(); }
    static uint32_t explorerWindow() { return static_cast<uint32_t>(explorer().window()->winId()); }

    // Waits until the Explorer is on screen, faded in and focused, with its screen.
    bool waitUntilShown() {
        if (!waitFor([&] {
                return explorer().isVisible() && probe.isViewable(explorerWindow()) &&
                       probe.activeWindow() == explorerWindow() &&
                       explorer().view()->detailScreen() != nullptr;
            })) {
            return false;
        }
        // The fade-in runs on the manual clock.
        advance(1.0);
        return waitFor([&] { return probe.opacity(explorerWindow()) == 1.0; });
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

    // Where a person aims at `widget`: its centre on the X screen, from the Explorer's client
    // area as the server has it (not as Qt last heard of it).
    std::optional<QPoint> onScreen(const QWidget* widget) {
        const std::optional<Rect> client = probe.clientRect(explorerWindow());
        if (!client || widget == nullptr || !widget->isVisible()) {
            return std::nullopt;
        }
        const QPoint inWindow = widget->mapTo(widget->window(), widget->rect().center());
        return QPoint(client->x + inWindow.x(), client->y + inWindow.y());
    }

    // A real click (XTest) on the middle of `widget`, once it has come to rest where a person
    // sees it: a screen that was just built lays its rows out over a few turns of the loop.
    bool click(const QWidget* widget) {
        std::optional<QPoint> point;
        std::optional<QPoint> before;
        const bool settled = waitFor([&] {
            before = point;
            point = onScreen(widget);
            return point && point == before;
        });
        if (!settled) {
            return false;
        }
        probe.movePointer(point->x(), point->y());
        probe.pressLeftButton();
        probe.releaseLeftButton();
        return true;
    }

    SidebarRow* sidebarRow(const SidebarItem& item) {
        return explorer().view()->sidebar()->row(item);
    }

    static std::string stored(ApplicationSettingKey key) {
        return SettingsManager::shared()
            .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, key)
            .value();
    }

    X11Probe probe;
    std::unique_ptr<platform::x11::X11Backends> x11;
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
    EXPECT_FALSE(saveScreenshot("x11-settings-recording").empty());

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
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-off").empty());

    ASSERT_TRUE(click(voiceSwitch()));
    ASSERT_TRUE(waitFor([&] { return VoiceCommander::shared().isSubscribed(); }));
    EXPECT_TRUE(voiceSwitch()->isChecked());
    EXPECT_TRUE(qvncore::VoiceCommander::isRecording());
    EXPECT_TRUE(SettingsManager::shared().isGroupEnabled(CategoryType::previewFeatures,
                                                         SettingsGroupType::voiceCommands));
    EXPECT_DOUBLE_EQ(section(SettingsGroupType::voiceCommands)->boxOpacity(), 1.0);
    advance(1.0);
    EXPECT_FALSE(saveScreenshot("x11-settings-voice-on").empty());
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
            auto* settings = screen<SettingsTabView>();
            return ExplorerViewModel::shared().selectedTab() == item &&
                   (item.kind == SidebarItem::Kind::permissions
                        ? screen<PermissionsTabView>() != nullptr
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
        EXPECT_FALSE(saveScreenshot(name).empty());
    }
}

} // namespace
