/*
 * Wires the panel resize monitor to the mouse tap and to system notifications, and gives the
 * feedback once a panel has been resized. Construction subscribes the observers first and then
 * joins the tap; destruction first expires the lifetime token that the observer callbacks and
 * queued blocks test. Some notifications arrive inline on the thread that posts them, so their
 * callbacks only read numbers from the user info and pass the work through onMain, which keeps the
 * monitor's state on the main queue. The arrangement itself lives in the shared plan, and this
 * class merely forwards to it.
 */
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelArrangementPlan.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Dispatch.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/NSScreen.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <limits>

using platform::Delivery;
using platform::NotificationCenter;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace notifications = qvnshared::notifications;

namespace {

// A process id from user info: an integer within the signed 32-bit range, nothing else.
std::optional<int32_t> readProcessID(const QVariantMap& userInfo) {
    const std::optional<int64_t> number = userInfoInteger(userInfo, notifications::keys::process);
    // The range is tested before the narrowing cast: 2147483648 is one past the signed maximum and
    // gives no id, where the cast alone would wrap it to -2147483648.
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*number);
}

} // namespace

PanelResizeMonitor& PanelResizeMonitor::shared() {
    return platform::SharedInstances::get<PanelResizeMonitor>();
}

PanelResizeMonitor::PanelResizeMonitor() {
    setupObservers();
    MouseEventTapManager& tap = MouseEventTapManager::shared();
    // The monitor joins in two roles: as a handler it can take presses on resize zones, while as
    // an observer it learns of button changes that the window-resize proxy needs.
    tap.registerHandler(*this);
    tap.registerObserver(*this);
}

PanelResizeMonitor::~PanelResizeMonitor() {
    lifetime_.reset();
    if (pendingResizeFinalize) {
        pendingResizeFinalize->cancel();
    }
    // At shutdown the tap manager may already be gone, so its existence is tested before it is
    // asked to drop its references to this object.
    if (platform::SharedInstances::exists<MouseEventTapManager>()) {
        MouseEventTapManager::shared().forget(this);
    }
}

qvnshared::ArrangementRects& PanelResizeMonitor::arrangement() {
    return PanelArrangementPlan::shared().arrangement;
}

void PanelResizeMonitor::rebuildArrangement() {
    PanelArrangementPlan::shared().rebuildArrangement();
}

// The raw pointer is used only after the weak token proves alive. Test and block run in the same
// main-queue turn, so the monitor must be destroyed on the main thread for the test to hold
// throughout the block.
void PanelResizeMonitor::onMain(std::function<void(PanelResizeMonitor&)> block) {
    platform::dispatch::MainQueue::async(
        [this, alive = std::weak_ptr<int>(lifetime_), block = std::move(block)] {
            if (!alive.expired()) {
                block(*this);
            }
        });
}

void PanelResizeMonitor::setupObservers() {
    NotificationCenter& workspace = NotificationCenter::workspaceCenter();
    NotificationCenter& defaults = NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;

    observers_.emplace_back(
        workspace, workspace.addObserver(
                       notifications::windowResizedNotification, Delivery::inlineOnPostingThread,
                       [this, alive](const platform::Notification& notification) {
                           const std::optional<int64_t> window =
                               userInfoInteger(notification.userInfo, notifications::keys::window);
                           // Window numbers are unsigned 32-bit. Without these bounds the cast
                           // below would turn -1 into 4294967295 and 4294967296 into 0, naming
                           // some other window.
                           if (alive.expired() || !window || *window < 0 ||
                               *window > std::numeric_limits<uint32_t>::max()) {
                               return;
                           }
                           onMain([id = static_cast<uint32_t>(*window)](PanelResizeMonitor& self) {
                               self.handleWindowResized(id);
                           });
                       }));

    observers_.emplace_back(
        defaults, defaults.addObserver(
                      platform::NSApplicationDidResignActiveNotification, Delivery::mainQueue,
                      [this, alive](const platform::Notification&) {
                          if (!alive.expired()) {
                              // While another application is active the pointer's shape is no
                              // longer this object's doing, so the remembered cursor is dropped.
                              onMain([](PanelResizeMonitor& self) { self.currentCursor.reset(); });
                          }
                      }));

    observers_.emplace_back(
        defaults,
        defaults.addObserver(platform::NSApplicationDidBecomeActiveNotification,
                             Delivery::mainQueue, [this, alive](const platform::Notification&) {
                                 if (!alive.expired()) {
                                     onMain([](PanelResizeMonitor& self) {
                                         // Forgetting comes before updating, so the cursor is
                                         // chosen for the pointer's present place with no
                                         // remembered one to compare against.
                                         self.currentCursor.reset();
                                         self.updateCursor(platform::NSEvent::mouseLocation());
                                     });
                                 }
                             }));

    observers_.emplace_back(
        workspace, workspace.addObserver(notifications::appCreatedNotification,
                                         Delivery::inlineOnPostingThread,
                                         [this, alive](const platform::Notification& notification) {
                                             if (!alive.expired()) {
                                                 applicationCreated(notification);
                                             }
                                         }));

    observers_.emplace_back(
        defaults, defaults.addObserver(
                      platform::NSApplicationDidChangeScreenParametersNotification,
                      Delivery::mainQueue, [this, alive](const platform::Notification&) {
                          if (!alive.expired()) {
                              // Delivery is already on the main queue; the further hop puts the
                              // relayout behind blocks queued before it.
                              onMain([](PanelResizeMonitor& self) { self.relayout_.relayout(); });
                          }
                      }));
}

void PanelResizeMonitor::applicationCreated(const platform::Notification& notification) {
    const std::optional<int32_t> processID = readProcessID(notification.userInfo);
    if (!processID) {
        return;
    }
    // Only the number is captured, since the notification is a reference that need not outlive
    // this call.
    onMain([pid = *processID](PanelResizeMonitor& self) {
        self.fitter_.learnApplicationMinimumSize(pid);
    });
}

void PanelResizeMonitor::postPanelResizedNotification(uint64_t panelID) {
    // Looks for one window that really shows in the panel. With a hidden, a detached and a visible
    // window in that order, the first two are skipped, the third plays the sound and the loop
    // ends. An empty tray stays silent, yet the redraw and the notification below still follow.
    for (const uint32_t window : PanInfo::getTray(panelID)) {
        if (DetachedWindowManager::shared().isDetached(window) || WinInfo::isHidden(window) ||
            WinInfo::isMinimized(window)) {
            continue;
        }
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::windowFitted));
        break;
    }
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestFullRedraw(true);
    }
    // The panels' sizes are part of the arrangement the auto-saved session keeps: a quit or a
    // crash right after an edge drag brings the new sizes back, as it does a new panel count.
    NotificationCenter::workspaceCenter().post(notifications::panelChangedNotification);
}
