#pragma once

#include "qvncore/SpeechRecognizer.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

// Hears its phrases in order, one for each piece of audio.
class PhraseRecognizer : public qvncore::SpeechRecognizer {
public:
    explicit PhraseRecognizer(std::deque<std::string> phrases)
        : phrases_(std::move(phrases)) {}
    std::string problem() const override { return {}; }
    bool canSay(const std::string&) const override { return true; }
    void setPhrases(const std::vector<std::string>&) override {}
    std::vector<std::string> process(const int16_t*, size_t) override {
        if (phrases_.empty()) {
            return {};
        }
        std::string phrase = phrases_.front();
        phrases_.pop_front();
        return {phrase};
    }
    std::vector<std::string> finish() override { return {}; }

private:
    std::deque<std::string> phrases_;
};

} // namespace quorvane::testing
