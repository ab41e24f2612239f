#include "qvncore/QtSoundOutput.h"

#include "platform/ThreadsLeftRunning.h"
#include "qvncore/Logger.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QUrl>

namespace qvncore {

namespace {

// Lives on the output's thread; the player is made there on first use.
class SoundWorker : public QObject {
public:
    void play(const QString& file) {
        if (!player_) {
            player_ = new QMediaPlayer(this);
            output_ = new QAudioOutput(this);
            player_->setAudioOutput(output_);
            QObject::connect(player_, &QMediaPlayer::errorOccurred, this,
                             [](QMediaPlayer::Error, const QString& text) {
                                 Logger::warn("AudioPlayer: " + text.toStdString());
                             });
        }
        player_->stop();
        player_->setSource(QUrl::fromLocalFile(file));
        player_->play();
    }

private:
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
};

} // namespace

QtSoundOutput::QtSoundOutput() {
    hasDevice_ = !QMediaDevices::audioOutputs().isEmpty();
    if (!hasDevice_) {
        Logger::info("AudioPlayer: no audio device; sounds stay silent");
        return;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("Sounds");
    worker_ = new SoundWorker();
    worker_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

QtSoundOutput::~QtSoundOutput() {
    if (thread_) {
        // A thread still making its player (GStreamer reading its plugins) is not waited for.
        thread_->quit();
        platform::ThreadsLeftRunning::endOrLeave(std::move(thread_));
    }
}

void QtSoundOutput::play(const std::string& file) {
    if (!hasDevice_) {
        return;
    }
    auto* worker = static_cast<SoundWorker*>(worker_);
    QMetaObject::invokeMethod(
        worker, [worker, path = QString::fromStdString(file)] { worker->play(path); },
        Qt::QueuedConnection);
}

} // namespace qvncore
