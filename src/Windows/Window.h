#pragma once

// Base of the program's own window controllers (the Explorer, the dialogs, the About window).
//
// A subclass builds its top-level widget once (size, content, level through
// WindowFrame::setLevel), hands it to setWindow() and, with `preload`, calls
// preloadViewHierarchy() right after, so the first real show is immediate. show() presents it
// the one uniform way: refresh the icon appearance, centre it on the main screen (shrinking a
// dimension the screen cannot hold to 0.9 of the screen's), bring it to the front and fade it
// in, then lay the blur backdrop one level below it when the controller uses blur and the blur
// settings group (personalization, explorer focus) is on. The fade and the backdrop start once
// the window has painted its first picture after the show (FirstPaintWatch): until then the
// window manager maps it and we paint it without the compositor also drawing a fading window
// and a full-screen backdrop, which made the window's first frame come late. hide() takes the
// backdrop away, drops the alpha to 0 and orders the window out at once. The close button hides
// instead of closing; minimising takes the backdrop away and restoring lays it again.
//
// A window of ours hidden while it holds the keyboard focus hands the focus back to the window
// of ours that had it when this one was shown, if that one is still on screen: the program stays
// the active one, as it does when one of its dialogs closes over another of its windows. Without
// that, the window system gives the focus to whatever it likes a moment later, and the gap
// reads as the program losing the focus (the Explorer hides itself on that).
//
// Main thread only. A controller lives as long as its process-wide instance; it owns its window.

#include "Components/DesignSystem/ViewAnimation.h"
#include "Managers/SettingsGroupToggleObserver.h"
#include "Windows/FirstPaintWatch.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

class Window : public QObject {
public:
    Window(bool usesBlur, bool preload);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The managed window; none until the subclass sets it.
    QWidget* window() const { return window_; }
    // Takes ownership of a top-level widget. With `delegate` this controller handles its close
    // button (windowShouldClose) and follows its minimising.
    void setWindow(QWidget* window, bool delegate = true);

    bool usesBlur() const { return usesBlur_; }
    bool preload() const { return preload_; }

    void centerWindow();
    virtual void show();
    void hide();
    void showBlur();
    void hideBlur();
    // The window exists, is shown and is not minimised.
    bool isVisible() const;

    // The close button: hides and answers false (the window stays). Dialogs may answer
    // otherwise.
    virtual bool windowShouldClose();
    void windowWillMiniaturize();
    void windowDidDeminiaturize();

    void preloadViewHierarchy();

    // Length of the fade-in.
    static constexpr double kFadeDuration = 0.25;
    // How long the fade and the backdrop wait for the shown window's first paint at most.
    static constexpr double kFirstPaintWait = 0.1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Orders the window front (key when it can be) and fades it in from its current alpha.
    void orderFrontAndFadeIn();

private:
    void bringToFront();
    // Starts the fade-in, and lays the backdrop when one was asked for meanwhile.
    void finishPresenting();
    bool effectiveUsesBlur() const;
    void blurGroupToggled(bool isOn);

    void rememberFocusBeforeShowing();
    void returnFocus(bool hadFocus);

    const bool usesBlur_;
    const bool preload_;
    QPointer<QWidget> window_;
    // The window of ours that had the keyboard focus when this one was shown.
    QPointer<QWindow> focusBefore_;
    ViewAnimation fade_;
    // Set from a show until the window's first paint; showBlur() meanwhile only notes the wish.
    std::unique_ptr<FirstPaintWatch> presenting_;
    bool backdropWanted_ = false;
    std::optional<SettingsGroupToggleObserver> blurGroupObserver_;
};
