#include "Managers/DesktopVisibilityManager.h"

#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DispatchAwaitables.h"
#include "platform/NSScreen.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QMetaType>

#include <algorithm>

namespace notifications = qvnshared::notifications;
using platform::RunningApplication;

namespace {

constexpr double kRestoreSpacingSeconds = 0.05;

// Whether `rect` (top-left space) overlaps some screen by a positive area. Screen frames are
// bottom-left based, so they are flipped into the rectangle's space first.
bool overlapsAScreen(const platform::CGRect& rect) {
    const std::vector<platform::NSScreen> screens = platform::NSScreen::screens();
    if (screens.empty()) {
        return false;
    }
    const double primaryHeight = screens.front().frame.height();
    return std::any_of(screens.begin(), screens.end(), [&](const platform::NSScreen& screen) {
        const platform::CGRect overlap = rect.intersection(screen.frame.yFlipped(primaryHeight));
        return !overlap.isNull() && overlap.width() > 0 && overlap.height() > 0;
    });
}

} // namespace

DesktopVisibilityManager& DesktopVisibilityManager::shared() {
    return platform::SharedInstances::get<DesktopVisibilityManager>();
}

DesktopVisibilityManager::DesktopVisibilityManager() {
    setupNotificationObserver();
}

void DesktopVisibilityManager::setupNotificationObserver() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    observer_ = platform::ScopedObserver(
        center,
        center.addObserver(notifications::toggleDesktopVisibility, platform::Delivery::mainQueue,
                           [this, alive](const platform::Notification& notification) {
                               const auto it =
                                   notification.userInfo.constFind(notifications::keys::show);
                               if (it == notification.userInfo.constEnd() ||
                                   it->metaType().id() != QMetaType::Bool) {
                                   return;
                               }
                               const bool show = it->toBool();
                               platform::dispatch::MainQueue::async([this, alive, show] {
                                   if (!alive.expired()) {
                                       platform::startDetached(this->show(show), "show desktop");
                                   }
                               });
                           }));
}

QCoro::Task<void> DesktopVisibilityManager::show(bool show) {
    if (show) {
        hideAllWindows();
        // The Explorer stays on screen while the desktop is shown, without its backdrop.
        if (ExplorerPresenter::shared().usesBlur()) {
            BlurWindowController::shared().hide();
        }
        co_return;
    }
    const std::weak_ptr<int> alive = lifetime_;
    const bool completed = co_await showAllWindows();
    if (alive.expired() || !completed) {
        co_return;
    }
    if (ExplorerPresenter::shared().isVisible()) {
        ExplorerPresenter::shared().showBlur();
    }
}

void DesktopVisibilityManager::hideAllWindows() {
    if (isDesktopVisible && !restoring_) {
        return;
    }
    ++hideGeneration_;
    if (restoring_) {
        // The applications the restore has not reached yet are still hidden and stay recorded.
        restoring_ = false;
    } else {
        hiddenApps.clear();
    }
    isDesktopVisible = true;

    const auto ownPID = static_cast<int32_t>(QCoreApplication::applicationPid());
    for (const RunningApplication& application : platform::Workspace::runningApplications()) {
        const int32_t pid = application.processIdentifier();
        if (application.activationPolicy() != RunningApplication::ActivationPolicy::regular ||
            pid == ownPID || application.isHidden() || !isAppVisible(pid)) {
            continue;
        }
        application.hide();
        hiddenApps.push_back(pid);
    }
}

QCoro::Task<bool> DesktopVisibilityManager::showAllWindows() {
    if (!isDesktopVisible || restoring_) {
        co_return true;
    }
    restoring_ = true;
    const uint64_t generation = hideGeneration_;
    const std::weak_ptr<int> alive = lifetime_;
    while (!hiddenApps.empty()) {
        const int32_t pid = hiddenApps.back();
        hiddenApps.pop_back();
        const std::optional<RunningApplication> application =
            RunningApplication::withProcessIdentifier(pid);
        if (!application) {
            continue;
        }
        application->unhide();
        co_await platform::dispatch::delay(kRestoreSpacingSeconds);
        if (alive.expired() || generation != hideGeneration_) {
            co_return false;
        }
    }
    restoring_ = false;
    isDesktopVisible = false;
    co_return true;
}

void DesktopVisibilityManager::restoreBeforeQuit() {
    if (!isDesktopVisible) {
        return;
    }
    ++hideGeneration_;
    restoring_ = false;
    while (!hiddenApps.empty()) {
        const int32_t pid = hiddenApps.back();
        hiddenApps.pop_back();
        if (const auto application = RunningApplication::withProcessIdentifier(pid)) {
            application->unhide();
        }
    }
    isDesktopVisible = false;
}

bool DesktopVisibilityManager::isAppVisible(int32_t pid) {
    for (const uint64_t key : qvnshared::WinInfo::getAllKeys()) {
        const auto windowID = static_cast<unsigned int>(key);
        if (qvnshared::WinInfo::getProcessID(windowID) != pid) {
            continue;
        }
        const qvnshared::WinInfo window = qvnshared::WinInfo::getWinInfo(windowID);
        if (window.getWindowLayer() != 0) {
            continue;
        }
        if (window.isOnScreen()) {
            return true;
        }
        const platform::CGRect rect = window.getRect();
        if (rect.width() > 0 && rect.height() > 0 && overlapsAScreen(rect)) {
            return true;
        }
    }
    return false;
}
