#include "qvncore/Core.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Stepper.h"
#include "support/QuorvaneTest.h"

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace {

class CoreTest : public QuorvaneTest {};

TEST_F(CoreTest, InitOnceAndRememberTheFolders) {
    EXPECT_TRUE(Core::isInitialized());
    EXPECT_FALSE(Core::init("2.0", "/elsewhere", "/res", 0));
    EXPECT_EQ(Core::version(), "1.0.0 (1)");
    EXPECT_EQ(Core::applicationSupportDirectory(), applicationSupportPath());
    Core::deinit();
    EXPECT_FALSE(Core::isInitialized());
    EXPECT_TRUE(Core::init("2.0", applicationSupportPath(), "/res", 0));
    EXPECT_EQ(Core::version(), "2.0");
}

TEST_F(CoreTest, FeatureStateDefaultsToEnabledInBetaAndNamesEachState) {
    EXPECT_EQ(Core::featureState(Feature::desktopPanels), FeatureFlag::State::enabled);
    FeatureFlags::setFeatureState(Feature::desktopPanels, FeatureFlag::State::hidden);
    EXPECT_EQ(Core::featureState(Feature::desktopPanels), FeatureFlag::State::hidden);
    EXPECT_EQ(FeatureFlag::stateToString(FeatureFlag::State::enabled), "enabled");
    EXPECT_EQ(FeatureFlag::stateToString(FeatureFlag::State::disabled), "disabled");
    EXPECT_EQ(FeatureFlag::stateToString(FeatureFlag::State::hidden), "hidden");
    // The desktop panels are in beta: their settings rows take input.
    EXPECT_TRUE(FeatureFlags::featureBeta(Feature::desktopPanels));

    restartCore();
    EXPECT_EQ(Core::featureState(Feature::desktopPanels), FeatureFlag::State::enabled);
}

TEST_F(CoreTest, SoundRequestsAreRecordedAndLogged) {
    AudioPlayer::playExplorerSound(6);
    AudioPlayer::playWorkspaceSound(48);
    EXPECT_EQ(AudioPlayer::playedSounds(),
              (std::vector<AudioPlayer::Request>{{AudioPlayer::Kind::explorer, 6},
                                                 {AudioPlayer::Kind::workspace, 48}}));
    // Without a sound output nothing is heard, and the log does not claim otherwise.
    EXPECT_TRUE(log().contains("AudioPlayer: workspace sound 48 not played: no sound output"));
    EXPECT_FALSE(log().contains("AudioPlayer: play workspace sound 48"));
}

TEST_F(CoreTest, StepperClampsWrapsAndReportsEveryChange) {
    utilities::Stepper dim(0, 100, 1, true);
    std::vector<int> changes;
    dim.setChangeCallback([&](int step) { changes.push_back(step); });

    dim.setCurrentStep(40);
    dim.setCurrentStep(140);
    dim.stepUp();   // past the maximum: wraps to the minimum
    dim.stepDown(); // below the minimum: wraps to the maximum
    dim.setCurrentStep(-5);
    EXPECT_EQ(changes, (std::vector<int>{40, 100, 0, 100, 0}));

    utilities::Stepper blur(80, 100, 4, false);
    blur.setCurrentStep(100);
    blur.stepUp();
    EXPECT_EQ(blur.currentStep(), 100);
    blur.stepDown();
    EXPECT_EQ(blur.currentStep(), 96);
}

} // namespace
