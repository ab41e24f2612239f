// Spoken commands inside the core: the phrases and how they map to commands, the conversion of
// audio as a device delivers it, the listening thread with a scripted recogniser, and a real
// recording (tests/data/voice-commands.wav, made by scripts/make-voice-clip) decoded by
// PocketSphinx through the same path as the microphone's audio.

#include "qvncore/VoiceCommander.h"
#include "qvncore/AudioResampler.h"
#include "qvncore/SpeechRecognizer.h"
#include "qvncore/VoiceGrammar.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QThread>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>

using quorvane::testing::QuorvaneTest;
using qvncore::AudioResampler;
using qvncore::VoiceGrammar;
using Command = qvncore::VoiceCommander::Command;

namespace {

// --- The phrases ---

TEST(VoiceGrammar, NamesAreSpokenAsLowerCaseWordsWithDigitsAsWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Reading", "reading"},
        {"Garden Project", "garden project"},
        {"My_Garden-Project!", "my garden project"},
        {"Plan 2", "plan two"},
        {"Q3 plans", "q three plans"},
        {"Don't Panic", "don't panic"},
        {"Caf\u00E9", "caf\u00E9"},
        {"--- ...", ""},
        {"", ""},
    };
    for (const auto& [name, words] : cases) {
        EXPECT_EQ(VoiceGrammar::spokenWords(name), words) << name;
    }
}

TEST(VoiceGrammar, EveryCommandButUnknownHasAPhraseAndPhrasesMapBack) {
    std::set<Command> covered;
    VoiceGrammar grammar;
    for (const auto& [phrase, command] : VoiceGrammar::commandPhrases()) {
        covered.insert(command);
        EXPECT_EQ(grammar.interpret(phrase), (VoiceGrammar::Result{command, ""})) << phrase;
    }
    // Opening a workspace is "open" and a saved name.
    covered.insert(Command::navigateToWorkspace);
    EXPECT_EQ(covered.size(), 12u);
    EXPECT_FALSE(covered.contains(Command::unknown));
}

TEST(VoiceGrammar, SavedNamesBecomeOpenPhrasesUnlessTheyCannotBeSaid) {
    const std::set<std::string> dictionary = {"reading", "garden", "project",
                                              "plan",    "two",    "permissions"};
    VoiceGrammar grammar;
    const auto unspeakable = grammar.setWorkspaceNames(
        {"Reading", "Garden Project", "Qzxv", "", "garden-project", "Plan 2", "Permissions"},
        [&](const std::string& word) { return dictionary.contains(word); });
    EXPECT_EQ(unspeakable, (std::vector<std::string>{"Qzxv", ""}));

    const auto phrases = grammar.phrases();
    const std::vector<std::string> tail(phrases.end() - 4, phrases.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"open reading", "open garden project",
                                              "open plan two", "open permissions"}));
    struct Case {
        const char* phrase;
        std::optional<VoiceGrammar::Result> result;
    };
    const Case cases[] = {
        {"open reading", VoiceGrammar::Result{Command::navigateToWorkspace, "Reading"}},
        // Spoken like an earlier name: the earlier one answers.
        {"open garden project",
         VoiceGrammar::Result{Command::navigateToWorkspace, "Garden Project"}},
        {"open plan two", VoiceGrammar::Result{Command::navigateToWorkspace, "Plan 2"}},
        // A fixed phrase comes before a workspace of the same name.
        {"open permissions", VoiceGrammar::Result{Command::openPermissions, ""}},
        {"open qzxv", std::nullopt},
        {"open", std::nullopt},
        {"next  workspace", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grammar.interpret(c.phrase), c.result) << c.phrase;
    }
}

// --- Audio conversion ---

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sampleFormat);
    return f;
}

template <class T> QByteArray bytesOf(const std::vector<T>& values) {
    return QByteArray(reinterpret_cast<const char*>(values.data()),
                      static_cast<qsizetype>(values.size() * sizeof(T)));
}

