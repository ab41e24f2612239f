#pragma once

// User-interface sounds by number, as explorer sounds and workspace sounds. A request returns
// at once: it is remembered (tests read what was asked for), and, while the Audio settings group
// of its kind (workspace sounds, Explorer sounds) is on, the number's sound of the freedesktop
// sound theme plays on the installed output. Without an output (tests, by default) or an audio
// device nothing is heard. The log says of each request whether it was played, and if not, why
// ("AudioPlayer: play explorer sound 47", "AudioPlayer: explorer sound 47 not played: Explorer
// Sounds are off").

#include <memory>
#include <vector>

namespace qvncore {

class SoundOutput;

class AudioPlayer {
public:
    enum class Kind {
        explorer,
        workspace,
    };
    struct Request {
        Kind kind;
        int sound;
        bool operator==(const Request&) const = default;
    };

    static void playExplorerSound(int sound);
    static void playWorkspaceSound(int sound);

    static std::vector<Request> playedSounds();
    static void clearPlayedSounds();

    // Where the sounds are heard; none: silent.
    static void setOutput(std::shared_ptr<SoundOutput> output);
};

} // namespace qvncore
