#include "Managers/HotkeyManager.h"

#include "CommandTargets.h"
#include "Managers/SettingsGroupData.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/SimulatedHotKeys.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Settings.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"
#include "support/ScriptedFirstSaveConfirmation.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

using platform::ModifierFlags;
using platform::sim::SimulatedHotKeys;
using quorvane::testing::BusRecorder;
using quorvane::testing::currentWorkspaceID;
using quorvane::testing::QuorvaneTest;
using quorvane::testing::RecordingExplorer;
using quorvane::testing::saveWorkspaces;
using qvncore::ApplicationSettingKey;
using qvncore::CategoryType;
using qvncore::FeatureFlag;
using qvncore::SettingsGroupType;
using Sound = qvncore::AudioPlayer::Request;

namespace {

constexpr ModifierFlags ctrlAlt = ModifierFlags::control | ModifierFlags::option;
constexpr ModifierFlags hyper = platform::hotkeyModifierMask;

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class HotkeyManagerTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        QDesktopServices::setUrlHandler("file", &urls, "open");
        explorer = RecordingExplorer::connect();
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        QuorvaneTest::TearDown();
    }

    static HotkeyManager& manager() { return HotkeyManager::shared(); }
    static SimulatedHotKeys& keys() { return SimulatedHotKeys::shared(); }

    static void setHotkey(ApplicationSettingKey key, const std::string& text) {
        SettingsManager::shared()
            .getSetting(CategoryType::personalization, SettingsGroupType::hotkeys, key)
            .setValue(text);
    }
    static void post(const char* name, QVariant object = {}) {
        platform::NotificationCenter::defaultCenter().post(name, object);
    }
    static void startUp() {
        manager();
        post(qvnshared::notifications::registerHotkeys);
        runUntilIdle();
    }
    static void setPanelFeature(FeatureFlag::State state) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels, state);
    }
    // Switches the hotkey group the way the settings screen does.
    static void switchGroup(bool on) {
        for (const auto& group :
             SettingsManager::shared().settingsGroups(CategoryType::personalization)) {
            if (group->groupType == SettingsGroupType::hotkeys) {
                group->setIsToggledOn(on);
            }
        }
        runUntilIdle();
    }
    static int press(uint32_t code, ModifierFlags modifiers) {
        const int ran = keys().press(code, modifiers);
        runUntilIdle();
        return ran;
    }
    static std::vector<HotkeyAction::Kind> boundKinds() {
        std::vector<HotkeyAction::Kind> out;
        for (const auto& binding : manager().bindings()) {
            out.push_back(binding.action.kind);
        }
        return out;
    }

    static void firstSaveConfirmedBefore() {
        qvncore::Settings::settings().write<bool>("IsFirstSaveCompleted", true);
    }

    UrlRecorder urls;
    std::shared_ptr<RecordingExplorer> explorer;
};

using Kind = HotkeyAction::Kind;

TEST_F(HotkeyManagerTest, StartUpRegistersEverySettingInTableOrderAndTheLogBinding) {
    startUp();
    EXPECT_TRUE(manager().isRegistered());
    EXPECT_EQ(boundKinds(),
              (std::vector<Kind>{Kind::openExplorerTab, Kind::cycleDimming, Kind::cyclePanelCount,
                                 Kind::nextWorkspace, Kind::previousWorkspace, Kind::desktopLight,
                                 Kind::saveWorkspace, Kind::reloadWorkspace}));
    EXPECT_EQ(manager().registeredHotkeys().size(), 9u);
    EXPECT_EQ(keys().registrations().size(), 9u);
    EXPECT_TRUE(keys().isRegistered(14, ctrlAlt));  // Ctrl+Alt+E
    EXPECT_TRUE(keys().isRegistered(123, ctrlAlt)); // Ctrl+Alt+Left
    EXPECT_TRUE(keys().isRegistered(37, hyper));    // the log folder
    EXPECT_EQ(manager().bindingsVersion(), 1);

    // A second start-up request finds everything registered.
    post(qvnshared::notifications::registerHotkeys);
    runUntilIdle();
    EXPECT_EQ(keys().registrations().size(), 9u);
    EXPECT_EQ(manager().bindingsVersion(), 1);
}

