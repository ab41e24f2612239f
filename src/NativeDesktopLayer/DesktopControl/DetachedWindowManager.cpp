#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"

#include "Extensions/ScreenshotExtension.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "Utilities/WindowFrame.h"
#include "platform/CGEvent.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/NSEvent.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"
#include "platform/Workspace.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/Screenshot.h"
#include "qvncore/SystemSound.h"

#include <QString>

#include <algorithm>

using platform::CGPoint;
using platform::CGRect;
using platform::formatWindowNumber;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace notifications = qvnshared::notifications;

namespace {

// The stored title, decoded as UTF-8 with invalid bytes repaired.
std::string repairedTitle(uint32_t windowID) {
    const std::string raw = WinInfo::getWinInfo(windowID).getTitle();
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toStdString();
}

} // namespace

DetachedWindowManager& DetachedWindowManager::shared() {
    return platform::SharedInstances::get<DetachedWindowManager>();
}

DetachedWindowManager::DetachedWindowManager() {
    setupObservers();
    MouseEventTapManager& tap = MouseEventTapManager::shared();
    tap.registerHandler(*this);
    tap.registerObserver(*this);
    qvncore::Logger::info("DetachedWindowManager: Initialized");
}

DetachedWindowManager::~DetachedWindowManager() {
    lifetime_.reset();
    if (platform::SharedInstances::exists<MouseEventTapManager>()) {
        MouseEventTapManager::shared().forget(this);
    }
    for (auto& [windowID, card] : detachedWindows) {
        if (card) {
            card->close();
        }
    }
}

// ---- Making a card

void DetachedWindowManager::detach(uint32_t windowID, CGRect currentRect, CGPoint at,
                                   bool isPopout) {
    if (isDetached(windowID)) {
        qvncore::Logger::info("[DetachedWindow] Ignoring detach request, already detached window=" +
                              formatWindowNumber(windowID));
        return;
    }
    qvncore::Logger::info(
        "[DetachedWindow] Detach requested window=" + formatWindowNumber(windowID) +
        " popout=" + platform::formatBool(isPopout) + " rect=" + platform::formatRect(currentRect) +
        " at=" + platform::formatPoint(at));

    // A card that should follow the pointer needs the button still held; otherwise the window
    // goes where it was let go.
    if (!isPopout &&
        (platform::NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) == 0) {
        if (const auto target = bestPanelID(yFlipped(currentRect))) {
            moveToPanel(windowID, *target, true, true);
        }
        return;
    }

    std::string title = repairedTitle(windowID);
    if (title.empty()) {
        title = "Untitled Window";
    }
    const std::optional<uint64_t> source = trayPanelID(windowID);
    qvncore::Logger::info(
        "[DetachedWindow] Source panelID (from tray) for window=" + formatWindowNumber(windowID) +
        " is " + platform::formatOptional(source, [](uint64_t id) { return std::to_string(id); }));

    qvncore::Screenshot screenshot;
    screenshot.grabWindow(windowID, DetachedWindowView::pictureGrabSize());
    const QImage image = ScreenshotExtension::toImage(screenshot).value_or(QImage());

    std::shared_ptr<DetachedWindowView> card =
        DetachedWindowView::make(windowID, image, title, at, currentRect);
    if (!card) {
        qvncore::Logger::error("Failed to create detached window view for window " +
                               std::to_string(windowID));
        return;
    }
    const uint32_t cardNumber = card->windowNumber();
    cardProcesses_[windowID] = WinInfo::getProcessID(windowID);
    detachedWindows[windowID] = card;
    detachedWindowsByNumber[cardNumber] = card;
    MouseEventTapManager::pressRegionsMayHaveChanged();

    reportUserFocusedCard(cardNumber);

    if (!isPopout) {
        card->setupInitialDragTracking();
        // Following the pointer may have returned the window at once (the button came up).
        if (!isDetached(windowID)) {
            return;
        }
    }

    qvncore::Logger::info("[DetachedWindow] Minimizing source window after detach window=" +
                          formatWindowNumber(windowID));
    // Minimised before the panel lets go of it: a window that stays on screen would be shown
    // twice, as itself and as its card, so its card closes again and its panel keeps it.
    if (!WinInfo::minimize(windowID)) {
        qvncore::Logger::warn("[DetachedWindow] Could not minimize window=" +
                              formatWindowNumber(windowID) + "; closing its card again");
        remove(windowID, false);
        return;
    }
    if (source && PanInfo::isArrangement(*source) && PanInfo::getWindowID(*source) == windowID) {
        qvncore::Logger::info("[DetachedWindow] Clearing main panel windowID for sourcePanelID=" +
                              std::to_string(*source) + " window=" + formatWindowNumber(windowID));
        PanInfo::setWindowID(*source, 0);
    }
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestPanelRedraw();
    }
}

