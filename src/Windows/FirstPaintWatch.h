#pragma once

// Calls back once a shown window has painted itself and its picture has gone to the window
// system: on the main queue's next turn after the window's first paint, or after `fallback`
// seconds when no paint comes (a window manager that never maps the window, a window already
// drawn). Destroying the watch cancels the call.
//
// A window that is shown has to be mapped by the window manager and painted by us before anyone
// sees it; what else comes with a show (a fade, a full-screen backdrop the compositor must draw)
// waits for this, so it does not compete with the window's own first frame.
//
// Main thread only.

#include "platform/DispatchWorkItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, double fallback, std::function<void()> done);
    ~FirstPaintWatch() override;
    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Queues the call once, whichever of the paint and the fallback comes first.
    void finish();

    QPointer<QWidget> window_;
    platform::dispatch::WorkItemPtr call_;
    platform::dispatch::WorkItemPtr fallback_;
    bool finished_ = false;
};