TEST_F(HotkeyManagerTest, RegistrationWaitsForItsOwnTurnOfTheMainLoop) {
    manager();
    post(qvnshared::notifications::registerHotkeys);
    EXPECT_FALSE(manager().isRegistered());
    runUntilIdle();
    EXPECT_TRUE(manager().isRegistered());
}

TEST_F(HotkeyManagerTest, EmptyAndInvalidSettingsGiveNoBindingAndNoMessage) {
    setHotkey(ApplicationSettingKey::openExplorerHotkey, "");
    setHotkey(ApplicationSettingKey::cycleDimmingHotkey, "Ctrl+<200>");
    setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, "Ctrl");
    log().clear();
    startUp();
    EXPECT_EQ(boundKinds(), (std::vector<Kind>{Kind::cyclePanelCount, Kind::nextWorkspace,
                                               Kind::previousWorkspace, Kind::desktopLight,
                                               Kind::reloadWorkspace}));
    EXPECT_EQ(keys().registrations().size(), 6u);
    EXPECT_TRUE(log().texts().empty());
}

TEST_F(HotkeyManagerTest, WithoutTheDesktopPanelFeatureThePanelHotkeysAreLeftOut) {
    for (auto state : {FeatureFlag::State::disabled, FeatureFlag::State::hidden}) {
        SCOPED_TRACE(static_cast<int>(state));
        setPanelFeature(state);
        startUp();
        EXPECT_EQ(boundKinds(), (std::vector<Kind>{Kind::openExplorerTab, Kind::nextWorkspace,
                                                   Kind::previousWorkspace, Kind::saveWorkspace,
                                                   Kind::reloadWorkspace}));
        EXPECT_EQ(keys().registrations().size(), 6u);
        manager().unregisterAll();
    }
}

TEST_F(HotkeyManagerTest, EachHotkeyRunsItsAction) {
    const auto ids = saveWorkspaces({"A", "B"});
    firstSaveConfirmedBefore();
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    stepper.setCurrentStep(0);
    qvncore::AudioPlayer::clearPlayedSounds();
    BusRecorder bus;
    startUp();

    press(14, ctrlAlt); // Ctrl+Alt+E
    ASSERT_EQ(explorer->toggles.size(), 1u);
    EXPECT_EQ(explorer->toggles[0], SidebarItem::workspaces());

    press(2, ctrlAlt); // Ctrl+Alt+D
    EXPECT_EQ(stepper.currentStep(), 25);
    press(37, ctrlAlt); // Ctrl+Alt+L: desktop light, any level but 0 goes to 0
    EXPECT_EQ(stepper.currentStep(), 0);
    press(37, ctrlAlt);
    EXPECT_EQ(stepper.currentStep(), 100);

    press(35, ctrlAlt); // Ctrl+Alt+P with no arrangement panels asks for one
    ASSERT_EQ(bus.count("qvnPanelArrangement"), 1);
    for (const auto& post : bus.posts) {
        if (post.name == "qvnPanelArrangement") {
            EXPECT_EQ(post.userInfo.value("panels").toInt(), 1);
        }
    }

    press(123, ctrlAlt); // previous
    EXPECT_EQ(currentWorkspaceID(), ids[0]);
    press(124, ctrlAlt); // next
    EXPECT_EQ(currentWorkspaceID(), ids[1]);

    auto& model = WorkspacesTabViewModel::shared();
    model.setNameTextField("B renamed");
    press(1, ctrlAlt); // save
    EXPECT_EQ(qvncore::WorkspaceManager::getWorkspace(ids[1])->name, "B renamed");

    const int opened = qvncore::WorkspaceManager::getWorkspace(ids[1])->numTimesOpened;
    press(15, ctrlAlt); // reload: the current workspace opened again
    EXPECT_EQ(currentWorkspaceID(), ids[1]);
    EXPECT_EQ(qvncore::WorkspaceManager::getWorkspace(ids[1])->numTimesOpened, opened + 1);

    using qvncore::AudioPlayer;
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<Sound>{{AudioPlayer::Kind::workspace, 28},
                                  // The desktop layer takes up the new panel count.
                                  {AudioPlayer::Kind::workspace, 57},
                                  {AudioPlayer::Kind::workspace, 29},
                                  {AudioPlayer::Kind::workspace, 29},
                                  {AudioPlayer::Kind::workspace, 44},
                                  {AudioPlayer::Kind::workspace, 29}}));

    press(37, hyper);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_TRUE(urls.opened[0].toLocalFile().endsWith("/log"));
}

