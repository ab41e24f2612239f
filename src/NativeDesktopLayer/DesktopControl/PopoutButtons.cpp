#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/ScreenFit.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "Utilities/StandaloneAlert.h"
#include "Utilities/UserDefaults.h"
#include "platform/AXConstants.h"
#include "platform/AXUIElement.h"
#include "platform/Dispatch.h"
#include "platform/LayerHostWindow.h"
#include "platform/LogFormat.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/WindowCompositing.h"
#include "platform/WindowList.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <set>
#include <vector>

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::formatWindowNumber;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace PopoutButtons {

namespace {

constexpr CGSize kFallbackPopoutSize(400, 300);

QPointer<QMessageBox>& currentAlert() {
    static QPointer<QMessageBox> alert;
    return alert;
}

bool isCandidate(uint32_t windowID) {
    return !WinInfo::isHidden(windowID) && !DetachedWindowManager::shared().isDetached(windowID);
}

void playSound(qvncore::SystemSound sound) {
    qvncore::AudioPlayer::playWorkspaceSound(qvncore::toInt(sound));
}

void presentAlert(const QString& action) {
    auto* alert = new QMessageBox();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Insufficient Space"));
    alert->setText(QStringLiteral("Insufficient Space"));
    alert->setInformativeText(
        QStringLiteral("There is not enough space on the desktop to ") + action +
        QStringLiteral(". Please resize or rearrange panels to free up space."));
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    auto* suppress = new QCheckBox(QStringLiteral("Don't show this again"), alert);
    alert->setCheckBox(suppress);
    QObject::connect(alert, &QMessageBox::finished, alert, [suppress](int) {
        if (suppress->isChecked()) {
            userDefaults()->setValue(suppressSpaceWarningKey, true);
        }
    });
    currentAlert() = alert;
    StandaloneAlert::standInFront(*alert);
    // Shown and left: nothing waits for the user.
    alert->open();
}

// Where the window goes (top-left space): its own place, where it stood before the program
// first moved it, at its own size; free space on the desktop only for a window that never had
// one.
std::optional<CGRect> popoutTarget(uint32_t windowID) {
    if (WinInfo::hasOwnPlace(windowID)) {
        const CGRect own = ownPlaceOnScreen(windowID);
        qvncore::Logger::info("[Popout] window=" + formatWindowNumber(windowID) +
                              " goes back to its own place rect=" + platform::formatRect(own));
        return own;
    }
    const CGRect stored = WinInfo::getRect(windowID);
    CGSize size = stored.isEmpty() ? kFallbackPopoutSize : stored.size;
    std::optional<CGPoint> preferredOrigin;
    if (const auto remembered = DetachedWindowManager::shared().preferredPopoutRect(windowID)) {
        size = remembered->size;
        preferredOrigin = yFlipped(CGRect(remembered->origin, size)).origin;
    }
    const auto found = Panels::findAvailableSpace(size, preferredOrigin);
    if (!found) {
        return std::nullopt;
    }
    return yFlipped(*found);
}

// The window popped out is the one the person works with now: in front of the layer, its chrome
// and the panels' windows, whole and undimmed, with the keyboard. A raise asked of the window
// manager counts as the window's own, so the layer stays behind it.
void standInFront(uint32_t windowID) {
    const int32_t pid = WinInfo::getProcessID(windowID);
    const auto element = WinInfo::findAXElement(windowID, pid, true);
    if (!element) {
        return;
    }
    // The raise of a window of the active application gives it the keyboard too.
    if (const auto application = platform::RunningApplication::withProcessIdentifier(pid);
        application && !application->isActive()) {
        application->activate(platform::RunningApplication::ActivationOption::none);
    }
    platform::AXUIElementPerformAction(*element, platform::kAXRaiseAction);
    WinInfo::bringToFront(windowID);
    // Some window managers (openbox) stack a raised window among their own frames only, behind
    // the layer put in front of them all just before.
    if (const auto layer = BackgroundLayerController::shared().window;
        layer && layer->hostWindow().isVisible()) {
        platform::WindowCompositing::current().keepInFront(layer->hostWindow(), windowID);
    }
}

} // namespace

bool isSpaceWarningSuppressed() {
    return userDefaults()->value(suppressSpaceWarningKey, false).toBool();
}

QMessageBox* openAlert() {
    QMessageBox* alert = currentAlert().data();
    return alert && alert->isVisible() ? alert : nullptr;
}

void showInsufficientSpaceWarning(const QString& action) {
    if (isSpaceWarningSuppressed()) {
        playSound(qvncore::SystemSound::insufficientSpace);
        return;
    }
    // The press is answered first: the desktop's left button must not wait for the user.
    platform::dispatch::MainQueue::async([action] { presentAlert(action); });
}

std::optional<uint32_t> frontTrayWindow(uint64_t panelID) {
    const std::vector<unsigned int> tray = PanInfo::getPanInfo(panelID).getTray();
    std::set<uint32_t> candidates;
    for (const unsigned int windowID : tray) {
        if (isCandidate(windowID)) {
            candidates.insert(windowID);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // The window the panel shows in front is the one the window system stacks in front: the
    // count of the windows brought forward misses those that came in front without an
    // activation (a window handed over from a panel that went, one left in front by the
    // window manager), and a button would act on a window seen only in the tray.
    if (const auto list = platform::CGWindowListCopyWindowInfo(
            platform::CGWindowListOption::onScreenOnly, platform::kCGNullWindowID)) {
        for (const platform::CGWindowInfo& info : *list) {
            if (candidates.contains(info.number)) {
                return info.number;
            }
        }
    }
    std::optional<uint32_t> best;
    uint64_t bestStamp = 0;
    for (const unsigned int windowID : tray) {
        if (!candidates.contains(windowID)) {
            continue;
        }
        const uint64_t stamp = WinInfo::getZOrder(windowID);
        if (stamp > bestStamp) {
            best = windowID;
            bestStamp = stamp;
        }
    }
    return best;
}

void popOut(uint64_t panelID) {
    std::optional<uint32_t> window;
    if (PanInfo::getPanInfo(panelID).getTray().empty()) {
        const uint32_t main = PanInfo::getWindowID(panelID);
        if (main != 0 && isCandidate(main)) {
            window = main;
        }
    } else {
        window = frontTrayWindow(panelID);
    }
    if (!window || !PanInfo::doesExist(panelID) || !WinInfo::doesExist(*window)) {
        return;
    }
    DetachedWindowManager& cards = DetachedWindowManager::shared();
    const std::optional<CGRect> target = popoutTarget(*window);
    if (!target) {
        showInsufficientSpaceWarning(QStringLiteral("pop out a window"));
        return;
    }
    // The window only leaves its panel when it really went: a window that refuses to move
    // would otherwise sit in the panel's place while the model lists it nowhere.
    const platform::AXError moved = WinInfo::moveToRect(*window, *target, true, true);
    if (moved != platform::AXError::success) {
        qvncore::Logger::warn("[Popout] Could not move window=" + formatWindowNumber(*window) +
                              " to rect=" + platform::formatRect(*target) +
                              "; it stays in panelID=" + std::to_string(panelID));
        return;
    }
    PanInfo::delWindowID(panelID, *window);
    WinInfo::setPanelID(*window, 0);
    // Nor does the panel go on naming it as its own window, as it does no longer for a window
    // made a card: a panel left empty would otherwise still hold it for a save (whose open
    // pulls it back in), count as showing it and pop it out again from wherever it went since.
    if (PanInfo::getWindowID(panelID) == *window) {
        PanInfo::setWindowID(panelID, 0);
    }
    cards.recordPopoutRect(*window, *target);
    // The panel's next window comes in front in the panel, the other windows outside the panels
    // go beneath the layer, and the window popped out stands in front of them all.
    PanelWindowRestore::putWindowsOutsideThePanelsBeneathTheLayer();
    standInFront(*window);
    if (const auto background = BackgroundLayerController::shared().window) {
        background->requestFullRedraw(true);
    }
    // The session follows, as it does every other window going out of a panel: otherwise a
    // quit or a crash leaves the window in the panel it left for the next start to pull back.
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelChangedNotification);
    playSound(qvncore::SystemSound::windowPoppedOut);
}

void makeThumbnail(uint64_t panelID) {
    const std::optional<uint32_t> window = frontTrayWindow(panelID);
    if (!window || !WinInfo::doesExist(*window)) {
        return;
    }
    const CGRect rect = WinInfo::getRect(*window);
    const std::string rawTitle = WinInfo::getWinInfo(*window).getTitle();
    const std::string title =
        QString::fromUtf8(rawTitle.data(), static_cast<qsizetype>(rawTitle.size())).toStdString();
    qvncore::Logger::info("[Thumbnail] PanelID=" + std::to_string(panelID) +
                          " selected windowID=" + formatWindowNumber(*window) + " title=" + title +
                          " rect=" + platform::formatRect(rect));
    const CGSize cardSize = DetachedWindowView::calculateSize(rect.size);
    qvncore::Logger::info(
        "[Thumbnail] Calculated thumbnail size=" + platform::formatSize(cardSize) +
        " from windowRect.size=" + platform::formatSize(rect.size) +
        " for windowID=" + formatWindowNumber(*window));
    DetachedWindowManager& cards = DetachedWindowManager::shared();
    const auto found =
        Panels::findAvailableSpace(cardSize, cards.preferredThumbnailOrigin(*window));
    if (!found) {
        qvncore::Logger::warn("[Thumbnail] No available desktop space for thumbnail size=" +
                              platform::formatSize(cardSize) +
                              "; showing insufficient-space warning");
        showInsufficientSpaceWarning(QStringLiteral("create a thumbnail"));
        return;
    }
    qvncore::Logger::info("[Thumbnail] Found available rect=" + platform::formatRect(*found) +
                          " for thumbnail placement");
    cards.detach(*window, rect, CGPoint(found->midX(), found->midY()), true);
    // No sound for a card that could not be made: nothing happened.
    if (cards.isDetached(*window)) {
        // The window behind it in the panel shows now, and a window popped out over the panel
        // earlier may stand in front of it: the panels' windows come in front again.
        PanelWindowRestore::putWindowsOutsideThePanelsBeneathTheLayer();
        playSound(qvncore::SystemSound::thumbnailCreated);
    }
}

} // namespace PopoutButtons
