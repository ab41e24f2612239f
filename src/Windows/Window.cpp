#include "Windows/Window.h"

#include "Managers/AppearanceManager.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "Utilities/WindowFrame.h"
#include "Windows/WindowCommands.h"
#include "platform/NSApplication.h"
#include "platform/NSScreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

#include <utility>
#include <vector>

using platform::CGRect;

namespace {

// The windows of ours that lie on the backdrop now, the front one last. There is one backdrop
// for all of them: when the front one goes (a dialog over the Explorer answered), the backdrop
// goes under the one left in front instead of going with it, so that one still dims the
// desktop and still hides on a click beside it.
std::vector<QPointer<Window>>& backdropOwners() {
    static std::vector<QPointer<Window>> owners;
    return owners;
}

void forgetBackdropOwner(const Window* window) {
    auto& owners = backdropOwners();
    std::erase_if(owners, [window](const QPointer<Window>& owner) {
        return owner.isNull() || owner.data() == window;
    });
}

} // namespace

Window::Window(bool usesBlur, bool preload)
    : usesBlur_(usesBlur)
    , preload_(preload) {
    if (!usesBlur_) {
        return;
    }
    blurGroupObserver_.emplace(qvncore::SettingsGroupType::explorerFocus,
                               [this](bool isOn) { blurGroupToggled(isOn); });
}

Window::~Window() {
    presenting_.reset();
    forgetBackdropOwner(this);
    // First, so a reaction already queued finds the controller gone.
    blurGroupObserver_.reset();
    fade_.stop();
    delete window_.data();
}

void Window::setWindow(QWidget* window, bool delegate) {
    if (window_ == window) {
        return;
    }
    delete window_.data();
    window_ = window;
    if (window_ && delegate) {
        window_->installEventFilter(this);
    }
    if (window_) {
        WindowCommands::attach(*window_);
    }
}

void Window::centerWindow() {
    const auto screen = platform::NSScreen::main();
    if (!window_ || !screen) {
        return;
    }
    const CGRect s = screen->frame;
    double w = window_->width();
    double h = window_->height();
    // Only a dimension the screen cannot hold shrinks; a window that fits keeps its size even
    // when it nearly fills the screen.
    if (s.width() < w) {
        w = 0.9 * s.width();
    }
    if (s.height() < h) {
        h = 0.9 * s.height();
    }
    WindowFrame::setFrame(*window_, CGRect(s.midX() - w / 2, s.midY() - h / 2, w, h));
    window_->update();
}

void Window::show() {
    // So the views see the current icon style and tint.
    AppearanceManager::shared().refresh();
    if (!window_) {
        return;
    }
    centerWindow();
    orderFrontAndFadeIn();
    showBlur();
}

void Window::orderFrontAndFadeIn() {
    if (!window_) {
        return;
    }
    rememberFocusBeforeShowing();
    const QWindow* handle = window_->windowHandle();
    const bool onScreen = window_->isVisible() && handle != nullptr && handle->isExposed();
    bringToFront();
    if (onScreen) {
        // Nothing new to paint: a window already on screen fades at once.
        finishPresenting();
        return;
    }
    presenting_ = std::make_unique<FirstPaintWatch>(*window_, kFirstPaintWait,
                                                    [this] { finishPresenting(); });
}

void Window::finishPresenting() {
    presenting_.reset();
    if (!window_) {
        return;
    }
    fade_.run(AnimationCurve::easeInOut(kFadeDuration),
              [window = window_, from = WindowFrame::alpha(*window_)](double progress) {
                  if (window) {
                      WindowFrame::setAlpha(*window, from + (1.0 - from) * progress);
                  }
              });
    if (std::exchange(backdropWanted_, false)) {
        showBlur();
    }
}

void Window::hide() {
    presenting_.reset();
    hideBlur();
    if (!window_) {
        return;
    }
    fade_.stop();
    const bool hadFocus = window_->isActiveWindow();
    // Out first: a window on screen whose opacity changes is drawn again, for nothing here.
    WindowFrame::orderOut(*window_);
    WindowFrame::setAlpha(*window_, 0.0);
    returnFocus(hadFocus);
}

