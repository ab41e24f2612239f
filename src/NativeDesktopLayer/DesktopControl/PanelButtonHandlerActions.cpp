// What a press on the panel chrome does: the mouse-down path that takes the press, and the
// actions it starts once the tap has answered (the buttons, the tray entries, the pin and the
// save with its button flash).

#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"

#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/ViewAnimation.h"
#include "ExplorerTabs/SidebarItem.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/BrowserType.h"
#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/LayerHostWindow.h"
#include "platform/LogFormat.h"
#include "platform/NSApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <qcoro/qcorotask.h>

using platform::CGPoint;
using platform::RunningApplication;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;
namespace dispatch = platform::dispatch;

namespace {

void requestPanelRedraw() {
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestPanelRedraw();
    }
}

QColor mixed(const QColor& from, const QColor& to, double progress) {
    const auto channel = [progress](double a, double b) {
        return a + (b - a) * progress;
    };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                            static_cast<float>(channel(from.greenF(), to.greenF())),
                            static_cast<float>(channel(from.blueF(), to.blueF())),
                            static_cast<float>(channel(from.alphaF(), to.alphaF())));
}

} // namespace

// The save button's flash: its icon turns green and slightly transparent, then goes back to
// what it was. One flash at a time; a new save restarts it.
class SaveButtonFlash {
public:
    static SaveButtonFlash& shared() { return platform::SharedInstances::get<SaveButtonFlash>(); }

    void run(uint64_t panelID) {
        const auto window = BackgroundLayerController::shared().window;
        if (!window) {
            return;
        }
        const auto icon = std::dynamic_pointer_cast<platform::NSImageView>(
            window->contentView().subviewWithIdentifier(
                ViewTag::makeIdentifier(static_cast<int64_t>(panelID),
                                        ViewTag::ViewType::buttonIcon, TrackingAreas::saveButton)));
        if (!icon) {
            return;
        }
        Flash flash{icon, window, icon->contentTintColor(), icon->alphaValue(),
                    SystemColor(SystemColor::Role::systemGreen).resolve()};
        animation_.run(AnimationCurve::easeIn(0.12),
                       [this, flash, alive = std::weak_ptr<int>(lifetime_)](double progress) {
                           flash.apply(flash.restingTint.value_or(flash.green), flash.green,
                                       flash.restingAlpha, 0.85, progress);
                           if (progress >= 1.0) {
                               // The way back starts as a fresh main-queue block.
                               dispatch::MainQueue::async([this, flash, alive] {
                                   if (!alive.expired()) {
                                       fadeBack(flash);
                                   }
                               });
                           }
                       });
    }

private:
    struct Flash {
        std::weak_ptr<platform::NSImageView> icon;
        std::weak_ptr<BackgroundWindow> window;
        std::optional<QColor> restingTint;
        double restingAlpha = 1.0;
        QColor green;

        void apply(const QColor& fromTint, const QColor& toTint, double fromAlpha, double toAlpha,
                   double progress) const {
            const auto view = icon.lock();
            if (!view) {
                return;
            }
            view->setContentTintColor(mixed(fromTint, toTint, progress));
            view->setAlphaValue(fromAlpha + (toAlpha - fromAlpha) * progress);
            if (const auto shown = window.lock()) {
                shown->hostWindow().setNeedsDisplay();
            }
        }
    };

    void fadeBack(const Flash& flash) {
        animation_.run(AnimationCurve::easeOut(0.4), [flash](double progress) {
            flash.apply(flash.green, flash.restingTint.value_or(flash.green), 0.85, 1.0, progress);
            if (progress >= 1.0) {
                if (const auto view = flash.icon.lock()) {
                    view->setContentTintColor(flash.restingTint);
                }
            }
        });
    }

