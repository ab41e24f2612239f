#include "qvncore/VoiceCommander.h"

#include "qvncore/AudioResampler.h"
#include "qvncore/Logger.h"
#include "qvncore/SpeechRecognizer.h"
#include "qvncore/VoiceGrammar.h"
#include "qvncore/WorkspaceManager.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

namespace qvncore {

namespace {

// The recogniser is fed a tenth of a second at a time, as a microphone delivers it, so that a
// recording split into phrases by pauses is cut at those pauses.
constexpr size_t kChunkSamples = SpeechRecognizer::sampleRate / 10;

struct SharedState {
    std::mutex mutex;
    std::vector<VoiceCommander::Callback> callbacks;
    VoiceCommander::RecognizerFactory recognizerFactory;
    std::unique_ptr<QThread> thread;
};

SharedState& state() {
    static SharedState s;
    return s;
}

void report(VoiceCommander::Command command, const std::string& parameter) {
    std::vector<VoiceCommander::Callback> callbacks;
    {
        std::lock_guard lock(state().mutex);
        callbacks = state().callbacks;
    }
    for (auto callback : callbacks) {
        callback(command, parameter);
    }
}

// Lives on the listening thread: reads the audio as it comes and decodes it there.
class Listener : public QObject {
public:
    Listener(std::unique_ptr<QIODevice> recorded, QAudioFormat format,
             VoiceCommander::RecognizerFactory factory)
        : recorded_(std::move(recorded))
        , format_(format)
        , factory_(std::move(factory)) {}

    void start() {
        QAudioDevice microphone;
        if (!recorded_) {
            microphone = QMediaDevices::defaultAudioInput();
            if (microphone.isNull()) {
                Logger::info("[VoiceCommander] No microphone found; voice commands stay quiet");
                return;
            }
            QAudioFormat wanted;
            wanted.setSampleRate(SpeechRecognizer::sampleRate);
            wanted.setChannelCount(1);
            wanted.setSampleFormat(QAudioFormat::Int16);
            format_ = microphone.isFormatSupported(wanted) ? wanted : microphone.preferredFormat();
        }
        resampler_.emplace(format_, SpeechRecognizer::sampleRate);
        if (!resampler_->isValid()) {
            Logger::warn("[VoiceCommander] The audio input's format cannot be read; voice "
                         "commands stay quiet");
            return;
        }
        recognizer_ = factory_ ? factory_() : makePocketSphinxRecognizer();
        if (!recognizer_ || !recognizer_->problem().empty()) {
            Logger::warn("[VoiceCommander] Voice commands are unavailable: " +
                         (recognizer_ ? recognizer_->problem() : std::string("no recogniser")));
            recognizer_.reset();
            return;
        }
        if (recorded_) {
            connect(recorded_.get(), &QIODevice::readyRead, this, [this] { drain(*recorded_); });
            drain(*recorded_);
            return;
        }
        source_ = std::make_unique<QAudioSource>(microphone, format_);
        live_ = source_->start();
        if (live_ == nullptr || source_->error() != QAudio::NoError) {
            Logger::warn("[VoiceCommander] The microphone could not be opened; voice commands "
                         "stay quiet");
            source_.reset();
            live_ = nullptr;
            return;
        }
        connect(live_, &QIODevice::readyRead, this, [this] { drain(*live_); });
        Logger::info("[VoiceCommander] Listening to " + microphone.description().toStdString());
    }

    // Speech cut off by the stop is dropped: it was not finished.
    void stop() {
        if (source_) {
            source_->stop();
        }
    }

private:
    // The saved workspaces can change at any time; the grammar follows before each chunk.
    void updateNames() {
        std::vector<std::string> names = WorkspaceManager::savedWorkspaceNames();
        if (namesKnown_ && names == names_) {
            return;
        }
        names_ = std::move(names);
        namesKnown_ = true;
        const auto unspeakable = grammar_.setWorkspaceNames(
            names_, [this](const std::string& word) { return recognizer_->canSay(word); });
        recognizer_->setPhrases(grammar_.phrases());
        for (const auto& name : unspeakable) {
            if (reportedUnspeakable_.insert(name).second) {
                Logger::info("[VoiceCommander] Workspace \"" + name +
                             "\" cannot be opened by voice: the speech model does not know "
                             "how to say its name");
            }
        }
    }

