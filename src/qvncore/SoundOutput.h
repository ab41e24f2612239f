#pragma once

// Where the user-interface sounds are heard: the audio device (QtSoundOutput), or a recording
// one in tests. play() returns at once.

#include <string>

namespace qvncore {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const std::string& file) = 0;
    // False when nothing would be heard (no audio device): requests are then not handed over.
    virtual bool canPlay() const { return true; }
};

} // namespace qvncore
