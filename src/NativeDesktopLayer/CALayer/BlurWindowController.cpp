#include "NativeDesktopLayer/CALayer/BlurWindowController.h"

#include "NativeDesktopLayer/CALayer/BlurContentView.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Stepper.h"
#include "Utilities/WindowFrame.h"
#include "platform/Dispatch.h"
#include "platform/NSScreen.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/WindowLevels.h"

#include <QWindow>

#include <algorithm>
#include <limits>
#include <optional>

using platform::Delivery;
using platform::NotificationCenter;
using qvnshared::Stepper;
using qvnshared::StepperType;
namespace notifications = qvnshared::notifications;

namespace {

// A 32-bit integer of any integer type; anything else counts as absent.
std::optional<int> readInt32(const QVariantMap& userInfo, const char* key) {
    const std::optional<int64_t> number = userInfoInteger(userInfo, key);
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

double stepperAlpha() {
    return Stepper::getPosition(StepperType::blur) / 100.0;
}

std::unique_ptr<BlurContentView> makeBackdropWindow() {
    auto window = std::make_unique<BlurContentView>(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                                                 Qt::NoDropShadowWindowHint |
                                                                 Qt::WindowDoesNotAcceptFocus);
    window->setObjectName("BlurBackdropWindow");
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

void placeBackdropWindow(BlurContentView& window, const platform::NSScreen& screen, int level) {
    platform::WindowCompositing& compositing = platform::WindowCompositing::current();
    // A parked window is shown all along for Qt: the order-front of its level raises it.
    const bool parked = window.isVisible();
    // The work area, not the whole screen: the session's docks and taskbars stay in view and
    // take their clicks while the Explorer is shown (a window manager keeps a window out of
    // their struts anyway, and would push a screen-sized one partly off the screen).
    WindowFrame::setFrame(window, screen.visibleFrame);
    WindowFrame::setLevel(window, level);
    compositing.setBlurBehind(*WindowFrame::handle(window), true);
    window.updateFill();
    // Before it shows: a change of opacity on screen has the whole screen drawn again.
    WindowFrame::setAlpha(window, stepperAlpha());
    if (parked) {
        compositing.unpark(*WindowFrame::handle(window));
    } else {
        // It stays with the window system while parked: on every desktop, out of taskbars.
        compositing.prepareOverlayWindow(*WindowFrame::handle(window));
        WindowFrame::orderFrontRegardless(window);
    }
}

} // namespace

BlurWindowController& BlurWindowController::shared() {
    return platform::SharedInstances::get<BlurWindowController>();
}

BlurWindowController::BlurWindowController() {
    setupObservers();
}

BlurWindowController::~BlurWindowController() {
    lifetime_.reset();
    observers_.clear();
    hide();
}

void BlurWindowController::show(int level) {
    winLevel_ = level;
    if (isVisible()) {
        // Moved to the new level as they stand. Windows made anew in their place would take the
        // old ones off the screen, and a window manager that hands the keyboard on as a window
        // goes (xfwm4) would hand it from the window this backdrop is shown for (a dialog that
        // just took it) to the one behind.
        for (auto& window : windows_) {
            WindowFrame::setLevel(*window, level);
        }
        return;
    }
    for (const platform::NSScreen& screen : platform::NSScreen::screens()) {
        std::unique_ptr<BlurContentView> window;
        if (spareWindows_.empty()) {
            window = makeBackdropWindow();
        } else {
            window = std::move(spareWindows_.back());
            spareWindows_.pop_back();
        }
        placeBackdropWindow(*window, screen, level);
        windows_.push_back(std::move(window));
    }
}

void BlurWindowController::hide() {
    for (auto& window : windows_) {
        // Parked where the window system can, else ordered out; never closed: closing gives up
        // the native window, and the next show would make the window system build a
        // full-screen window and its buffers anew (a hidden one gets new buffers too).
        QWindow* handle = window->windowHandle();
        if (handle != nullptr && platform::WindowCompositing::current().park(*handle)) {
            platform::WindowLevels::shared().orderOut(handle);
        } else {
            WindowFrame::orderOut(*window);
        }
        spareWindows_.push_back(std::move(window));
    }
    windows_.clear();
}

bool BlurWindowController::isBlurWindow(const QWidget* window) const {
    return window != nullptr && std::any_of(windows_.begin(), windows_.end(),
                                            [window](const std::unique_ptr<BlurContentView>& w) {
                                                return w.get() == window;
                                            });
}

std::vector<QWidget*> BlurWindowController::windows() const {
    std::vector<QWidget*> out;
    for (const auto& window : windows_) {
        out.push_back(window.get());
    }
    return out;
}

void BlurWindowController::rebuildCurrentScreens() {
    if (!isVisible()) {
        return;
    }
    // New windows, not the spares: a rebuild is for screens or a level that changed.
    hide();
    spareWindows_.clear();
    show(winLevel_);
}

void BlurWindowController::applyBlurLevel(const QVariantMap& userInfo) {
    std::optional<int> value = readInt32(userInfo, notifications::keys::value);
    const std::optional<int> index = readInt32(userInfo, notifications::keys::index);
    if (index) {
        // Clamped into the table rather than wrapped: an index past the end means "the most
        // opaque", not "the least".
        const int clamped = std::clamp(*index, 0, Stepper::getLastIndex(StepperType::blur));
        value = Stepper::setIndex(StepperType::blur, clamped);
    }
    if (!value) {
        return;
    }
    const double alpha = std::clamp(*value, 0, 100) / 100.0;
    for (auto& window : windows_) {
        WindowFrame::setAlpha(*window, alpha);
    }
}

void BlurWindowController::setupObservers() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    // Every handler hops to the main queue, so a post from any thread is safe and the post
    // returns before the windows change.
    auto later = [this, alive](auto work) {
        platform::dispatch::MainQueue::async([this, alive, work] {
            if (!alive.expired()) {
                work(*this);
            }
        });
    };

    observers_.emplace_back(
        center, center.addObserver(platform::NSApplicationDidChangeScreenParametersNotification,
                                   Delivery::mainQueue, [later](const platform::Notification&) {
                                       later([](BlurWindowController& self) {
                                           self.rebuildCurrentScreens();
                                       });
                                   }));
    observers_.emplace_back(
        center, center.addObserver(
                    notifications::blurModeOnNotification, Delivery::inlineOnPostingThread,
                    [later](const platform::Notification& notification) {
                        const std::optional<int> level =
                            readInt32(notification.userInfo, notifications::keys::winLevel);
                        if (!level) {
                            return;
                        }
                        later([level = *level](BlurWindowController& self) { self.show(level); });
                    }));
    observers_.emplace_back(
        center,
        center.addObserver(notifications::blurModeOffNotification, Delivery::inlineOnPostingThread,
                           [later](const platform::Notification&) {
                               later([](BlurWindowController& self) { self.hide(); });
                           }));
    observers_.emplace_back(
        center, center.addObserver(
                    notifications::blurLevelNotification, Delivery::inlineOnPostingThread,
                    [later](const platform::Notification& notification) {
                        if (notification.userInfo.isEmpty()) {
                            return;
                        }
                        later([userInfo = notification.userInfo](BlurWindowController& self) {
                            self.applyBlurLevel(userInfo);
                        });
                    }));
}