TEST_F(HotkeyManagerTest, PanelCountCyclesFromNoneToThreeAndBack) {
    BusRecorder bus;
    startUp();
    // The count the hotkey reads is the model's; the desktop layer that changes it is not here,
    // so each press is checked against a count set by hand.
    for (int count : {0, 1, 2, 3, 4}) {
        qvnshared::PanInfo::setArrangementCount(count);
        press(35, ctrlAlt);
    }
    std::vector<int> asked;
    for (const auto& p : bus.posts) {
        if (p.name == "qvnPanelArrangement") {
            asked.push_back(p.userInfo.value("panels").toInt());
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 0, 0}));
}

// The window system hands over presses that come quickly all at once, before the desktop layer
// has taken up the count the first of them asked for: each still steps on from the count the
// press before it asked for, and once the layer has caught up the next press steps on from the
// count in place, also when something else set it meanwhile.
TEST_F(HotkeyManagerTest, QuickPressesOfThePanelCountHotkeyEachStepOn) {
    BackgroundLayerController::shared(); // the desktop layer, which takes up each count
    BusRecorder bus;
    startUp();
    const auto asked = [&bus] {
        std::vector<int> out;
        for (const auto& p : bus.posts) {
            if (p.name == "qvnPanelArrangement") {
                out.push_back(p.userInfo.value("panels").toInt());
            }
        }
        return out;
    };

    press(35, ctrlAlt);
    ASSERT_EQ(qvnshared::PanInfo::getArrangementCount(), 1);
    for (int i = 0; i < 3; ++i) {
        keys().press(35, ctrlAlt);
    }
    runUntilIdle();
    EXPECT_EQ(asked(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(qvnshared::PanInfo::getArrangementCount(), 0);

    // A count asked for elsewhere (a new workspace asks for two panels).
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelArrangementNotification, {},
        {{qvnshared::notifications::keys::panels, 2}});
    runUntilIdle();
    press(35, ctrlAlt);
    EXPECT_EQ(asked(), (std::vector<int>{1, 2, 3, 0, 2, 3}));
    EXPECT_EQ(qvnshared::PanInfo::getArrangementCount(), 3);
}

TEST_F(HotkeyManagerTest, SaveSoundOnlyAfterARealSaveReloadSoundOnlyAfterARealOpen) {
    startUp();
    qvncore::AudioPlayer::clearPlayedSounds();
    // The first save asks for confirmation; cancelling it saves nothing.
    auto& confirmation = quorvane::testing::ScriptedFirstSaveConfirmation::install();
    WorkspacesTabViewModel::shared().setNameTextField("Never saved");
    press(1, ctrlAlt);
    ASSERT_TRUE(confirmation.isWaiting());
    confirmation.answer(false);
    runUntilIdle();
    EXPECT_EQ(qvncore::WorkspaceManager::workspacesCount(), 0);
    EXPECT_TRUE(WorkspacesTabViewModel::shared().workspaces().empty());

    // The current workspace was never saved: the core cannot open it, so no sound.
    const std::string unsaved = currentWorkspaceID();
    press(15, ctrlAlt);
    EXPECT_EQ(currentWorkspaceID(), unsaved);
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());

    // Confirmed: one press, one save and one saved sound.
    press(1, ctrlAlt);
    ASSERT_TRUE(confirmation.isWaiting());
    confirmation.answer(true);
    runUntilIdle();
    EXPECT_EQ(qvncore::WorkspaceManager::workspacesCount(), 1);
    EXPECT_EQ(qvncore::AudioPlayer::playedSounds(),
              (std::vector<Sound>{{qvncore::AudioPlayer::Kind::workspace, 44}}));
}

TEST_F(HotkeyManagerTest, AFeatureSwitchedOffAfterRegistrationStopsThePanelActions) {
    BackgroundLayerController::shared().dimStepper.setCurrentStep(0);
    qvncore::AudioPlayer::clearPlayedSounds();
    startUp();
    setPanelFeature(FeatureFlag::State::disabled);
    BusRecorder bus;
    press(2, ctrlAlt);
    press(37, ctrlAlt);
    press(35, ctrlAlt);
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 0);
    EXPECT_TRUE(bus.posts.empty());
    EXPECT_TRUE(qvncore::AudioPlayer::playedSounds().empty());
}

