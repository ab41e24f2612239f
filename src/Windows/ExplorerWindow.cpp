#include "Windows/ExplorerWindow.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/MenuBarManager.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/ApplicationIdentity.h"
#include "Utilities/WindowFrame.h"
#include "Windows/ExplorerDetailScreens.h"
#include "Windows/ExplorerView.h"
#include "platform/Dispatch.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

using platform::CGRect;

namespace {

constexpr int kContentWidth = 1024;
constexpr int kContentHeight = 620;

// The user defaults: the program's settings file under XDG_CONFIG_HOME.
QSettings userDefaults() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, filesFolderName(),
                     "UserDefaults");
}

QString frameKey() {
    return QStringLiteral("NSWindow Frame ") + QString::fromLatin1(ExplorerWindow::kFrameName);
}

// "x y width height", bottom-left based, as the frame is kept.
QString frameText(const CGRect& frame) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(frame.minX())
        .arg(frame.minY())
        .arg(frame.width())
        .arg(frame.height());
}

std::optional<CGRect> frameFrom(const QString& text) {
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        // "nan" and "inf" read as numbers, and no window can stand there.
        if (!ok || !std::isfinite(values[i])) {
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return CGRect(values[0], values[1], values[2], values[3]);
}

} // namespace

// Presses delivered to the program's own windows: one on a blur backdrop hides the Explorer.
// Each press reaches the native window before its widgets, once, so the filter looks at the
// windows only. The press itself goes on to the backdrop, unless it lay on the tray icon.
class ExplorerWindow::LocalMouseMonitor : public QObject {
public:
    explicit LocalMouseMonitor(ExplorerWindow& explorer)
        : explorer_(&explorer) {
        qApp->installEventFilter(this);
    }
    ~LocalMouseMonitor() override {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::NonClientAreaMouseButtonPress) {
            return false;
        }
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !isBlurWindow(window)) {
            return false;
        }
        // The backdrop covers the tray: a press where the tray icon shows goes on to the icon,
        // and the backdrop must not see it as well (a press outside an open menu closes it).
        if (platform::SharedInstances::exists<MenuBarManager>() &&
            MenuBarManager::shared().passPressToStatusItem(*static_cast<QMouseEvent*>(event))) {
            hideOnceMenuCloses();
            return true;
        }
        hideExplorer();
        return false;
    }

private:
    void hideExplorer() {
        if (!explorer_ || !explorer_->autoHideGuard()) {
            return;
        }
        qvncore::Logger::info("[Explorer] Hiding: clicked blur window");
        explorer_->hideLater();
    }

    // The Explorer goes once the menu the icon opened closes, so a window that the chosen entry
    // opens is not left behind it. Hidden at once, it would take the menu with it: Qt closes an
    // open menu when the program stops being the active one.
    void hideOnceMenuCloses() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            hideExplorer();
            return;
        }
        connect(
            menu, &QMenu::aboutToHide, this, [this] { hideExplorer(); }, Qt::SingleShotConnection);
    }

    static bool isBlurWindow(const QWindow* window) {
        const BlurWindowController& blur = BlurWindowController::shared();
        for (const QWidget* backdrop : blur.windows()) {
            if (backdrop->windowHandle() == window) {
                return blur.isBlurWindow(backdrop);
            }
        }
        return false;
    }

    QPointer<ExplorerWindow> explorer_;
};

ExplorerWindow& ExplorerWindow::shared() {
    return platform::SharedInstances::get<ExplorerWindow>();
}

void ExplorerWindow::connectToPresenter() {
    // Not owned: the window lives as long as its shared instance and disconnects itself when it
    // goes.
    ExplorerPresenter::shared().connect(std::shared_ptr<ExplorerPresenter::Explorer>(
        &shared(), [](ExplorerPresenter::Explorer*) {}));
}

ExplorerWindow::ExplorerWindow()
    : Window(/*usesBlur*/ true, /*preload*/ true) {
    ExplorerDetailScreens::createSharedModels();
    createExplorer();
}

ExplorerWindow::~ExplorerWindow() {
    if (pendingFrameSave_) {
        pendingFrameSave_->cancel();
    }
    focusMonitors_.clear();
    ExplorerPresenter::shared().disconnect(this);
}

