#pragma once

// A recogniser of a closed set of phrases in a stream of 16 kHz mono audio. The voice commander
// listens through one; tests give it one that answers scripted phrases. Used on one thread at a
// time (the listening thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvncore {

class SpeechRecognizer {
public:
    static constexpr int sampleRate = 16000;

    virtual ~SpeechRecognizer() = default;

    // Why the recogniser cannot listen, for the log; empty when it can.
    virtual std::string problem() const = 0;
    // Whether a single lower-case word can be recognised at all.
    virtual bool canSay(const std::string& word) const = 0;
    // The phrases to listen for (lower-case words joined by single spaces); they take effect
    // at the next utterance.
    virtual void setPhrases(const std::vector<std::string>& phrases) = 0;
    // Feeds audio; answers the phrases of the utterances that ended within it.
    virtual std::vector<std::string> process(const int16_t* samples, size_t count) = 0;
    // The audio ended: answers the phrase of the utterance in progress, if one was heard.
    virtual std::vector<std::string> finish() = 0;
};

// PocketSphinx with the US English model installed by Debian's pocketsphinx-en-us.
std::unique_ptr<SpeechRecognizer> makePocketSphinxRecognizer();

} // namespace qvncore
