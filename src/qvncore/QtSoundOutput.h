#pragma once

// Plays sound files through Qt Multimedia on a thread of its own, so decoding and the audio
// device never hold up the main thread. A newer sound cuts off the one still playing. Without
// an audio device it says so once in the log and stays silent.

#include "qvncore/SoundOutput.h"

#include <QThread>

#include <memory>

class QObject;

namespace qvncore {

class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput();
    ~QtSoundOutput() override;

    void play(const std::string& file) override;
    bool canPlay() const override { return hasDevice_; }

private:
    bool hasDevice_ = false;
    // Its own, or left running at the end (see platform::ThreadsLeftRunning).
    std::unique_ptr<QThread> thread_;
    QObject* worker_ = nullptr;
};

} // namespace qvncore
