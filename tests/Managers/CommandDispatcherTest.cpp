#include "Managers/CommandDispatcher.h"

#include "CommandTargets.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingBackgroundWindow.h"

using quorvane::testing::BusRecorder;
using quorvane::testing::currentWorkspaceID;
using quorvane::testing::QuorvaneTest;
using quorvane::testing::RecordingExplorer;
using quorvane::testing::saveWorkspaces;
using qvncore::FeatureFlag;
using Command = qvncore::VoiceCommander::Command;

namespace {

class CommandDispatcherTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        explorer = RecordingExplorer::connect();
        bus.emplace();
    }

    void run(Command command, const std::string& parameter = "") {
        CommandDispatcher::shared().execute(command, parameter);
        runUntilIdle();
    }

    std::vector<int> panelPosts() const {
        std::vector<int> out;
        for (const auto& post : bus->posts) {
            if (post.name == "qvnPanelArrangement") {
                out.push_back(post.userInfo.value("panels").toInt());
            }
        }
        return out;
    }

    static int soundsPlayed(int number) {
        int n = 0;
        for (const auto& sound : qvncore::AudioPlayer::playedSounds()) {
            n += sound ==
                 qvncore::AudioPlayer::Request{qvncore::AudioPlayer::Kind::workspace, number};
        }
        return n;
    }

    std::shared_ptr<RecordingExplorer> explorer;
    // Made after the fixture's reset, which replaces the notification centres.
    std::optional<BusRecorder> bus;
};

TEST_F(CommandDispatcherTest, PanelCommandsAskForTheirPanelCount) {
    run(Command::onePanel);
    run(Command::twoPanels);
    run(Command::threePanels);
    run(Command::noPanels);
    EXPECT_EQ(panelPosts(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(bus->posts.front().userInfo.value("panels").typeId(), QMetaType::Int);
}

TEST_F(CommandDispatcherTest, DimmingStepsBy25AndWrapsToNone) {
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    stepper.setCurrentStep(0);
    qvncore::AudioPlayer::clearPlayedSounds();
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        run(Command::cycleDimming);
        seen.push_back(stepper.currentStep());
    }
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100, 0, 25}));
    stepper.setCurrentStep(90);
    run(Command::cycleDimming);
    EXPECT_EQ(stepper.currentStep(), 0);
    const auto sounds = qvncore::AudioPlayer::playedSounds();
    ASSERT_EQ(sounds.size(), 7u);
    EXPECT_EQ(sounds.back(),
              (qvncore::AudioPlayer::Request{qvncore::AudioPlayer::Kind::workspace, 28}));
}

TEST_F(CommandDispatcherTest, FocusDesktopBringsTheBackgroundWindowForward) {
    auto window = std::make_shared<quorvane::testing::RecordingBackgroundWindow>();
    BackgroundLayerController::shared().window = window;
    run(Command::focusDesktop);
    EXPECT_EQ(window->count("orderFrontRegardless"), 1);
}

TEST_F(CommandDispatcherTest, FocusDesktopWithoutADesktopLayerSaysSo) {
    BackgroundLayerController::shared().window = nullptr;
    run(Command::focusDesktop);
    EXPECT_TRUE(log().contains("CommandDispatcher: focus desktop: the desktop layer has no window, "
                               "nothing was brought forward"));
}

TEST_F(CommandDispatcherTest, PanelAndDimmingCommandsNeedTheDesktopPanelFeature) {
    const auto ids = saveWorkspaces({"A", "B", "C"});
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    auto window = std::make_shared<quorvane::testing::RecordingBackgroundWindow>();
    BackgroundLayerController::shared().window = window;
    BackgroundLayerController::shared().dimStepper.setCurrentStep(0);
    qvncore::AudioPlayer::clearPlayedSounds();
    for (auto state : {FeatureFlag::State::disabled, FeatureFlag::State::hidden}) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels, state);
        for (auto command : {Command::onePanel, Command::twoPanels, Command::threePanels,
                             Command::noPanels, Command::focusDesktop, Command::cycleDimming}) {
            run(command);
        }
        // The others still work.
        run(Command::toggleExplorer);
        run(Command::nextWorkspace);
    }
    EXPECT_TRUE(panelPosts().empty());
    EXPECT_EQ(window->count("orderFrontRegardless"), 0);
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 0);
    EXPECT_EQ(soundsPlayed(28), 0);
    EXPECT_EQ(explorer->toggles.size(), 2u);
    EXPECT_EQ(currentWorkspaceID(), ids[2]);
}

TEST_F(CommandDispatcherTest, ExplorerCommands) {
    run(Command::closeExplorer); // hidden: nothing
    EXPECT_TRUE(explorer->toggles.empty());
    run(Command::toggleExplorer); // opens on the current tab
    run(Command::closeExplorer);  // visible: hides
    run(Command::openPermissions);
    run(Command::openPermissions); // visible: the same toggle hides it
    ASSERT_EQ(explorer->toggles.size(), 4u);
    EXPECT_EQ(explorer->toggles[0], std::nullopt);
    EXPECT_EQ(explorer->toggles[1], std::nullopt);
    EXPECT_EQ(explorer->toggles[2], SidebarItem::permissions());
    EXPECT_FALSE(explorer->visible);
}