void ExplorerWindow::createExplorer() {
    if (Window::window()) {
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(kFrameName);
    window->resize(kContentWidth, kContentHeight);
    WindowFrame::setLevel(*window, ExplorerPresenter::kWindowLevel);
    WindowFrame::setAlpha(*window, 0.0);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ExplorerView(window);
    layout->addWidget(view_);
    setWindow(window);
    restoreFrame();
    installFocusMonitors();
    preloadViewHierarchy();
    ExplorerDetailScreens::preloadScreens();
    frameAutosave_ = true;
}

void ExplorerWindow::restoreFrame() {
    QWidget* window = Window::window();
    const std::optional<CGRect> saved = frameFrom(userDefaults().value(frameKey()).toString());
    if (!saved) {
        centerWindow();
        return;
    }
    WindowFrame::setFrame(*window, *saved);
    // A frame kept from a screen that is gone (a monitor unplugged since) would open the
    // window where nobody can see it.
    if (!isWindowOnScreen(WindowFrame::outerFrame(*window))) {
        centerWindow();
    }
}

void ExplorerWindow::saveFrame() {
    if (pendingFrameSave_) {
        pendingFrameSave_->cancel();
        pendingFrameSave_.reset();
    }
    QWidget* window = Window::window();
    if (!frameAutosave_ || !window || !window->isVisible()) {
        return;
    }
    userDefaults().setValue(frameKey(), frameText(WindowFrame::frame(*window)));
}

void ExplorerWindow::saveFrameOnceSettled() {
    // A drag moves the window many times a second: each step would rewrite the settings file.
    if (pendingFrameSave_) {
        pendingFrameSave_->cancel();
    }
    const QPointer<ExplorerWindow> self(this);
    pendingFrameSave_ = platform::dispatch::makeWorkItem([self] {
        if (self) {
            self->saveFrame();
        }
    });
    platform::dispatch::MainQueue::asyncAfter(kFrameSaveDelay, pendingFrameSave_);
}

bool ExplorerWindow::isWindowOnScreen(const CGRect& frame) {
    const CGRect titleStrip(frame.minX(), frame.maxY() - kTitleStripHeight, frame.width(),
                            kTitleStripHeight);
    for (const platform::NSScreen& screen : platform::NSScreen::screens()) {
        const CGRect overlap = screen.frame.intersection(titleStrip);
        if (!overlap.isNull() && overlap.width() > frame.width() / 2) {
            return true;
        }
    }
    return false;
}

void ExplorerWindow::show() {
    ++showCount_;
    QWidget* window = Window::window();
    if (window && !window->isVisible() && frameAtHide_) {
        // A window manager of metacity's family hands a window it lets go back at its frame's
        // corner: each showing would stand it higher and more to the left by its frame.
        WindowFrame::setFrame(*window, *frameAtHide_);
    }
    if (window && !isWindowOnScreen(WindowFrame::outerFrame(*window))) {
        centerWindow();
    }
    AppearanceManager::shared().refresh();
    platform::NSApplication::activateIgnoringOtherApps();
    if (!window) {
        return;
    }
    orderFrontAndFadeIn();
    showBlur();
    showSheets();
}

void ExplorerWindow::toggleVisibility(std::optional<SidebarItem> tab) {
    if (isVisible()) {
        hide();
        return;
    }
    if (tab) {
        ExplorerViewModel::shared().setSelectedTab(*tab);
    }
    WorkspacesTabViewModel& workspaces = WorkspacesTabViewModel::shared();
    workspaces.captureScreenshotIfNeeded();
    workspaces.setThumbnailReloadTrigger(QUuid::createUuid());
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::explorerToggled));
    show();
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::explorerDidShow);
}

void ExplorerWindow::hide() {
    if (QWidget* window = Window::window(); window && window->isVisible()) {
        frameAtHide_ = WindowFrame::frame(*window);
    }
    saveFrame();
    hideSheets();
    Window::hide();
}