    void deliver(const std::vector<std::string>& phrases) {
        for (const auto& phrase : phrases) {
            if (const auto result = grammar_.interpret(phrase)) {
                report(result->command, result->parameter);
            } else {
                report(VoiceCommander::Command::unknown, phrase);
            }
        }
    }

    void drain(QIODevice& device) {
        updateNames();
        const std::vector<int16_t> samples = resampler_->convert(device.readAll());
        for (size_t offset = 0; offset < samples.size(); offset += kChunkSamples) {
            const size_t count = std::min(kChunkSamples, samples.size() - offset);
            deliver(recognizer_->process(samples.data() + offset, count));
        }
        if (&device == recorded_.get() && !device.isSequential() && device.atEnd()) {
            deliver(recognizer_->finish());
        }
    }

    std::unique_ptr<QIODevice> recorded_;
    QAudioFormat format_;
    VoiceCommander::RecognizerFactory factory_;
    std::optional<AudioResampler> resampler_;
    std::unique_ptr<SpeechRecognizer> recognizer_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* live_ = nullptr;
    VoiceGrammar grammar_;
    std::vector<std::string> names_;
    bool namesKnown_ = false;
    std::set<std::string> reportedUnspeakable_;
};

void start(std::unique_ptr<QIODevice> recorded, QAudioFormat format) {
    std::lock_guard lock(state().mutex);
    if (state().thread) {
        return;
    }
    auto thread = std::make_unique<QThread>();
    thread->setObjectName("VoiceCommander");
    if (recorded) {
        recorded->moveToThread(thread.get());
    }
    auto* listener = new Listener(std::move(recorded), format, state().recognizerFactory);
    listener->moveToThread(thread.get());
    // Both run on the listening thread: the listener is made ready there and ends there.
    QObject::connect(thread.get(), &QThread::started, listener, [listener] { listener->start(); });
    QObject::connect(thread.get(), &QThread::finished, listener, [listener] {
        listener->stop();
        delete listener;
    });
    thread->start();
    state().thread = std::move(thread);
}

} // namespace

void VoiceCommander::subscribe(Callback callback) {
    std::lock_guard lock(state().mutex);
    auto& callbacks = state().callbacks;
    if (callback != nullptr &&
        std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) {
        callbacks.push_back(callback);
    }
}

void VoiceCommander::unsubscribe(Callback callback) {
    std::lock_guard lock(state().mutex);
    std::erase(state().callbacks, callback);
}

void VoiceCommander::startRecording() {
    start(nullptr, {});
}

void VoiceCommander::startRecording(std::unique_ptr<QIODevice> input, QAudioFormat format) {
    if (input) {
        start(std::move(input), format);
    }
}

void VoiceCommander::stopRecording() {
    std::unique_ptr<QThread> thread;
    {
        std::lock_guard lock(state().mutex);
        thread = std::move(state().thread);
    }
    if (thread) {
        thread->quit();
        thread->wait();
    }
}

bool VoiceCommander::isRecording() {
    std::lock_guard lock(state().mutex);
    return state().thread != nullptr;
}

void VoiceCommander::setRecognizerFactory(RecognizerFactory factory) {
    std::lock_guard lock(state().mutex);
    state().recognizerFactory = std::move(factory);
}

void VoiceCommander::shutdown() {
    stopRecording();
    std::lock_guard lock(state().mutex);
    state().callbacks.clear();
    state().recognizerFactory = nullptr;
}

} // namespace qvncore
