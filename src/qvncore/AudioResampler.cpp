#include "qvncore/AudioResampler.h"

#include <algorithm>
#include <cmath>

namespace qvncore {

AudioResampler::AudioResampler(QAudioFormat input, int outputRate)
    : input_(input)
    , outputRate_(outputRate) {}

bool AudioResampler::isValid() const {
    return input_.isValid() && input_.sampleFormat() != QAudioFormat::Unknown &&
           input_.channelCount() > 0 && input_.sampleRate() > 0 && outputRate_ > 0;
}

std::vector<int16_t> AudioResampler::convert(const QByteArray& bytes) {
    std::vector<int16_t> out;
    if (!isValid()) {
        return out;
    }
    pending_ += bytes;
    const int frameBytes = input_.bytesPerFrame();
    const int sampleBytes = input_.bytesPerSample();
    const qsizetype frames = pending_.size() / frameBytes;
    if (frames == 0) {
        return out;
    }
    std::vector<float> mono(static_cast<size_t>(frames));
    const char* data = pending_.constData();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < input_.channelCount(); ++channel) {
            sum += input_.normalizedSampleValue(data + frame * frameBytes + channel * sampleBytes);
        }
        mono[static_cast<size_t>(frame)] = sum / static_cast<float>(input_.channelCount());
    }
    pending_.remove(0, frames * frameBytes);

    const double step = static_cast<double>(input_.sampleRate()) / outputRate_;
    const auto count = static_cast<double>(frames);
    double position = position_;
    // A sample at or past the last frame needs the next chunk's first frame: it waits, and its
    // position carries over (between -1 and 0).
    while (position < count - 1) {
        const double floorPosition = std::floor(position);
        const auto index = static_cast<long>(floorPosition);
        const double fraction = position - floorPosition;
        const float before = index < 0 ? lastFrame_ : mono[static_cast<size_t>(index)];
        const float after = mono[static_cast<size_t>(index + 1)];
        const double value = (before + (after - before) * fraction) * 32767.0;
        out.push_back(static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)));
        position += step;
    }
    position_ = position - count;
    lastFrame_ = mono.back();
    return out;
}

} // namespace qvncore