    ViewAnimation animation_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// ---- The press

bool PanelButtonHandler::handleMouseDown(CGPoint point) {
    isTrackingClickSequence = false;
    if (const auto item = findTrayItem(point)) {
        isTrackingClickSequence = true;
        const TrayItemHit hit = *item;
        // Read now, from the tray as drawn under the pointer: a redraw before the action runs
        // may give the index to another window.
        std::optional<uint32_t> windowID;
        if (const auto window = BackgroundLayerController::shared().window) {
            windowID = window->getTrayWindowID(hit.panelID, hit.index);
        }
        afterTapReturns([hit, windowID](PanelButtonHandler& handler) {
            platform::NSApplication::activateIgnoringOtherApps();
            handler.handleTrayItemClick(hit.panelID, hit.index, windowID);
        });
        return true;
    }
    if (const auto button = findButton(point)) {
        isTrackingClickSequence = true;
        const ButtonHit hit = *button;
        afterTapReturns([hit](PanelButtonHandler& handler) {
            handler.handleButtonClick(hit.panelID, hit.tracking);
        });
        return true;
    }
    return false;
}

bool PanelButtonHandler::handleMouseDragged(CGPoint /*point*/) {
    return isTrackingClickSequence;
}

bool PanelButtonHandler::handleMouseUp(CGPoint point) {
    if (!isTrackingClickSequence) {
        return false;
    }
    isTrackingClickSequence = false;
    // The drag was the press's, so the hover still holds the place of the press; a pointer
    // that stays still after the release would leave the bars shown where it no longer is.
    // The help text stays away, as the press put it: a click does not bring it back.
    updateHover(point);
    return true;
}

bool PanelButtonHandler::handleLostMouseUp(CGPoint /*lastSeen*/) {
    // Where the pointer was last seen in the press is not where it is now: the next movement
    // sets the hover.
    isTrackingClickSequence = false;
    return true;
}

void PanelButtonHandler::afterTapReturns(std::function<void(PanelButtonHandler&)> action) {
    dispatch::MainQueue::async(
        [this, alive = std::weak_ptr<int>(lifetime_), action = std::move(action)] {
            if (!alive.expired()) {
                // A press puts the control's help text away, as a press on any control does:
                // the control may go with the press ("−" takes its panel away), and nothing
                // else would take the text from the empty space it leaves.
                updateTooltip(std::nullopt);
                action(*this);
            }
        });
}

// ---- Tray entries

void PanelButtonHandler::handleTrayItemClick(uint64_t panelID, int index,
                                             std::optional<uint32_t> windowID) {
    if (!windowID) {
        qvncore::Logger::warn("[Tray] No window at index " + std::to_string(index) + " for panel " +
                              std::to_string(panelID));
        requestPanelRedraw();
        return;
    }
    if (!WinInfo::doesExist(*windowID)) {
        qvncore::Logger::warn("[Tray] Window " + platform::formatWindowNumber(*windowID) +
                              " no longer exists");
        // The tray still shows the entry; drawn afresh it goes.
        requestPanelRedraw();
        return;
    }
    if (WinInfo::isHidden(*windowID)) {
        WinInfo::unhide(*windowID);
    }
    // Raising alone leaves a minimised window where it is.
    if (WinInfo::isMinimized(*windowID)) {
        WinInfo::unminimize(*windowID);
    }
    WinInfo::open(*windowID);
}

// ---- Buttons

void PanelButtonHandler::handleButtonClick(uint64_t panelID, TrackingAreas tracking) {
    const bool alwaysActs = tracking == TrackingAreas::workspacesButton ||
                            tracking == TrackingAreas::saveButton ||
                            tracking == TrackingAreas::settingsButton;
    if (!alwaysActs) {
        const auto window = BackgroundLayerController::shared().window;
        if (!window || !window->isButtonEnabled(PanInfo::getPanInfo(panelID), tracking)) {
            return;
        }
    }
    platform::NotificationCenter& bus = platform::NotificationCenter::workspaceCenter();
    switch (tracking) {
    case TrackingAreas::workspacesButton:
        ExplorerPresenter::shared().toggleVisibility(SidebarItem::workspaces());
        break;
    case TrackingAreas::settingsButton:
        ExplorerPresenter::shared().toggleVisibility(
            SidebarItem::configCategory(qvncore::CategoryType::personalization));
        break;
    case TrackingAreas::saveButton:
        handleSaveButton(panelID);
        break;
    case TrackingAreas::restoreButton:
        handlePopOutButton(panelID);
        break;
    case TrackingAreas::thumbnailButton:
        handleThumbnailButton(panelID);
        break;
    case TrackingAreas::pinButton:
        handlePinAction(panelID);
        break;
    case TrackingAreas::splitButton:
        bus.post(qvnshared::notifications::addArrangementPanelNotification);
        break;
    case TrackingAreas::removePanelButton:
        bus.post(qvnshared::notifications::delArrangementPanelNotification);
        break;
    default:
        break;
    }
}

// ---- Pin

std::optional<uint32_t> PanelButtonHandler::getTopmostVisibleWindowInPanel(uint64_t panelID) {
    return BackgroundWindow::getTopmostVisibleWindow(PanInfo::getPanInfo(panelID));
}

void PanelButtonHandler::handlePinAction(uint64_t panelID) {
    qvncore::Logger::info("[Pin] handlePinAction called for panelID=" + std::to_string(panelID));
    const auto windowID = getTopmostVisibleWindowInPanel(panelID);
    if (!windowID) {
        qvncore::Logger::warn("[Pin] No topmost visible window in panel");
        return;
    }
    qvncore::Logger::info("[Pin] Found topmost window ID=" + std::to_string(*windowID));

    const int32_t pid = WinInfo::getProcessID(*windowID);
    const auto app = RunningApplication::withProcessIdentifier(pid);
    if (!app || !app->bundleIdentifier()) {
        qvncore::Logger::warn("[Pin] Could not get app or bundleID for window pid=" +
                              std::to_string(pid));
        return;
    }
    const std::string bundleID = *app->bundleIdentifier();
    qvncore::Logger::info("[Pin] Window bundleID=" + bundleID);

    const auto browser = browser_type::from(bundleID);
    if (!browser) {
        qvncore::Logger::warn("[Pin] Window is not a browser: bundleID=" + bundleID);
        return;
    }
    if (!qvncore::WorkspaceManager::browserConnected(rawValue(*browser))) {
        qvncore::Logger::warn("[Pin] Browser adapter not connected: " + rawValue(*browser));
        return;
    }
    if (WinInfo::isFocused(*windowID)) {
        return;
    }
    qvncore::Logger::info("[Pin] Activating app and raising window");
    app->activate(RunningApplication::ActivationOption::none);
    WinInfo::open(*windowID);
}

// ---- Save

void PanelButtonHandler::handleSaveButton(uint64_t panelID) {
    // A second press while the first save still waits for its confirmation or the core would
    // start a second, independent save of the same workspace.
    if (*saveInFlight_) {
        qvncore::Logger::info(
            "[PanelButton] A save from the panel is still running; the press is ignored");
        return;
    }
    *saveInFlight_ = true;
    platform::startDetached(saveFromPanel(panelID, saveInFlight_), "panel save button");
}

QCoro::Task<void> PanelButtonHandler::saveFromPanel(uint64_t panelID,
                                                    std::shared_ptr<bool> inFlight) {
    struct Lowering {
        std::shared_ptr<bool> flag;
        ~Lowering() { *flag = false; }
    } lowering{inFlight};

    auto confirming = WorkspacesTabViewModel::shared().ensureFirstSaveConfirmation();
    const bool confirmed = co_await confirming;
    if (!confirmed) {
        co_return;
    }
    qvncore::AudioPlayer::playWorkspaceSound(qvncore::toInt(qvncore::SystemSound::workspaceSaved));
    animateSaveButton(panelID);
    // The model reports its own failures; the sound and the flash stay either way.
    auto saving = WorkspacesTabViewModel::shared().saveCurrentWorkspace();
    co_await saving;
}

void PanelButtonHandler::animateSaveButton(uint64_t panelID) {
    SaveButtonFlash::shared().run(panelID);
}
