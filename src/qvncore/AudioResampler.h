#pragma once

// Turns audio as a device delivers it (any sample format, rate and channel count, in chunks that
// may split a frame) into the recogniser's 16-bit mono samples at its rate. Channels are
// averaged; the rate is changed by linear interpolation, continued across chunks.

#include <QAudioFormat>
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace qvncore {

class AudioResampler {
public:
    AudioResampler(QAudioFormat input, int outputRate);

    // Whether the input format can be read (a known sample format, a rate and channels).
    bool isValid() const;
    // The samples of the complete frames in `bytes`; a partial frame waits for the next chunk.
    std::vector<int16_t> convert(const QByteArray& bytes);

private:
    QAudioFormat input_;
    int outputRate_;
    QByteArray pending_;
    // Where the next output sample falls, in input frames from the start of the next chunk
    // (negative: between the last frame of the previous chunk and the first of this one).
    double position_ = 0;
    float lastFrame_ = 0;
};

} // namespace qvncore