TEST(AudioResampler, SixteenKilohertzMonoPassesThroughAcrossChunks) {
    AudioResampler resampler(format(16000, 1, QAudioFormat::Int16), 16000);
    ASSERT_TRUE(resampler.isValid());
    const std::vector<int16_t> input = {0, 100, -200, 300, 32767, -32768, 7, 8, 9, 10};
    const QByteArray bytes = bytesOf(input);
    std::vector<int16_t> output;
    // Split inside a sample, too: a partial frame waits for the rest.
    for (const auto& chunk : {bytes.left(5), bytes.mid(5, 9), bytes.mid(14)}) {
        const auto part = resampler.convert(chunk);
        output.insert(output.end(), part.begin(), part.end());
    }
    // The last sample waits for the next chunk, which it might need.
    EXPECT_EQ(output, std::vector<int16_t>(input.begin(), input.end() - 1));
}

TEST(AudioResampler, ChannelsAreAveragedAndTheRateChanged) {
    // 48 kHz stereo float: left a 1 kHz tone, right its negation plus an offset of 0.5.
    AudioResampler resampler(format(48000, 2, QAudioFormat::Float), 16000);
    std::vector<float> frames;
    for (int i = 0; i < 4800; ++i) {
        const float tone = 0.4f * static_cast<float>(std::sin(2 * M_PI * 1000 * i / 48000.0));
        frames.push_back(tone);
        frames.push_back(0.5f - tone);
    }
    std::vector<int16_t> output;
    for (int part = 0; part < 4; ++part) {
        const auto chunk = bytesOf(frames).mid(part * 9600, 9600);
        const auto samples = resampler.convert(chunk);
        output.insert(output.end(), samples.begin(), samples.end());
    }
    // A tenth of a second at 16 kHz.
    EXPECT_EQ(output.size(), 1600u);
    for (int16_t sample : output) {
        EXPECT_NEAR(sample, 8192, 2); // (tone + 0.5 - tone) / 2 = 0.25 of full scale
    }
}

TEST(AudioResampler, UnsignedBytesAndTwentyTwoKilohertzAreRead) {
    AudioResampler resampler(format(22050, 1, QAudioFormat::UInt8), 16000);
    const std::vector<uint8_t> second(22050, 192); // about half of full scale, positive
    const auto output = resampler.convert(bytesOf(second));
    EXPECT_EQ(output.size(), 16000u);
    EXPECT_NEAR(output.front(), 16384, 500);
    EXPECT_NEAR(output.back(), 16384, 500);
}

TEST(AudioResampler, AnUnknownFormatGivesNothing) {
    AudioResampler resampler(QAudioFormat{}, 16000);
    EXPECT_FALSE(resampler.isValid());
    EXPECT_TRUE(resampler.convert(QByteArray(64, '\1')).empty());
}

// --- The listening thread ---

struct Heard {
    Command command;
    std::string parameter;
    bool onListeningThread;
    bool operator==(const Heard&) const = default;
};

std::mutex heardMutex;
std::vector<Heard> heardList;
QThread* testThread = nullptr;

void record(Command command, const std::string& parameter) {
    std::lock_guard lock(heardMutex);
    heardList.push_back({command, parameter, QThread::currentThread() != testThread});
}

std::vector<Heard> heard() {
    std::lock_guard lock(heardMutex);
    return heardList;
}

// Answers its scripted phrases, one for each piece of audio it is fed, and remembers the
// phrases it was told to listen for.
class ScriptedRecognizer : public qvncore::SpeechRecognizer {
public:
    struct Script {
        std::mutex mutex;
        std::deque<std::string> phrases;
        std::vector<std::string> listenedFor;
        std::set<std::string> dictionary;
        std::string problem;
        int fed = 0;
    };
    explicit ScriptedRecognizer(std::shared_ptr<Script> script)
        : script_(std::move(script)) {}

    std::string problem() const override { return script_->problem; }
    bool canSay(const std::string& word) const override {
        return script_->dictionary.contains(word);
    }
    void setPhrases(const std::vector<std::string>& phrases) override {
        std::lock_guard lock(script_->mutex);
        script_->listenedFor = phrases;
    }
    std::vector<std::string> process(const int16_t*, size_t) override {
        std::lock_guard lock(script_->mutex);
        ++script_->fed;
        if (script_->phrases.empty()) {
            return {};
        }
        std::string phrase = script_->phrases.front();
        script_->phrases.pop_front();
        return {phrase};
    }
    std::vector<std::string> finish() override { return {}; }

private:
    std::shared_ptr<Script> script_;
};

class VoiceCommanderTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        testThread = QThread::currentThread();
        {
            std::lock_guard lock(heardMutex);
            heardList.clear();
        }
        qvncore::VoiceCommander::subscribe(&record);
        script = std::make_shared<ScriptedRecognizer::Script>();
        script->dictionary = {"garden", "project", "reading", "music"};
        qvncore::VoiceCommander::setRecognizerFactory(
            [s = script] { return std::make_unique<ScriptedRecognizer>(s); });
    }
    void TearDown() override {
        qvncore::VoiceCommander::stopRecording();
        qvncore::VoiceCommander::unsubscribe(&record);
        qvncore::VoiceCommander::setRecognizerFactory(nullptr);
        QuorvaneTest::TearDown();
    }

    static void saveWorkspaces(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            ASSERT_TRUE(qvncore::WorkspaceManager::saveAs(name, true));
        }
    }

    // Plays `seconds` of 16 kHz silence to the commander, to its end.
    static void listenToSilence(double seconds) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(QByteArray(static_cast<qsizetype>(seconds * 16000) * 2, '\0'));
        buffer->open(QIODevice::ReadOnly);
        qvncore::VoiceCommander::startRecording(std::move(buffer),
                                                format(16000, 1, QAudioFormat::Int16));
        // The recording is read and decided as the listening thread starts.
        qvncore::VoiceCommander::stopRecording();
    }

    std::shared_ptr<ScriptedRecognizer::Script> script;
};

TEST_F(VoiceCommanderTest, RecognisedPhrasesAreReportedOnTheListeningThread) {
    saveWorkspaces({"Garden Project", "Qzxv Plans"});
    script->phrases = {"next workspace", "open garden project", "two panels", "mumble"};
    listenToSilence(1.0);

    EXPECT_EQ(heard(), (std::vector<Heard>{{Command::nextWorkspace, "", true},
                                           {Command::navigateToWorkspace, "Garden Project", true},
                                           {Command::twoPanels, "", true},
                                           {Command::unknown, "mumble", true}}));
    // A tenth of a second at a time.
    EXPECT_EQ(script->fed, 10);
    // It listened for the fixed phrases and the saved names it can say.
    EXPECT_EQ(script->listenedFor.size(), VoiceGrammar::commandPhrases().size() + 1);
    EXPECT_EQ(script->listenedFor.back(), "open garden project");
    EXPECT_EQ(
        log().count("[VoiceCommander] Workspace \"Qzxv Plans\" cannot be opened by voice: the "
                    "speech model does not know how to say its name"),
        1);
}

TEST_F(VoiceCommanderTest, AWorkspaceSavedWhileListeningIsHeardFromTheNextPieceOn) {
    script->phrases = {"open music"};
    listenToSilence(0.1);
    saveWorkspaces({"Music"});
    script->phrases = {"open music"};
    listenToSilence(0.1);
    EXPECT_EQ(heard(), (std::vector<Heard>{{Command::unknown, "open music", true},
                                           {Command::navigateToWorkspace, "Music", true}}));
}

TEST_F(VoiceCommanderTest, SubscribersAreHeldOnceAndLeaveByUnsubscribing) {
    qvncore::VoiceCommander::subscribe(&record);
    script->phrases = {"cycle dimming"};
    listenToSilence(0.1);
    EXPECT_EQ(heard().size(), 1u);
    qvncore::VoiceCommander::unsubscribe(&record);
    script->phrases = {"cycle dimming"};
    listenToSilence(0.1);
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(VoiceCommanderTest, ARecogniserThatCannotListenIsLoggedOnceAndReportsNothing) {
    script->problem = "the speech model is not installed";
    script->phrases = {"next workspace"};
    listenToSilence(0.5);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(
        log().count("[VoiceCommander] Voice commands are unavailable: the speech model is not "
                    "installed"),
        1);
}

TEST_F(VoiceCommanderTest, WithoutAMicrophoneOneLineIsLoggedAndNothingElseHappens) {
    if (!QMediaDevices::defaultAudioInput().isNull()) {
        GTEST_SKIP() << "this machine has a microphone";
    }
    script->phrases = {"next workspace"};
    qvncore::VoiceCommander::startRecording();
    qvncore::VoiceCommander::startRecording(); // already listening: nothing
    EXPECT_TRUE(qvncore::VoiceCommander::isRecording());
    qvncore::VoiceCommander::stopRecording();
    EXPECT_FALSE(qvncore::VoiceCommander::isRecording());
    EXPECT_EQ(log().count("[VoiceCommander] No microphone found; voice commands stay quiet"), 1);
    EXPECT_EQ(script->fed, 0);
    EXPECT_TRUE(heard().empty());
}

// --- Real speech ---

struct Wave {
    QAudioFormat format;
    qint64 dataOffset = 0;
};

// The format and where the samples start, from a PCM WAV file's chunks.
std::optional<Wave> readWaveHeader(QFile& file) {
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    Wave wave;
    bool haveFormat = false;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) {
            return std::nullopt;
        }
        uint32_t size = 0;
        std::memcpy(&size, chunk.constData() + 4, sizeof size);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            uint16_t channels = 0;
            uint32_t rate = 0;
            uint16_t bits = 0;
            std::memcpy(&channels, fmt.constData() + 2, sizeof channels);
            std::memcpy(&rate, fmt.constData() + 4, sizeof rate);
            std::memcpy(&bits, fmt.constData() + 14, sizeof bits);
            if (bits != 16) {
                return std::nullopt;
            }
            wave.format = format(static_cast<int>(rate), channels, QAudioFormat::Int16);
            haveFormat = true;
        } else if (chunk.startsWith("data")) {
            wave.dataOffset = file.pos();
            return haveFormat ? std::optional<Wave>(wave) : std::nullopt;
        } else {
            file.seek(file.pos() + size);
        }
    }
    return std::nullopt;
}

