#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/SoundOutput.h"
#include "qvncore/SoundTheme.h"
#include "qvncore/SystemSound.h"
#include "support/QuorvaneTest.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qvncore;

// Remembers the files it was asked to play; no sound card involved.
class RecordingOutput : public SoundOutput {
public:
    std::vector<std::string> files;
    bool device = true;
    void play(const std::string& file) override { files.push_back(file); }
    bool canPlay() const override { return device; }
};

class SoundsTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // A sound theme of our own, so the test does not depend on what is installed.
        const char* previous = std::getenv("XDG_DATA_DIRS");
        previousDataDirs_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        themeRoot_ = homePath() + "/share";
        const QString stereo = themeRoot_ + "/sounds/freedesktop/stereo";
        QDir().mkpath(stereo);
        for (const char* name : {"complete", "dialog-warning", "trash-empty", "service-login"}) {
            QFile file(stereo + "/" + name + ".oga");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        setenv("XDG_DATA_DIRS", (themeRoot_ + ":/nowhere").toUtf8().constData(), 1);
        output_ = std::make_shared<RecordingOutput>();
        AudioPlayer::setOutput(output_);
    }
    void TearDown() override {
        AudioPlayer::setOutput(nullptr);
        if (previousDataDirs_) {
            setenv("XDG_DATA_DIRS", previousDataDirs_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_DIRS");
        }
        QuorvaneTest::TearDown();
    }
    std::string themeFile(const std::string& name) const {
        return (themeRoot_ + "/sounds/freedesktop/stereo/").toStdString() + name + ".oga";
    }
    static void setGroup(SettingsGroupType group, bool on) {
        auto& settings = Core::applicationConfiguration()[CategoryType::audio][group];
        if (settings.toggledOn() != on) {
            ASSERT_TRUE(settings.toggle());
        }
    }

    QString themeRoot_;
    std::optional<std::string> previousDataDirs_;
    std::shared_ptr<RecordingOutput> output_;
};

TEST_F(SoundsTest, EachNumberPlaysItsThemeSound) {
    struct Case {
        SystemSound sound;
        const char* name;
    };
    const Case cases[] = {
        {SystemSound::workspaceSaved, "complete"},
        {SystemSound::errorAlert, "dialog-warning"},
        {SystemSound::workspaceDeleted, "trash-empty"},
        {SystemSound::workspaceOpened, "service-login"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundTheme::nameFor(toInt(c.sound)), c.name);
    }
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    AudioPlayer::playExplorerSound(toInt(SystemSound::errorAlert));
    EXPECT_EQ(output_->files,
              (std::vector<std::string>{themeFile("complete"), themeFile("dialog-warning")}));
    EXPECT_TRUE(log().contains("AudioPlayer: play workspace sound 44"));
    EXPECT_TRUE(log().contains("AudioPlayer: play explorer sound 6"));

    // A number without a sound, a sound the installed theme lacks, and no audio device: silence,
    // and the log says why.
    output_->files.clear();
    EXPECT_EQ(SoundTheme::nameFor(999), std::nullopt);
    AudioPlayer::playWorkspaceSound(999);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::thumbnailCreated));
    output_->device = false;
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    EXPECT_TRUE(output_->files.empty());
    EXPECT_TRUE(log().contains("AudioPlayer: the sound theme has no \"screen-capture\""));
    for (const char* line :
         {"AudioPlayer: workspace sound 999 not played: no sound of the sound theme is meant for "
          "it",
          "AudioPlayer: workspace sound 61 not played: the sound theme has no \"screen-capture\"",
          "AudioPlayer: workspace sound 44 not played: no audio device"}) {
        EXPECT_TRUE(log().contains(line)) << line;
    }
    EXPECT_FALSE(log().contains("AudioPlayer: play workspace sound 999"));
}

TEST_F(SoundsTest, EachKindFollowsItsOwnSettingsGroup) {
    setGroup(SettingsGroupType::workspaceSounds, false);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    AudioPlayer::playExplorerSound(toInt(SystemSound::workspaceDeleted));
    EXPECT_EQ(output_->files, (std::vector<std::string>{themeFile("trash-empty")}));
    EXPECT_TRUE(log().contains("AudioPlayer: workspace sound 44 not played: Workspace Sounds are "
                               "off"));
    EXPECT_FALSE(log().contains("AudioPlayer: play workspace sound 44"));
    EXPECT_TRUE(log().contains("AudioPlayer: play explorer sound 11"));

    output_->files.clear();
    setGroup(SettingsGroupType::workspaceSounds, true);
    setGroup(SettingsGroupType::explorerSounds, false);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    AudioPlayer::playExplorerSound(toInt(SystemSound::workspaceDeleted));
    EXPECT_EQ(output_->files, (std::vector<std::string>{themeFile("complete")}));
    EXPECT_TRUE(log().contains("AudioPlayer: explorer sound 11 not played: Explorer Sounds are "
                               "off"));
    // Every request is still recorded, heard or not.
    EXPECT_EQ(AudioPlayer::playedSounds().size(), 4u);
}

} // namespace
