#include "Windows/FirstPaintWatch.h"

#include "platform/Dispatch.h"

#include <QEvent>

#include <utility>

FirstPaintWatch::FirstPaintWatch(QWidget& window, double fallback, std::function<void()> done)
    : window_(&window)
    , call_(platform::dispatch::makeWorkItem(std::move(done)))
    , fallback_(platform::dispatch::makeWorkItem([this] { finish(); })) {
    window.installEventFilter(this);
    platform::dispatch::MainQueue::asyncAfter(fallback, fallback_);
}

FirstPaintWatch::~FirstPaintWatch() {
    call_->cancel();
    fallback_->cancel();
    if (window_) {
        window_->removeEventFilter(this);
    }
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event) {
    // The paint event reaches the window before its picture is flushed to the window system;
    // the call queued here runs after the flush.
    if (watched == window_ && event->type() == QEvent::Paint) {
        finish();
    }
    return false;
}

void FirstPaintWatch::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    fallback_->cancel();
    if (window_) {
        window_->removeEventFilter(this);
    }
    // Queued rather than called: the owner may delete this watch from its callback, and a watch
    // deleted before its turn cancels it.
    platform::dispatch::MainQueue::async(call_);
}
