#pragma once

// The blur backdrop: one borderless window over each screen's work area, laid one level below one
// of the program's own windows (the window base class asks for it) so the desktop behind that
// window is blurred and takes no clicks. One shared set of windows: whoever hides it hides it for
// all.
//
// Its opacity is the blur stepper's position / 100. Besides the window base class it answers
// three messages on the default centre: "qvnBlurModeOn" ("winLevel"), "qvnBlurModeOff" and
// "qvnBlurLevel" ("value" in percent and "index" into the stepper, both clamped into range), and
// follows screen changes while shown.
//
// A hide keeps its windows for the next show: a full-screen translucent window made anew for
// every showing of the Explorer cost its show more than the Explorer's own window (a new window
// for the window manager and the compositor, a new screen-sized backing store). Where the window
// system can, they are parked (WindowCompositing::park: still mapped, showing nothing), since
// even a window kept but hidden gets a new frame and new screen-sized buffers at each map.

#include "NativeDesktopLayer/CALayer/BlurContentView.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

#include <memory>
#include <vector>

class BlurWindowController {
public:
    static BlurWindowController& shared();

    BlurWindowController();
    ~BlurWindowController();
    BlurWindowController(const BlurWindowController&) = delete;
    BlurWindowController& operator=(const BlurWindowController&) = delete;

    // Shows the backdrop at `level`, or moves it there when it is shown already.
    void show(int level);
    // Takes every backdrop window off the screen (parked or hidden); nothing when none is shown.
    void hide();
    bool isBlurWindow(const QWidget* window) const;

    // The backdrop windows, one per screen in screen order; empty while hidden.
    std::vector<QWidget*> windows() const;
    // The level of the last show, kept across hides.
    int winLevel() const { return winLevel_; }

private:
    bool isVisible() const { return !windows_.empty(); }
    void rebuildCurrentScreens();
    void setupObservers();
    void applyBlurLevel(const QVariantMap& userInfo);

    std::vector<std::unique_ptr<BlurContentView>> windows_;
    // Hidden windows of an earlier show, taken again by the next one.
    std::vector<std::unique_ptr<BlurContentView>> spareWindows_;
    int winLevel_ = 0;
    // Cleared first on destruction, so work queued by an observer finds the controller gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