TEST_F(HotkeyManagerTest, TheGroupSwitchUnregistersAndRegistersAgain) {
    startUp();
    switchGroup(false);
    EXPECT_FALSE(manager().isRegistered());
    EXPECT_TRUE(keys().registrations().empty());
    EXPECT_TRUE(manager().bindings().empty());
    EXPECT_EQ(manager().formattedHotkey(SidebarItem::workspaces()), std::nullopt);
    EXPECT_EQ(manager().bindingsVersion(), 2);

    // Off: neither the start-up request nor an edit registers anything.
    post(qvnshared::notifications::registerHotkeys);
    post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_TRUE(keys().registrations().empty());

    setHotkey(ApplicationSettingKey::openExplorerHotkey, "Super+Shift+X");
    switchGroup(true);
    EXPECT_EQ(manager().bindingsVersion(), 3);
    EXPECT_TRUE(keys().isRegistered(7, ModifierFlags::command | ModifierFlags::shift));
    EXPECT_FALSE(keys().isRegistered(14, ctrlAlt));
}

TEST_F(HotkeyManagerTest, OtherGroupsAndObjectsAreIgnored) {
    startUp();
    for (const auto& group :
         SettingsManager::shared().settingsGroups(CategoryType::personalization)) {
        if (group->groupType != SettingsGroupType::hotkeys && group->isTogglable()) {
            group->setIsToggledOn(!group->isToggledOn());
        }
    }
    post(qvnshared::notifications::settingsGroupToggled, QVariant(7));
    runUntilIdle();
    EXPECT_TRUE(manager().isRegistered());
    EXPECT_EQ(manager().bindingsVersion(), 1);
}

TEST_F(HotkeyManagerTest, SuspendEndsRegistrationsAndPressesResumeRegistersTheNewSettings) {
    startUp();
    manager().suspend();
    EXPECT_TRUE(manager().isSuspended());
    EXPECT_TRUE(keys().registrations().empty());
    EXPECT_EQ(press(14, ctrlAlt), 0);

    // An edit while suspended is not applied until resume.
    setHotkey(ApplicationSettingKey::openExplorerHotkey, "Ctrl+Alt+W");
    post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_TRUE(keys().registrations().empty());

    manager().suspend(); // again: nothing
    manager().resume();
    EXPECT_FALSE(manager().isSuspended());
    EXPECT_TRUE(keys().isRegistered(13, ctrlAlt));
    EXPECT_EQ(manager().formattedHotkey(SidebarItem::workspaces()), "Ctrl+Alt+W");
    EXPECT_EQ(manager().formattedHotkey(SidebarItem::permissions()), std::nullopt);

    const int version = manager().bindingsVersion();
    post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_EQ(manager().bindingsVersion(), version + 2); // unregistered, then registered
    EXPECT_EQ(keys().registrations().size(), 9u);
    manager().resume(); // not suspended: nothing
    EXPECT_EQ(manager().bindingsVersion(), version + 2);
}

TEST_F(HotkeyManagerTest, APressQueuedBeforeSuspendDoesNothing) {
    startUp();
    keys().press(14, ctrlAlt); // the action waits for its main-loop turn
    keys().press(37, hyper);
    manager().suspend();
    runUntilIdle();
    EXPECT_TRUE(explorer->toggles.empty());
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(HotkeyManagerTest, ResumeWhileTheGroupIsOffRegistersNothing) {
    startUp();
    manager().suspend();
    switchGroup(false);
    manager().resume();
    EXPECT_FALSE(manager().isSuspended());
    EXPECT_FALSE(manager().isRegistered());
    EXPECT_TRUE(keys().registrations().empty());
}

TEST_F(HotkeyManagerTest, ARefusedCombinationIsLoggedAndTheOthersStillWork) {
    BackgroundLayerController::shared().dimStepper.setCurrentStep(0);
    keys().holdByAnotherProgram(14, ctrlAlt);
    startUp();
    EXPECT_TRUE(log().contains(
        "HotkeyManager: Ctrl+Alt+E could not be registered: another program holds it"));
    EXPECT_EQ(keys().registrations().size(), 8u);
    EXPECT_EQ(press(14, ctrlAlt), 0);
    EXPECT_EQ(press(37, ctrlAlt), 1);
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 100);
}