void ExplorerWindow::hideSheets() {
    QWidget* explorer = Window::window();
    if (!explorer) {
        return;
    }
    const auto belongsToExplorer = [explorer](const QWidget* window) {
        for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
            if (w == explorer) {
                return true;
            }
        }
        return false;
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && (type == Qt::Dialog || type == Qt::Sheet) &&
            belongsToExplorer(window)) {
            hiddenSheets_.emplace_back(window);
            window->hide();
        }
    }
}

void ExplorerWindow::showSheets() {
    for (const QPointer<QWidget>& sheet : std::exchange(hiddenSheets_, {})) {
        if (sheet && !sheet->isVisible()) {
            sheet->show();
            sheet->raise();
            sheet->activateWindow();
        }
    }
}

bool ExplorerWindow::isAutoHideSuspended() const {
    return ExplorerPresenter::shared().isAutoHideSuspended();
}

void ExplorerWindow::setAutoHideSuspended(bool suspended) {
    ExplorerPresenter::shared().setAutoHideSuspended(suspended);
}

void ExplorerWindow::installFocusMonitors() {
    if (!focusMonitors_.empty()) {
        return;
    }
    const QPointer<ExplorerWindow> self(this);
    // A press in another program, while this one is not the active one and the pointer is
    // outside the Explorer (a window floating over it may take the press).
    focusMonitors_.push_back(
        platform::GlobalMouseDownMonitor::shared().addMonitor([self](platform::CGPoint) {
            if (!self || !self->autoHideGuard() || platform::NSApplication::isActive()) {
                return;
            }
            const CGRect frame = WindowFrame::outerFrame(*self->window());
            if (frame.contains(platform::NSEvent::mouseLocation())) {
                return;
            }
            qvncore::Logger::info("[Explorer] Hiding: click outside app");
            self->hideLater();
        }));
    focusMonitors_.push_back(std::make_shared<LocalMouseMonitor>(*this));

    // The program stops being the active one, as the platform reports it (on X11 also when the
    // window system gives the focus to another program).
    auto& center = platform::NotificationCenter::defaultCenter();
    focusMonitors_.push_back(std::make_shared<platform::ScopedObserver>(
        center,
        center.addObserver(platform::NSApplicationDidResignActiveNotification,
                           platform::Delivery::mainQueue, [self](const platform::Notification&) {
                               if (self) {
                                   self->appLostFocusLater();
                               }
                           })));
}

bool ExplorerWindow::autoHideGuard() const {
    // A hide already on its way is the answer to whatever else asks for one meanwhile.
    return isVisible() && !hidePending_ && !isAutoHideSuspended() &&
           !DesktopVisibilityManager::shared().isDesktopVisible;
}

void ExplorerWindow::appLostFocusLater() {
    // The loss belongs to the Explorer as it is shown now: one that the hide before a new show
    // caused must not hide the window shown after it.
    const unsigned shown = showCount_;
    const QPointer<ExplorerWindow> self(this);
    platform::dispatch::MainQueue::async([self, shown] {
        if (self && self->showCount_ == shown) {
            self->appLostFocus();
        }
    });
}

void ExplorerWindow::appLostFocus() {
    if (!autoHideGuard()) {
        return;
    }
    qvncore::Logger::info("[Explorer] Hiding: app lost focus");
    hide();
}

void ExplorerWindow::hideLater() {
    hidePending_ = true;
    const QPointer<ExplorerWindow> self(this);
    platform::dispatch::MainQueue::async([self] {
        if (self) {
            self->hidePending_ = false;
            self->hide();
        }
    });
}

bool ExplorerWindow::eventFilter(QObject* watched, QEvent* event) {
    // An Escape that no view inside took for itself (a hotkey being recorded, a menu) reaches
    // the window, and puts it away as a click beside it would.
    if (watched == Window::window() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            qvncore::Logger::info("[Explorer] Hiding: Escape pressed");
            hide();
            return true;
        }
    }
    const bool handled = Window::eventFilter(watched, event);
    // The moves of its own creation (the frame restored, the off-screen render) are not the
    // user's.
    if (frameAutosave_ && watched == Window::window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        saveFrameOnceSettled();
    }
    return handled;
}
