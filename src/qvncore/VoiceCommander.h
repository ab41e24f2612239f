#pragma once

// Spoken commands. While recording, the default microphone is listened to on a thread of its
// own and every recognised phrase is reported to the subscribers, on that thread, as a command
// value with a text parameter (the saved workspace's name for "open <name>"; see VoiceGrammar).
// Without a microphone, or without the speech model, one line is logged and nothing is reported.

#include <QAudioFormat>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qvncore {

class SpeechRecognizer;

class VoiceCommander {
public:
    enum class Command : int32_t {
        toggleExplorer = 0,
        closeExplorer = 1,
        previousWorkspace = 2,
        nextWorkspace = 3,
        navigateToWorkspace = 4,
        onePanel = 5,
        twoPanels = 6,
        threePanels = 7,
        noPanels = 8,
        focusDesktop = 9,
        openPermissions = 10,
        cycleDimming = 11,
        unknown = 12,
    };

    // Called on the listening thread; the parameter is UTF-8 text as bytes.
    using Callback = void (*)(Command command, const std::string& parameter);

    // A callback is held once, however often it subscribes.
    static void subscribe(Callback callback);
    static void unsubscribe(Callback callback);

    // Starts listening to the default microphone and returns at once: the microphone is looked
    // for and the speech model loaded on the listening thread. Nothing while already listening.
    static void startRecording();
    // Stops listening and waits for the listening thread to end. Never from a callback.
    static void stopRecording();
    static bool isRecording();

    // Listens to `input` (audio in `format`) instead of the microphone, through the same
    // conversion and recognition. A source that ends is decided to its last utterance.
    static void startRecording(std::unique_ptr<QIODevice> input, QAudioFormat format);
    // The recogniser of the recordings started from now on; empty restores PocketSphinx.
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>()>;
    static void setRecognizerFactory(RecognizerFactory factory);

    // Core internals: at shutdown, listening stops and the subscribers are forgotten.
    static void shutdown();
};

} // namespace qvncore
