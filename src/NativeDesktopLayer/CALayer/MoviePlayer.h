#pragma once

// The foreground window's movie player, the stand-in for the platform's media player: it plays
// one item at a time, hands each decoded frame over for drawing and reports the end or the
// failure of the item it plays. The program plays with Qt Multimedia (MediaMoviePlayer); tests
// install a scripted player.

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class MoviePlayer {
public:
    struct Callbacks {
        std::function<void(const QImage&)> frame;
        std::function<void()> ended;
        std::function<void(const std::string& error)> failed;
    };
    using Factory = std::function<std::unique_ptr<MoviePlayer>()>;

    virtual ~MoviePlayer() = default;

    // Makes `url` the current item (none for an empty URL), reported on through `callbacks`.
    // The item it replaces reports nothing more, and neither does an item after its end or
    // failure was reported once.
    virtual void replaceCurrentItem(const QUrl& url, Callbacks callbacks) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
};
