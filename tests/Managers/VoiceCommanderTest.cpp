// The voice commander of the application: it follows the voice-commands settings group, and a
// command the core reports on its listening thread runs through the command dispatcher on the
// main thread.

#include "Managers/VoiceCommander.h"

#include "CommandTargets.h"
#include "ServiceTestSupport.h"
#include "qvncore/SpeechRecognizer.h"
#include "support/BusRecorder.h"
#include "support/PhraseRecognizer.h"
#include "support/QuorvaneTest.h"

#include <QBuffer>

#include <deque>
#include <thread>

using quorvane::testing::BusRecorder;
using quorvane::testing::currentWorkspaceID;
using quorvane::testing::QuorvaneTest;
using quorvane::testing::saveWorkspaces;
using qvncore::CategoryType;
using qvncore::SettingsGroupType;
using Command = qvncore::VoiceCommander::Command;

namespace {

using quorvane::testing::PhraseRecognizer;

class VoiceCommanderAppTest : public QuorvaneTest {
protected:
    void TearDown() override {
        qvncore::VoiceCommander::stopRecording();
        qvncore::VoiceCommander::unsubscribe(&VoiceCommander::handleCommand);
        qvncore::VoiceCommander::setRecognizerFactory(nullptr);
        QuorvaneTest::TearDown();
    }

    static void switchVoiceGroup(bool on) {
        quorvane::testing::groupData(CategoryType::previewFeatures,
                                     SettingsGroupType::voiceCommands)
            ->setIsToggledOn(on);
        runUntilIdle();
    }
};

TEST_F(VoiceCommanderAppTest, TheGroupSwitchSubscribesOnceAndUnsubscribes) {
    auto& commander = VoiceCommander::shared();
    switchVoiceGroup(true);
    EXPECT_TRUE(commander.isSubscribed());
    EXPECT_EQ(commander.callback(), &VoiceCommander::handleCommand);
    EXPECT_TRUE(qvncore::VoiceCommander::isRecording());
    switchVoiceGroup(true);
    commander.subscribe();
    EXPECT_EQ(log().count("[VoiceCommander] subscribed and started recording"), 1);

    switchVoiceGroup(false);
    EXPECT_FALSE(commander.isSubscribed());
    EXPECT_EQ(commander.callback(), nullptr);
    EXPECT_FALSE(qvncore::VoiceCommander::isRecording());
    commander.unsubscribe();
    EXPECT_EQ(log().count("[VoiceCommander] stopped recording and unsubscribed"), 1);
}

TEST_F(VoiceCommanderAppTest, SwitchingOffWhenNeverSubscribedDoesNothing) {
    VoiceCommander::shared();
    switchVoiceGroup(false);
    VoiceCommander::shared().unsubscribe();
    EXPECT_EQ(log().count("[VoiceCommander] stopped recording and unsubscribed"), 0);
    EXPECT_FALSE(qvncore::VoiceCommander::isRecording());
}

TEST_F(VoiceCommanderAppTest, OtherGroupsAreIgnored) {
    VoiceCommander::shared();
    for (const auto& category : {CategoryType::personalization, CategoryType::audio}) {
        for (const auto& group : SettingsManager::shared().settingsGroups(category)) {
            if (group->isTogglable()) {
                group->setIsToggledOn(!group->isToggledOn());
            }
        }
    }
    runUntilIdle();
    EXPECT_FALSE(VoiceCommander::shared().isSubscribed());
}

TEST_F(VoiceCommanderAppTest, ACommandFromTheListeningThreadRunsOnTheMainThread) {
    BusRecorder bus;
    std::thread listener([] { VoiceCommander::handleCommand(Command::twoPanels, ""); });
    listener.join();
    EXPECT_EQ(bus.count("qvnPanelArrangement"), 0) << "not before the main queue runs it";
    runUntilIdle();
    ASSERT_EQ(bus.count("qvnPanelArrangement"), 1);
    EXPECT_EQ(bus.posts[0].userInfo.value("panels").toInt(), 2);
}

TEST_F(VoiceCommanderAppTest, InvalidBytesInTheSpokenNameAreReplaced) {
    const auto ids = saveWorkspaces({"Caf", "Other"});
    std::thread listener(
        [] { VoiceCommander::handleCommand(Command::navigateToWorkspace, "Caf\xe9"); });
    listener.join();
    runUntilIdle();
    // The stray byte became U+FFFD, a symbol, which the name lookup drops like punctuation.
    EXPECT_EQ(currentWorkspaceID(), ids[0]);
}

TEST_F(VoiceCommanderAppTest, SpokenPhrasesSwitchAndOpenWorkspaces) {
    const auto ids = saveWorkspaces({"Reading", "Garden Project", "Music"});
    ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(ids[0]));
    qvncore::VoiceCommander::setRecognizerFactory([] {
        return std::make_unique<PhraseRecognizer>(
            std::deque<std::string>{"next workspace", "open music", "blah"});
    });
    qvncore::VoiceCommander::subscribe(&VoiceCommander::handleCommand);
    // The path of the microphone's audio, fed from a buffer of silence.
    auto audio = std::make_unique<QBuffer>();
    audio->setData(QByteArray(16000, '\0'));
    audio->open(QIODevice::ReadOnly);
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    qvncore::VoiceCommander::startRecording(std::move(audio), format);
    qvncore::VoiceCommander::stopRecording();

    runUntilIdle();
    EXPECT_EQ(currentWorkspaceID(), ids[2]);
    EXPECT_EQ(WorkspacesTabViewModel::shared().nameTextField(), "Music");
    EXPECT_EQ(log().count("Unknown command received"), 1);
}

} // namespace
