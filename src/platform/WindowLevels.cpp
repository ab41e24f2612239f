#include "platform/WindowLevels.h"

#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>

#include <algorithm>

namespace platform {

namespace {

// Kept on the window itself, so a level outlives no window and needs no bookkeeping.
constexpr const char* kLevelProperty = "qvnWindowLevel";

} // namespace

bool hasWindowSystem() {
    const QString platformName = QGuiApplication::platformName();
    return platformName != "offscreen" && platformName != "minimal";
}

class WindowLevels::ActivationFilter : public QObject {
public:
    explicit ActivationFilter(WindowLevels& levels)
        : levels_(levels) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window manager raises a window it activates, and one a person presses in before
        // the press reaches it; a window that takes no focus (the blur backdrop) is raised all
        // the same, over the windows of ours that belong in front of it. Neither event comes of a
        // restack, so it never feeds itself.
        const bool raisedByWindowManager =
            event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress;
        if (raisedByWindowManager && watched->isWindowType()) {
            levels_.restackFrom(static_cast<QWindow*>(watched), Shown::before);
        }
        return false;
    }

private:
    WindowLevels& levels_;
};

WindowLevels& WindowLevels::shared() {
    return SharedInstances::get<WindowLevels>();
}

WindowLevels::WindowLevels()
    : activationFilter_(std::make_unique<ActivationFilter>(*this)) {}

WindowLevels::~WindowLevels() {
    for (const auto& window : order_) {
        if (window) {
            window->removeEventFilter(activationFilter_.get());
        }
    }
}

void WindowLevels::setLevel(QWindow* window, int level) {
    if (window == nullptr) {
        return;
    }
    window->setProperty(kLevelProperty, level);
    const bool above = level > NSWindowLevel::normal;
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != above) {
        window->setFlag(Qt::WindowStaysOnTopHint, above);
    }
    if (window->isVisible()) {
        orderFront(window, Shown::before);
    }
}

int WindowLevels::level(const QWindow* window) const {
    if (window == nullptr) {
        return NSWindowLevel::normal;
    }
    const QVariant value = window->property(kLevelProperty);
    return value.isValid() ? value.toInt() : NSWindowLevel::normal;
}

void WindowLevels::orderFront(QWindow* window, Shown shown) {
    if (window == nullptr) {
        return;
    }
    prune();
    std::erase(order_, window);
    // In front of every window of its own level and lower, behind the first of a higher level.
    const int own = level(window);
    auto position = std::find_if(order_.begin(), order_.end(),
                                 [&](const QPointer<QWindow>& w) { return level(w) > own; });
    order_.insert(position, window);
    // Installing twice keeps one filter.
    window->removeEventFilter(activationFilter_.get());
    window->installEventFilter(activationFilter_.get());
    restackFrom(window, shown);
}

void WindowLevels::orderOut(QWindow* window) {
    std::erase(order_, window);
    prune();
}

std::vector<QWindow*> WindowLevels::orderedWindows() const {
    std::vector<QWindow*> out;
    for (const auto& window : order_) {
        if (window && window->isVisible()) {
            out.push_back(window.data());
        }
    }
    return out;
}

void WindowLevels::prune() {
    std::erase_if(order_, [](const QPointer<QWindow>& w) { return w.isNull() || !w->isVisible(); });
}

void WindowLevels::restackFrom(QWindow* window, Shown shown) {
    // The window system knows only "raise" (to the top): raising back to front leaves the front
    // one on top, and each raise stands a window in front of all the others for a moment. So
    // only `window` (just shown, or just raised by the window manager that activated it) and
    // the windows that belong in front of it are raised: those behind it already stand behind
    // it, and raising them would put them in front of it until it was raised again (a press in
    // that moment, on the Explorer just focused again, would reach the blur backdrop).
    const std::vector<QWindow*> windows = orderedWindows();
    const auto from = std::find(windows.begin(), windows.end(), window);
    // Each raise the window manager carries out has the compositor draw the screen again, even
    // one that moves nothing: a backdrop shown again just behind the window it was left behind.
    if (shown == Shown::before && !raise_ && from != windows.end() && hasWindowSystem() &&
        WindowCompositing::current().standInFrontInOrder(
            std::vector<QWindow*>(from, windows.end()))) {
        return;
    }
    for (auto it = from; it != windows.end(); ++it) {
        if (raise_) {
            raise_(**it);
        } else if (hasWindowSystem()) {
            WindowCompositing::current().raise(**it);
        }
    }
}

} // namespace platform
