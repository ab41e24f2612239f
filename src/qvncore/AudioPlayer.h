#pragma once

// User-interface sounds by number. A request returns at once; the program has no sound files
// of its own yet, so a request is logged and remembered (tests read what was asked for).

#include <vector>

namespace qvncore {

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
};

} // namespace qvncore