// ---- Returning a card's window

void DetachedWindowManager::restore(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] restore: window no longer exists, closing detached window=" +
            formatWindowNumber(windowID));
        remove(windowID, true);
        return;
    }
    const DetachedWindowView* view = card(windowID);
    if (!view) {
        qvncore::Logger::info("[DetachedWindow] restore: no detached window view for window=" +
                              formatWindowNumber(windowID));
        return;
    }
    std::optional<uint64_t> target = trayPanelID(windowID);
    if (target) {
        qvncore::Logger::info(
            "[DetachedWindow] restore: using tray owner panelID=" + std::to_string(*target) +
            " for window=" + formatWindowNumber(windowID));
    } else {
        target = bestPanelID(view->getWindowFrame());
        qvncore::Logger::info(
            "[DetachedWindow] restore: tray has no owner, bestPanelID by geometry=" +
            platform::formatOptional(target, [](uint64_t id) { return std::to_string(id); }) +
            " for window=" + formatWindowNumber(windowID));
    }
    if (target && PanInfo::isArrangement(*target)) {
        moveToPanel(windowID, *target, true, true);
        WinInfo::open(windowID);
        return;
    }
    qvncore::Logger::info(
        "[DetachedWindow] restore: no valid target panel, closing detached window=" +
        formatWindowNumber(windowID));
    remove(windowID, true);
}

void DetachedWindowManager::moveToPanel(uint32_t windowID, uint64_t targetPanelID,
                                        bool shouldUnminimize, bool doRebuild) {
    if (!PanInfo::isArrangement(targetPanelID)) {
        return;
    }
    remove(windowID, false);
    const uint64_t own =
        PanInfo(windowID, 0, 0, false, false, qvnshared::Rect(WinInfo::getRect(windowID)))
            .getPanelID();
    Accessibility::shared().movePanel(own, targetPanelID, std::nullopt, true, true, doRebuild);
    if (shouldUnminimize) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::windowFitted));
        if (WinInfo::isHidden(windowID)) {
            WinInfo::unhide(windowID);
        }
        WinInfo::unminimize(windowID);
    }
    WinInfo::bringToFront(windowID);
}

// ---- Closing cards

void DetachedWindowManager::remove(uint32_t windowID, bool restoreSourceVisibility) {
    const auto found = detachedWindows.find(windowID);
    if (found == detachedWindows.end()) {
        return;
    }
    const std::shared_ptr<DetachedWindowView> view = found->second;
    detachedWindows.erase(found);
    cardProcesses_.erase(windowID);
    awayWindows_.erase(windowID);
    MouseEventTapManager::pressRegionsMayHaveChanged();
    std::optional<uint32_t> cardNumber;
    for (auto it = detachedWindowsByNumber.begin(); it != detachedWindowsByNumber.end(); ++it) {
        if (it->second == view) {
            cardNumber = it->first;
            detachedWindowsByNumber.erase(it);
            break;
        }
    }
    if (view) {
        view->close();
    }
    if (cardNumber) {
        reportCardClosed(*cardNumber);
    }
    if (!restoreSourceVisibility || !WinInfo::doesExist(windowID)) {
        return;
    }
    if (WinInfo::isHidden(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] Unhiding owning app after thumbnail removal window=" +
            formatWindowNumber(windowID));
        WinInfo::unhide(windowID);
    }
    if (WinInfo::isMinimized(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] Unminimizing source window after thumbnail removal window=" +
            formatWindowNumber(windowID));
        WinInfo::setMinimized(windowID, false);
    }
}

