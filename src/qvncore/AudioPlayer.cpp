#include "qvncore/AudioPlayer.h"

#include "qvncore/Logger.h"

#include <mutex>
#include <string>

namespace qvncore {

namespace {
std::mutex playedMutex;

std::vector<AudioPlayer::Request>& played() {
    static std::vector<AudioPlayer::Request> requests;
    return requests;
}

void record(AudioPlayer::Kind kind, int sound) {
    {
        std::lock_guard lock(playedMutex);
        played().push_back({kind, sound});
    }
    Logger::info(std::string("AudioPlayer: play ") +
                 (kind == AudioPlayer::Kind::explorer ? "explorer" : "workspace") + " sound " +
                 std::to_string(sound));
}
} // namespace

void AudioPlayer::playExplorerSound(int sound) {
    record(Kind::explorer, sound);
}

void AudioPlayer::playWorkspaceSound(int sound) {
    record(Kind::workspace, sound);
}

std::vector<AudioPlayer::Request> AudioPlayer::playedSounds() {
    std::lock_guard lock(playedMutex);
    return played();
}

void AudioPlayer::clearPlayedSounds() {
    std::lock_guard lock(playedMutex);
    played().clear();
}

} // namespace qvncore