TEST_F(CommandDispatcherTest, WorkspaceSwitchingMovesTheCurrentWorkspaceThroughTheSavedList) {
    const auto ids = saveWorkspaces({"A", "B", "C"});
    qvncore::AudioPlayer::clearPlayedSounds();
    std::vector<std::string> seen;
    for (auto command : {Command::previousWorkspace, Command::previousWorkspace,
                         Command::previousWorkspace, Command::nextWorkspace}) {
        run(command);
        seen.push_back(currentWorkspaceID());
    }
    // No step before the first saved workspace: it stays, and no sound is played for it.
    EXPECT_EQ(seen, (std::vector<std::string>{ids[1], ids[0], ids[0], ids[1]}));
    EXPECT_EQ(soundsPlayed(29), 3);
    EXPECT_EQ(WorkspacesTabViewModel::shared().nameTextField(), "B");
}

TEST_F(CommandDispatcherTest, UnknownValuesAreLoggedOncePerCommand) {
    for (int32_t value : {12, 13, 1000, -1, INT32_MAX}) {
        CommandDispatcher::shared().execute(value, "ignored");
    }
    runUntilIdle();
    int unknown = 0;
    for (const auto& line : log().lines()) {
        if (line.text == "Unknown command received") {
            EXPECT_EQ(line.level, spdlog::level::warn);
            ++unknown;
        }
    }
    EXPECT_EQ(unknown, 5);
    EXPECT_TRUE(explorer->toggles.empty());
    EXPECT_TRUE(bus->posts.empty());
}

// Only a test of one service runs without the Explorer, which the program connects before any
// command can come: nothing happens and nothing claims the window is missing.
TEST_F(CommandDispatcherTest, WithoutAnExplorerItsCommandsDoNothing) {
    ExplorerPresenter::shared().connect(nullptr);
    for (auto command :
         {Command::toggleExplorer, Command::closeExplorer, Command::openPermissions}) {
        run(command);
    }
    EXPECT_FALSE(log().contains("[Explorer]"));
    EXPECT_TRUE(bus->posts.empty());
    EXPECT_FALSE(ExplorerPresenter::shared().isVisible());
}

TEST(WorkspaceLookupName, NormalisesCaseSpacingAndPunctuationButNotDiacritics) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"My  Work-Space 2", "my work space 2"},
        {"my work space 2", "my work space 2"},
        {"My_Work_Space_2", "my work space 2"},
        {"  \n\tReading\r\n ", "reading"},
        {"Caf\u00E9", "caf\u00E9"},
        {"Cafe\u0301", "caf\u00E9"},
        {"cafe", "cafe"},
        {"\u00C9T\u00C9", "\u00E9t\u00E9"},
        {"\u0395\u03A1\u0393\u0391\u03A3\u0399\u0391 \u2116 7",
         "\u03B5\u03C1\u03B3\u03B1\u03C3\u03B9\u03B1 7"},
        {"\u6587\u4EF6\u00B7\u4E8C", "\u6587\u4EF6 \u4E8C"},
        {"--- !!! ...", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandDispatcher::normalizeWorkspaceLookupName(c.name), c.key) << c.name;
    }
}

TEST_F(CommandDispatcherTest, OpensTheFirstWorkspaceWhoseNameMatchesTheSpokenOne) {
    const auto ids = saveWorkspaces({"Reading", "My_Work_Space_2", "my work space 2", "Caf\u00E9"});
    const auto spoken = [&](const std::string& name) {
        ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
        run(Command::navigateToWorkspace, name);
    };
    spoken("My  Work-Space 2");
    EXPECT_EQ(currentWorkspaceID(), ids[1]);
    spoken("cafe\u0301");
    EXPECT_EQ(currentWorkspaceID(), ids[3]);
    spoken("CAF\u00C9");
    EXPECT_EQ(currentWorkspaceID(), ids[3]);
    EXPECT_EQ(WorkspacesTabViewModel::shared().nameTextField(), "Caf\u00E9");
}

TEST_F(CommandDispatcherTest, UnmatchedNamesAreLoggedAsSpokenEmptyKeysSilently) {
    const auto ids = saveWorkspaces({"Caf\u00E9", "Other"});
    log().clear();
    run(Command::navigateToWorkspace, "Cafe");
    run(Command::navigateToWorkspace, "?!");
    run(Command::navigateToWorkspace, "");
    EXPECT_EQ(currentWorkspaceID(), ids[1]);
    EXPECT_EQ(log().texts(),
              (std::vector<std::string>{"Workspace not found for voice navigation: Cafe"}));
}

} // namespace
