#include "qvncore/SpeechRecognizer.h"

#include <pocketsphinx.h>

#include <cstdlib>
#include <filesystem>

namespace qvncore {

namespace {

constexpr const char* kSearch = "commands";
constexpr const char* kModelDirectory = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr const char* kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    PocketSphinxRecognizer() {
        if (!std::filesystem::is_directory(kModelDirectory) ||
            !std::filesystem::is_regular_file(kDictionary)) {
            problem_ = std::string("the speech model is not installed (") + kModelDirectory + ")";
            return;
        }
        // The decoder's own log would go to standard error.
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kModelDirectory, "-dict",
                              kDictionary, "-logfn", "/dev/null", nullptr);
        if (config_ != nullptr) {
            decoder_ = ps_init(config_);
        }
        if (decoder_ == nullptr) {
            problem_ = std::string("the speech model could not be loaded from ") + kModelDirectory;
        }
    }

    ~PocketSphinxRecognizer() override {
        if (decoder_ != nullptr) {
            ps_free(decoder_);
        }
        if (config_ != nullptr) {
            cmd_ln_free_r(config_);
        }
    }

    PocketSphinxRecognizer(const PocketSphinxRecognizer&) = delete;
    PocketSphinxRecognizer& operator=(const PocketSphinxRecognizer&) = delete;

    std::string problem() const override { return problem_; }

    bool canSay(const std::string& word) const override {
        if (decoder_ == nullptr) {
            return false;
        }
        char* pronunciation = ps_lookup_word(decoder_, word.c_str());
        const bool known = pronunciation != nullptr;
        std::free(pronunciation);
        return known;
    }

    void setPhrases(const std::vector<std::string>& phrases) override {
        std::string alternatives;
        for (const auto& phrase : phrases) {
            alternatives += (alternatives.empty() ? "" : " | ") + phrase;
        }
        grammar_ = "#JSGF V1.0;\ngrammar commands;\npublic <command> = " + alternatives + ";\n";
        grammarChanged_ = true;
    }

    std::vector<std::string> process(const int16_t* samples, size_t count) override {
        std::vector<std::string> heard;
        if (decoder_ == nullptr || count == 0) {
            return heard;
        }
        if (!inUtterance_) {
            if (grammarChanged_ && !applyGrammar()) {
                return heard;
            }
            ps_start_utt(decoder_);
            inUtterance_ = true;
            heardSpeech_ = false;
        }
        ps_process_raw(decoder_, samples, count, FALSE, FALSE);
        // An utterance ends where speech stops; the silence before it starts none.
        if (ps_get_in_speech(decoder_) != 0) {
            heardSpeech_ = true;
        } else if (heardSpeech_) {
            endUtterance(heard);
        }
        return heard;
    }

    std::vector<std::string> finish() override {
        std::vector<std::string> heard;
        if (inUtterance_) {
            endUtterance(heard);
        }
        return heard;
    }

private:
    bool applyGrammar() {
        grammarChanged_ = false;
        if (ps_set_jsgf_string(decoder_, kSearch, grammar_.c_str()) != 0 ||
            ps_set_search(decoder_, kSearch) != 0) {
            problem_ = "the command grammar was refused";
            return false;
        }
        return true;
    }

    void endUtterance(std::vector<std::string>& heard) {
        ps_end_utt(decoder_);
        inUtterance_ = false;
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder_, &score);
        if (heardSpeech_ && hypothesis != nullptr && *hypothesis != '\0') {
            heard.emplace_back(hypothesis);
        }
    }

    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
    std::string problem_;
    std::string grammar_;
    bool grammarChanged_ = false;
    bool inUtterance_ = false;
    bool heardSpeech_ = false;
};

} // namespace

std::unique_ptr<SpeechRecognizer> makePocketSphinxRecognizer() {
    return std::make_unique<PocketSphinxRecognizer>();
}

} // namespace qvncore
