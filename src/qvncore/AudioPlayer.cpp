#include "qvncore/AudioPlayer.h"

#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/SoundOutput.h"
#include "qvncore/SoundTheme.h"

#include <mutex>
#include <set>
#include <string>

namespace qvncore {

namespace {
std::mutex playedMutex;

std::vector<AudioPlayer::Request>& played() {
    static std::vector<AudioPlayer::Request> requests;
    return requests;
}

std::shared_ptr<SoundOutput>& output() {
    static std::shared_ptr<SoundOutput> current;
    return current;
}

// Each missing theme file is logged once, not at every request.
std::set<std::string>& reportedMissing() {
    static std::set<std::string> names;
    return names;
}

bool groupOn(AudioPlayer::Kind kind) {
    if (!Core::isInitialized()) {
        return false;
    }
    auto& group = Core::applicationConfiguration()[CategoryType::audio]
                                                  [kind == AudioPlayer::Kind::explorer
                                                       ? SettingsGroupType::explorerSounds
                                                       : SettingsGroupType::workspaceSounds];
    return group.toggledOn();
}

void sound(AudioPlayer::Kind kind, int number) {
    std::shared_ptr<SoundOutput> target;
    {
        std::lock_guard lock(playedMutex);
        played().push_back({kind, number});
        target = output();
    }
    Logger::info(std::string("AudioPlayer: play ") +
                 (kind == AudioPlayer::Kind::explorer ? "explorer" : "workspace") + " sound " +
                 std::to_string(number));
    if (!target || !groupOn(kind)) {
        return;
    }
    const auto name = SoundTheme::nameFor(number);
    if (!name) {
        return;
    }
    const auto file = SoundTheme::fileFor(*name);
    if (!file) {
        std::lock_guard lock(playedMutex);
        if (reportedMissing().insert(*name).second) {
            Logger::warn("AudioPlayer: the sound theme has no \"" + *name + "\"");
        }
        return;
    }
    target->play(*file);
}
} // namespace

void AudioPlayer::playExplorerSound(int number) {
    sound(Kind::explorer, number);
}

void AudioPlayer::playWorkspaceSound(int number) {
    sound(Kind::workspace, number);
}

std::vector<AudioPlayer::Request> AudioPlayer::playedSounds() {
    std::lock_guard lock(playedMutex);
    return played();
}

void AudioPlayer::clearPlayedSounds() {
    std::lock_guard lock(playedMutex);
    played().clear();
}

void AudioPlayer::setOutput(std::shared_ptr<SoundOutput> newOutput) {
    std::lock_guard lock(playedMutex);
    output() = std::move(newOutput);
}

} // namespace qvncore
