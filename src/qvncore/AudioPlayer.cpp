#include "qvncore/AudioPlayer.h"

#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/SoundOutput.h"
#include "qvncore/SoundTheme.h"

#include <mutex>
#include <optional>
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

// Why a request of this kind is not heard; none while its settings group is on.
std::optional<std::string> groupSilence(AudioPlayer::Kind kind) {
    if (!Core::isInitialized()) {
        return "the settings are not loaded";
    }
    auto& group = Core::applicationConfiguration()[CategoryType::audio]
                                                  [kind == AudioPlayer::Kind::explorer
                                                       ? SettingsGroupType::explorerSounds
                                                       : SettingsGroupType::workspaceSounds];
    if (group.toggledOn()) {
        return std::nullopt;
    }
    return group.label() + " are off";
}

// The log says what became of each request: played, or not and why, so a line never claims a
// sound that nobody heard.
void sound(AudioPlayer::Kind kind, int number) {
    std::shared_ptr<SoundOutput> target;
    {
        std::lock_guard lock(playedMutex);
        played().push_back({kind, number});
        target = output();
    }
    const std::string request =
        std::string(kind == AudioPlayer::Kind::explorer ? "explorer" : "workspace") + " sound " +
        std::to_string(number);
    const auto notPlayed = [&request](const std::string& reason) {
        Logger::info("AudioPlayer: " + request + " not played: " + reason);
    };
    if (const auto silence = groupSilence(kind)) {
        notPlayed(*silence);
        return;
    }
    if (!target) {
        notPlayed("no sound output");
        return;
    }
    if (!target->canPlay()) {
        notPlayed("no audio device");
        return;
    }
    const auto name = SoundTheme::nameFor(number);
    if (!name) {
        notPlayed("no sound of the sound theme is meant for it");
        return;
    }
    const auto file = SoundTheme::fileFor(*name);
    if (!file) {
        {
            std::lock_guard lock(playedMutex);
            if (reportedMissing().insert(*name).second) {
                Logger::warn("AudioPlayer: the sound theme has no \"" + *name + "\"");
            }
        }
        notPlayed("the sound theme has no \"" + *name + "\"");
        return;
    }
    Logger::info("AudioPlayer: play " + request);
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