TEST_F(VoiceCommanderTest, PocketSphinxRecognisesTheRecordedCommandsAndWorkspaceNames) {
    qvncore::VoiceCommander::setRecognizerFactory(nullptr);
    if (!qvncore::makePocketSphinxRecognizer()->problem().empty()) {
        GTEST_SKIP() << "the PocketSphinx model is not installed";
    }
    const QString dataDirectory = QStringLiteral(QUORVANE_TEST_DATA_DIR);
    QFile phrasesFile(dataDirectory + "/voice-commands.txt");
    ASSERT_TRUE(phrasesFile.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<std::string> spoken;
    for (const auto& line : QString::fromUtf8(phrasesFile.readAll()).split('\n')) {
        if (!line.trimmed().isEmpty()) {
            spoken.push_back(line.trimmed().toStdString());
        }
    }
    // What each spoken phrase must give, in the order of the recording.
    const std::vector<Heard> expected = {
        {Command::toggleExplorer, "", true},
        {Command::closeExplorer, "", true},
        {Command::previousWorkspace, "", true},
        {Command::nextWorkspace, "", true},
        {Command::onePanel, "", true},
        {Command::twoPanels, "", true},
        {Command::threePanels, "", true},
        {Command::noPanels, "", true},
        {Command::focusDesktop, "", true},
        {Command::openPermissions, "", true},
        {Command::cycleDimming, "", true},
        {Command::navigateToWorkspace, "Reading", true},
        {Command::navigateToWorkspace, "Garden Project", true},
        {Command::navigateToWorkspace, "Music", true},
    };
    ASSERT_EQ(spoken.size(), expected.size()) << "the phrase list and this table differ";

    saveWorkspaces({"Reading", "Garden Project", "Music"});
    auto file = std::make_unique<QFile>(dataDirectory + "/voice-commands.wav");
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    const auto wave = readWaveHeader(*file);
    ASSERT_TRUE(wave) << "not a 16-bit PCM WAV file";
    file->seek(wave->dataOffset);
    qvncore::VoiceCommander::startRecording(std::move(file), wave->format);
    qvncore::VoiceCommander::stopRecording();

    // Each expected result found in order counts; a phrase heard as another command is wrong.
    const auto results = heard();
    int commands = 0;
    int names = 0;
    size_t next = 0;
    for (const auto& result : results) {
        const auto match =
            std::find(expected.begin() + static_cast<std::ptrdiff_t>(next), expected.end(), result);
        if (match == expected.end()) {
            ADD_FAILURE() << "heard " << static_cast<int>(result.command) << " \""
                          << result.parameter << "\" where it was not said";
            continue;
        }
        next = static_cast<size_t>(match - expected.begin()) + 1;
        (result.command == Command::navigateToWorkspace ? names : commands) += 1;
    }
    std::printf("[ voice    ] recognised %d of 11 fixed commands and %d of 3 workspace names\n",
                commands, names);
    // Synthetic speech is clear; a miss or two is the recogniser's, more is a fault of ours.
    EXPECT_GE(commands + names, 12);
}

} // namespace
