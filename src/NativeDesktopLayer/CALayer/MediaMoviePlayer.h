#pragma once

// The movie player on Qt Multimedia: decodes into a video sink, so every frame arrives as an
// image the foreground window draws, and plays no sound.

#include "NativeDesktopLayer/CALayer/MoviePlayer.h"

#include <QObject>

#include <memory>

class QMediaPlayer;
class QVideoSink;

class MediaMoviePlayer : public MoviePlayer {
public:
    MediaMoviePlayer();
    ~MediaMoviePlayer() override;

    void replaceCurrentItem(const QUrl& url, Callbacks callbacks) override;
    void play() override;
    void pause() override;

private:
    void reportEnd();
    void reportFailure(const std::string& error);

    std::unique_ptr<QObject> context_;
    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    Callbacks callbacks_;
    bool reported_ = true;
};