void Window::rememberFocusBeforeShowing() {
    QWindow* focus = QGuiApplication::focusWindow();
    // Shown again while it has the focus: what it had before stays.
    if (focus != nullptr && focus == window_->windowHandle()) {
        return;
    }
    focusBefore_ = focus;
}

void Window::returnFocus(bool hadFocus) {
    QWindow* previous = focusBefore_.data();
    focusBefore_.clear();
    if (!hadFocus || previous == nullptr || !previous->isVisible() ||
        previous == window_->windowHandle()) {
        return;
    }
    // The program asks for the focus for its own window, so the focus the hidden window loses
    // meanwhile is not the program's loss.
    platform::NSApplication::activateIgnoringOtherApps();
    previous->requestActivate();
}

void Window::showBlur() {
    if (!isVisible() || !effectiveUsesBlur()) {
        return;
    }
    if (presenting_) {
        backdropWanted_ = true;
        return;
    }
    forgetBackdropOwner(this);
    backdropOwners().emplace_back(this);
    BlurWindowController::shared().show(WindowFrame::level(*window_) - 1);
}

void Window::hideBlur() {
    backdropWanted_ = false;
    if (!usesBlur_) {
        return;
    }
    auto& owners = backdropOwners();
    const bool wasInFront = owners.empty() || owners.back() == this;
    forgetBackdropOwner(this);
    if (!wasInFront) {
        return;
    }
    BlurWindowController::shared().hide();
    while (!owners.empty()) {
        const QPointer<Window> next = owners.back();
        owners.pop_back();
        if (next && next->isVisible()) {
            next->showBlur();
            return;
        }
    }
}

bool Window::isVisible() const {
    return window_ && window_->isVisible() && !window_->isMinimized();
}

bool Window::windowShouldClose() {
    hide();
    return false;
}

void Window::windowWillMiniaturize() {
    hideBlur();
}

void Window::windowDidDeminiaturize() {
    showBlur();
}

void Window::preloadViewHierarchy() {
    if (!preload_ || !window_) {
        return;
    }
    const CGRect frame = WindowFrame::frame(*window_);
    WindowFrame::setFrame(*window_, CGRect(-10000, -10000, frame.width(), frame.height()));
    // Shown and hidden again without ever reaching the screen: the widgets are polished and
    // laid out, so the first real show has nothing left to build.
    const bool wasHiddenFromScreen = window_->testAttribute(Qt::WA_DontShowOnScreen);
    window_->setAttribute(Qt::WA_DontShowOnScreen, true);
    window_->show();
    window_->hide();
    window_->setAttribute(Qt::WA_DontShowOnScreen, wasHiddenFromScreen);
}

void Window::bringToFront() {
    // Minimised with the window manager's button, a window stays iconic through a show and an
    // activation alike: only leaving the minimised state maps it again.
    if (window_->isMinimized()) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    if (window_->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        WindowFrame::orderFrontRegardless(*window_);
    } else {
        WindowFrame::makeKeyAndOrderFront(*window_);
    }
}

bool Window::effectiveUsesBlur() const {
    return usesBlur_ &&
           SettingsManager::shared().isGroupEnabled(qvncore::CategoryType::personalization,
                                                    qvncore::SettingsGroupType::explorerFocus);
}

void Window::blurGroupToggled(bool isOn) {
    if (!isVisible()) {
        return;
    }
    if (isOn) {
        showBlur();
    } else {
        hideBlur();
    }
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    if (event->type() == QEvent::Close) {
        if (!windowShouldClose()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
        const bool isMinimized = window_->isMinimized();
        if (isMinimized && !wasMinimized) {
            windowWillMiniaturize();
        } else if (wasMinimized && !isMinimized) {
            windowDidDeminiaturize();
        }
    }
    return false;
}
