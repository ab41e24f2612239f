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
    void play(const std::string& file) override { files.push_back(file); }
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

    // A number without a sound, and a sound the installed theme lacks: silence.
    output_->files.clear();
    EXPECT_EQ(SoundTheme::nameFor(999), std::nullopt);
    AudioPlayer::playWorkspaceSound(999);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::thumbnailCreated));
    EXPECT_TRUE(output_->files.empty());
    EXPECT_TRUE(log().contains("AudioPlayer: the sound theme has no \"screen-capture\""));
}

TEST_F(SoundsTest, EachKindFollowsItsOwnSettingsGroup) {
    setGroup(SettingsGroupType::workspaceSounds, false);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    AudioPlayer::playExplorerSound(toInt(SystemSound::workspaceDeleted));
    EXPECT_EQ(output_->files, (std::vector<std::string>{themeFile("trash-empty")}));

    output_->files.clear();
    setGroup(SettingsGroupType::workspaceSounds, true);
    setGroup(SettingsGroupType::explorerSounds, false);
    AudioPlayer::playWorkspaceSound(toInt(SystemSound::workspaceSaved));
    AudioPlayer::playExplorerSound(toInt(SystemSound::workspaceDeleted));
    EXPECT_EQ(output_->files, (std::vector<std::string>{themeFile("complete")}));
    // Every request is still recorded, heard or not.
    EXPECT_EQ(AudioPlayer::playedSounds().size(), 4u);
}

} // namespace