void DetachedWindowManager::removeAllDetachedWindows() {
    if (detachedWindows.empty()) {
        return;
    }
    std::vector<uint32_t> snapshot;
    for (const auto& entry : detachedWindows) {
        snapshot.push_back(entry.first);
    }
    qvncore::Logger::info("[DetachedWindow] removeAllDetachedWindows: closing " +
                          std::to_string(snapshot.size()) +
                          " detached windows before workspace switch");
    for (const uint32_t windowID : snapshot) {
        remove(windowID, true);
    }
    resetDragState();
}

// ---- Focus

void DetachedWindowManager::setFocusedDetachedWindowNumber(std::optional<uint32_t> number) {
    for (const auto& [cardNumber, view] : detachedWindowsByNumber) {
        if (!view) {
            continue;
        }
        const bool focused = number && *number == cardNumber;
        view->setWindowLevel(focused ? platform::NSWindowLevel::normal + 1
                                     : platform::NSWindowLevel::normal - 1);
    }
}

void DetachedWindowManager::reportUserFocusedCard(uint32_t cardWindowNumber) {
    if (focusReceiver_) {
        focusReceiver_->userFocusedDetachedWindow(cardWindowNumber);
    }
}

void DetachedWindowManager::reportRefreshSystemFocus() {
    if (focusReceiver_) {
        focusReceiver_->refreshSystemFocus();
    }
}

void DetachedWindowManager::reportCardClosed(uint32_t cardWindowNumber) {
    if (focusReceiver_) {
        focusReceiver_->detachedWindowDidClose(cardWindowNumber);
    }
}

// ---- Queries

DetachedWindowView* DetachedWindowManager::card(uint32_t windowID) const {
    const auto found = detachedWindows.find(windowID);
    return found == detachedWindows.end() ? nullptr : found->second.get();
}

bool DetachedWindowManager::isPointOverDetachedWindow(CGPoint point) const {
    return detachedWindow(point).has_value();
}