// What the settings rows tell: which setting's hotkey was refused, from the registration until
// the setting holds a free combination; kept while a recorder suspends the hotkeys, gone while
// the hotkeys are switched off.
TEST_F(HotkeyManagerTest, ARefusedHotkeyIsToldForItsSettingUntilItIsFree) {
    keys().holdByAnotherProgram(14, ctrlAlt);
    int changes = 0;
    QObject::connect(&manager(), &HotkeyManager::stateChanged, [&changes] { ++changes; });
    startUp();
    const auto refused = [] {
        std::vector<ApplicationSettingKey> out;
        for (const auto& row :
             SettingsManager::shared().settingsGroups(CategoryType::personalization)) {
            for (const auto& setting : row->settings) {
                if (manager().refusal(setting->key)) {
                    out.push_back(setting->key);
                }
            }
        }
        return out;
    };
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::openExplorerHotkey});
    const auto refusal = manager().refusal(ApplicationSettingKey::openExplorerHotkey);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->hotkey, "Ctrl+Alt+E");
    EXPECT_TRUE(refusal->heldByAnotherProgram);
    EXPECT_EQ(refusal->reason, "another program holds it");
    EXPECT_GT(changes, 0);

    manager().suspend();
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::openExplorerHotkey})
        << "while a recorder listens";
    manager().resume();
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::openExplorerHotkey});

    changes = 0;
    switchGroup(false);
    EXPECT_TRUE(refused().empty());
    EXPECT_GT(changes, 0);
    switchGroup(true);
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::openExplorerHotkey});

    // Switched off while a recorder listens: nothing is told either.
    manager().suspend();
    switchGroup(false);
    EXPECT_TRUE(refused().empty());
    switchGroup(true);
    manager().resume();
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::openExplorerHotkey});

    setHotkey(ApplicationSettingKey::openExplorerHotkey, "Ctrl+Alt+W");
    post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_TRUE(refused().empty());
    // Another setting moved onto the held combination is the refused one now.
    setHotkey(ApplicationSettingKey::saveWorkspaceHotkey, "Alt+Ctrl+E");
    post(qvnshared::notifications::hotkeyChanged);
    runUntilIdle();
    EXPECT_EQ(refused(), std::vector{ApplicationSettingKey::saveWorkspaceHotkey});
}

TEST_F(HotkeyManagerTest, DuplicatesAreFoundByKeyAndModifiers) {
    setHotkey(ApplicationSettingKey::cycleDimmingHotkey, "Alt+Ctrl+K");
    setHotkey(ApplicationSettingKey::nextWorkspaceHotkey, "");
    struct Case {
        const char* text;
        const char* excluding;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {"Alt+Ctrl+K", "7-12", QString("Cycle Dimming")},
        {"Ctrl+Alt+K", "7-12", QString("Cycle Dimming")},
        {"ctrl + option + k", "7-12", QString("Cycle Dimming")},
        {"Ctrl+Alt+K", "7-6", std::nullopt}, // the setting being edited is skipped
        {"Ctrl+Alt+<40>", "7-12", QString("Cycle Dimming")},
        {"alt+ctrl+leftarrow", "7-12", QString("Previous Workspace")},
        {"Ctrl+Alt+Right", "7-12", std::nullopt}, // that setting is empty
        {"Ctrl+Alt+E", "7-12", std::nullopt},
        {"Ctrl+Alt+E", "7-6", QString("Open Explorer")},
        {"Shift+K", "7-12", std::nullopt},
        {"", "7-12", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = manager().findDuplicateHotkey(c.text, c.excluding);
        ASSERT_EQ(found.has_value(), c.label.has_value()) << c.text << " / " << c.excluding;
        if (found) {
            EXPECT_EQ(found->label, *c.label);
            EXPECT_EQ(found->setting->label, *c.label);
        }
    }
}

} // namespace

#include "HotkeyManagerTest.moc"
