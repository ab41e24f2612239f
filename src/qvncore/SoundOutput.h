#pragma once

// Where the user-interface sounds are heard: the audio device (QtSoundOutput), or a recording
// one in tests. play() returns at once.

#include <string>

namespace qvncore {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const std::string& file) = 0;
};

} // namespace qvncore