std::optional<std::pair<uint32_t, DetachedWindowView*>>
DetachedWindowManager::detachedWindow(CGPoint point) const {
    for (const auto& [windowID, view] : detachedWindows) {
        if (view && !isAway(windowID) && view->containsPoint(point)) {
            return std::make_pair(windowID, view.get());
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> DetachedWindowManager::bestPanelID(const CGRect& rect) {
    // Written as negations so that a rectangle with a NaN side counts as having no area.
    if (!(rect.size.width > 0) || !(rect.size.height > 0)) {
        return std::nullopt;
    }
    std::optional<uint64_t> best;
    double bestArea = 0;
    for (uint64_t key : PanInfo::getAllArrangementKeys()) {
        const CGRect panelRect = yFlipped(PanInfo::getPanInfo(key).getWindowCGRect());
        const CGRect overlap = rect.intersection(panelRect);
        if (overlap.isEmpty()) {
            continue;
        }
        const double area = overlap.width() * overlap.height();
        // Panels that cannot take a drop do not compete at all, so a larger overlap with a
        // hidden panel never hides a smaller one with a visible panel.
        if (area > bestArea && canDropIntoPanel(key)) {
            best = key;
            bestArea = area;
        }
    }
    return best;
}

bool DetachedWindowManager::canDropIntoPanel(uint64_t panelID) {
    return PanInfo::isArrangement(panelID) && PanInfo::isVisible(panelID);
}

std::optional<uint64_t> DetachedWindowManager::trayPanelID(uint32_t windowID) {
    for (uint64_t key : PanInfo::getAllArrangementKeys()) {
        const auto tray = PanInfo::getTray(key);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            return key;
        }
    }
    return std::nullopt;
}

// ---- Remembered places

void DetachedWindowManager::recordPopoutRect(uint32_t windowID, CGRect frame) {
    popoutRects[windowID] = frame;
    qvncore::Logger::info("[PopoutSave] recorded rect window=" + formatWindowNumber(windowID) +
                          " rect=" + platform::formatRect(frame));
}

std::optional<CGRect> DetachedWindowManager::preferredPopoutRect(uint32_t windowID) const {
    const auto found = popoutRects.find(windowID);
    const std::optional<CGRect> rect =
        found == popoutRects.end() ? std::nullopt : std::optional<CGRect>(found->second);
    qvncore::Logger::info("[PopoutSave] preferred rect window=" + formatWindowNumber(windowID) +
                          " rect=" + platform::formatOptional(rect));
    return rect;
}

void DetachedWindowManager::recordThumbnailOrigin(uint32_t windowID, CGRect frame) {
    thumbnailOrigins[windowID] = frame.origin;
}

std::optional<CGPoint> DetachedWindowManager::preferredThumbnailOrigin(uint32_t windowID) const {
    const auto found = thumbnailOrigins.find(windowID);
    return found == thumbnailOrigins.end() ? std::nullopt : std::optional<CGPoint>(found->second);
}

// ---- The desktop bus

void DetachedWindowManager::setupObservers() {
    platform::NotificationCenter& bus = platform::NotificationCenter::workspaceCenter();
    const std::weak_ptr<int> alive = lifetime_;
    // Each reaction reads what it needs on the posting thread and runs on the main queue.
    observers_.emplace_back(
        bus,
        bus.addObserver(
            notifications::windowMovedNotification, platform::Delivery::inlineOnPostingThread,
            [this, alive](const platform::Notification& notification) {
                const auto windowID =
                    userInfoWindowNumber(notification.userInfo, notifications::keys::window);
                if (!windowID) {
                    return;
                }
                const CGRect rect = WinInfo::getRect(*windowID);
                std::optional<CGRect> from;
                const QVariant fromRect =
                    notification.userInfo.value(notifications::keys::fromRect);
                if (fromRect.metaType() == QMetaType::fromType<CGRect>()) {
                    from = fromRect.value<CGRect>();
                }
                platform::dispatch::MainQueue::async([this, alive, id = *windowID, rect, from] {
                    if (!alive.expired()) {
                        handleWindowMoved(id, rect, from);
                    }
                });
            }));
    observers_.emplace_back(
        bus,
        bus.addObserver(notifications::windowUnminimizedNotification,
                        platform::Delivery::inlineOnPostingThread,
                        [this, alive](const platform::Notification& notification) {
                            const auto windowID = userInfoWindowNumber(notification.userInfo,
                                                                       notifications::keys::window);
                            if (!windowID) {
                                return;
                            }
                            platform::dispatch::MainQueue::async([this, alive, id = *windowID] {
                                if (!alive.expired()) {
                                    handleWindowUnminimized(id);
                                }
                            });
                        }));
    // A window that closes takes its card with it at once, also in the middle of the card's
    // drag: a card left behind would stand for a window that is not there, and its number,
    // given to a later window, would keep that window out of every panel as a detached one.
    observers_.emplace_back(bus,
                            bus.addObserver(notifications::windowsHaveChangedNotification,
                                            platform::Delivery::inlineOnPostingThread,
                                            [this, alive](const platform::Notification&) {
                                                platform::dispatch::MainQueue::async([this, alive] {
                                                    if (!alive.expired()) {
                                                        dropGoneWindows(std::nullopt);
                                                    }
                                                });
                                            }));
    // An application that ends takes its windows with it, without a window scan.
    observeApplication(
        platform::NSWorkspaceDidTerminateApplicationNotification,
        [](DetachedWindowManager& manager, int32_t pid) { manager.dropGoneWindows(pid); });
    observeApplication(
        platform::NSWorkspaceDidUnhideApplicationNotification,
        [](DetachedWindowManager& manager, int32_t pid) { manager.handleAppUnhidden(pid); });
}

void DetachedWindowManager::observeApplication(
    const char* name, std::function<void(DetachedWindowManager&, int32_t)> react) {
    platform::NotificationCenter& bus = platform::NotificationCenter::workspaceCenter();
    const std::weak_ptr<int> alive = lifetime_;
    observers_.emplace_back(
        bus,
        bus.addObserver(
            name, platform::Delivery::inlineOnPostingThread,
            [this, alive, react = std::move(react)](const platform::Notification& notification) {
                const auto application = platform::Workspace::application(notification.userInfo);
                if (!application) {
                    return;
                }
                const int32_t pid = application->processIdentifier();
                platform::dispatch::MainQueue::async([this, alive, react, pid] {
                    if (!alive.expired()) {
                        react(*this, pid);
                    }
                });
            }));
}

bool DetachedWindowManager::leftTheDesktopShown(uint32_t windowID) const {
    const auto process = cardProcesses_.find(windowID);
    return process != cardProcesses_.end() &&
           platform::Desktop::backend().isOnOtherDesktop(windowID, process->second);
}

void DetachedWindowManager::dropGoneWindows(std::optional<int32_t> endedProcess) {
    std::vector<uint32_t> gone;
    for (const auto& [windowID, view] : detachedWindows) {
        const bool exists = WinInfo::doesExist(windowID);
        if (exists && awayWindows_.erase(windowID) > 0 && view && view->window()) {
            qvncore::Logger::info("[DetachedWindow] window=" + formatWindowNumber(windowID) +
                                  " is back on the desktop shown; its card shows again");
            view->showAgain();
            MouseEventTapManager::pressRegionsMayHaveChanged();
        }
        const bool ended = endedProcess && (exists ? WinInfo::getProcessID(windowID)
                                                   : cardProcesses_[windowID]) == *endedProcess;
        if (!exists && !ended && leftTheDesktopShown(windowID)) {
            if (awayWindows_.insert(windowID).second && view && view->window()) {
                qvncore::Logger::info("[DetachedWindow] window=" + formatWindowNumber(windowID) +
                                      " stands on a desktop not shown; its card waits for it");
                WindowFrame::orderOut(*view->window());
                MouseEventTapManager::pressRegionsMayHaveChanged();
            }
            continue;
        }
        if (!exists || ended) {
            gone.push_back(windowID);
        }
    }
    for (const uint32_t windowID : gone) {
        qvncore::Logger::info("[DetachedWindow] window=" + formatWindowNumber(windowID) +
                              " has closed; closing its card");
        if (windowBeingDragged == windowID) {
            hideFeedback();
            resetDragState();
        }
        remove(windowID, false);
    }
    // The window system gives a closed client's numbers to later clients: what is remembered of
    // a window that has gone would otherwise be taken for a later window's.
    const auto goneWindow = [&](const auto& entry) {
        return (!WinInfo::doesExist(entry.first) && !isAway(entry.first)) ||
               (endedProcess && WinInfo::getProcessID(entry.first) == *endedProcess);
    };
    std::erase_if(popoutRects, goneWindow);
    std::erase_if(thumbnailOrigins, goneWindow);
}

void DetachedWindowManager::handleWindowUnminimized(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID)) {
        qvncore::Logger::info(
            "[DetachedWindow] windowUnminimized: window no longer exists, closing detached "
            "window=" +
            formatWindowNumber(windowID));
        remove(windowID, true);
        return;
    }
    if (isDetached(windowID)) {
        const auto tray = trayPanelID(windowID);
        if (tray && PanInfo::isArrangement(*tray)) {
            moveToPanel(windowID, *tray, true, false);
        } else {
            remove(windowID, true);
        }
        return;
    }
    if (WinInfo::getWinInfo(windowID).isOnScreen()) {
        WindowSuckManager::shared().maybeSuckWindowIntoPanels(windowID);
    }
}

void DetachedWindowManager::handleAppUnhidden(int32_t processID) {
    for (const uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<uint32_t>(key);
        if (WinInfo::getProcessID(windowID) != processID || !isDetached(windowID)) {
            continue;
        }
        if (WinInfo::getWinInfo(windowID).isOnScreen() && !WinInfo::isMinimized(windowID)) {
            remove(windowID, false);
        }
    }
}
