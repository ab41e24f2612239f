// Changes to the row of arrangement panels that the desktop-layer bus asks for, and the
// drop-target outline drawn while a thumbnail card is dragged. The handlers redraw at once (not
// through the debouncer of full redraws) and announce the change with "qvnPanelChanged".

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/NumericConversion.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <cmath>
#include <string>

using platform::CAShapeLayer;
using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;
namespace bus = qvnshared::notifications;

namespace {

constexpr int kLargestStandardLayout = 3;

uint64_t slotPanelID(int slot) {
    return PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
}

void announceChange() {
    platform::NotificationCenter::workspaceCenter().post(bus::panelChangedNotification);
}

// Plans the row on a copy of the monitor's planner; answers the valid row, none when it can be
// neither validated nor re-packed.
std::optional<std::vector<qvnshared::Rect>> planRow(int oldCount, int newCount, bool rebuild) {
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    if (rebuild) {
        switch (newCount) {
        case 0:
            plan.clear();
            break;
        case 1:
            plan.fill1();
            break;
        case 2:
            plan.fill2();
            break;
        case 3:
            plan.fill3();
            break;
        default:
            return std::nullopt;
        }
        if (static_cast<int>(plan.original.size()) != newCount) {
            return std::nullopt;
        }
    } else {
        plan.fill();
        if (oldCount < newCount) {
            plan.add();
        }
    }
    if (!plan.validate(true) && !plan.adjust()) {
        return std::nullopt;
    }
    return plan.getAdjusted();
}

void detachSlot(int slot) {
    PanInfo panel = PanInfo::getPanInfo(slotPanelID(slot));
    const unsigned int mainWindow = panel.getWindowID();
    if (mainWindow != 0 && WinInfo::doesExist(mainWindow)) {
        WinInfo::setPanelID(mainWindow, 0);
    }
    for (const unsigned int window : panel.getTray()) {
        if (WinInfo::doesExist(window)) {
            WinInfo::setPanelID(window, 0);
        }
    }
    // Erasing hands the tray's windows to the slot on the left (or back to their earlier
    // frames from slot 1), so removing several slots gathers their windows in the last one.
    panel.eraseContainerEntry();
}

} // namespace

bool BackgroundWindow::rebuildPanelArrangement(int oldCount, int newCount, bool rebuild) {
    // The plan comes first: for a standard layout it does not depend on the panels, and when it
    // cannot be made valid the row stays exactly as it was.
    const std::optional<std::vector<qvnshared::Rect>> row = planRow(oldCount, newCount, rebuild);
    if (!row && rebuild) {
        qvncore::Logger::error("BackgroundWindow: no valid layout of " + std::to_string(newCount) +
                               " panels on this screen; the arrangement is unchanged");
        return false;
    }
    for (int slot = oldCount; slot > newCount && slot >= 1; --slot) {
        detachSlot(slot);
    }
    if (!row) {
        return false;
    }
    if (rebuild) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::arrangementChanged));
    }
    for (size_t index = 0; index < row->size(); ++index) {
        PanInfo(0, 0, index + 1, true, true, (*row)[index]);
    }
    return true;
}

void BackgroundWindow::resizePanelWindows() {
    for (int slot = 1; slot <= PanInfo::getArrangementCount(); ++slot) {
        const PanInfo panel = PanInfo::getPanInfo(slotPanelID(slot));
        const std::vector<unsigned int> tray = panel.getTray();
        if (tray.empty()) {
            continue;
        }
        const CGRect area = panel.getTrackingArea(TrackingAreas::windowArea);
        for (const unsigned int window : tray) {
            if (WinInfo::doesExist(window)) {
                WinInfo::moveToRect(window, area, true, true);
            }
        }
    }
}

void BackgroundWindow::handlePanelArrangement(const QVariantMap& userInfo) {
    const std::optional<int64_t> panels = userInfoInteger(userInfo, bus::keys::panels);
    if (!panels) {
        return;
    }
    // Standard layouts exist for up to three panels, and nothing of ours asks for more.
    if (*panels < 0 || *panels > kLargestStandardLayout) {
        qvncore::Logger::warn("BackgroundWindow: ignored an arrangement of " +
                              std::to_string(*panels) + " panels; 0 to 3 are possible");
        return;
    }
    const int count = static_cast<int>(*panels);
    if (!rebuildPanelArrangement(PanInfo::getArrangementCount(), count, true)) {
        return;
    }
    PanInfo::setArrangementCount(count);
    BackgroundWindow::rebuildBackgroundLayer(backgroundMode_, backgroundCutouts_);
    // The full pass recomputes the tracking areas that the window fitting reads.
    BackgroundWindow::redrawPanelLayer(false);
    resizePanelWindows();
    announceChange();
}

bool BackgroundWindow::hasRoomForAnotherPanel() const {
    if (!screenFrame) {
        return false;
    }
    const int count = PanInfo::getArrangementCount();
    const CGRect screen = screenFrame->integral();
    const int64_t screenRight = int64_t{platform::saturatingInt32(screen.minX())} +
                                platform::saturatingInt32(screen.width());
    const qvnshared::Rect last =
        count >= 1 ? PanInfo::getPanInfo(slotPanelID(count)).getSupersetRect() : qvnshared::Rect();
    return int64_t{last.x} + last.width + PanInfo::getGapSize() + PanInfo::getNewRectSize() <
           screenRight;
}

void BackgroundWindow::handleAddArrangementPanel() {
    const int count = PanInfo::getArrangementCount();
    if (!screenFrame) {
        return;
    }
    if (!hasRoomForAnotherPanel()) {
        qvncore::Logger::info(
            "BackgroundWindow: no room at the right of the row for another panel");
        return;
    }
    const uint64_t added = slotPanelID(count + 1);
    const bool addedExisted = PanInfo::doesExist(added);
    if (!rebuildPanelArrangement(count, count + 1, false)) {
        // The planner registered the new slot; a row that cannot take it must not keep it.
        if (!addedExisted) {
            PanInfo::eraseContainerEntry(added);
        }
        qvncore::Logger::warn("BackgroundWindow: the arrangement cannot take another panel");
        return;
    }
    PanInfo::setArrangementCount(count + 1);
    BackgroundWindow::rebuildBackgroundLayer(backgroundMode_, backgroundCutouts_);
    BackgroundWindow::redrawPanelLayer(false);
    announceChange();
}

void BackgroundWindow::handleDelArrangementPanel() {
    const int count = PanInfo::getArrangementCount();
    if (count < 1) {
        return;
    }
    // The rightmost panel goes whatever becomes of the rest: a row that cannot be re-packed
    // keeps its rectangles.
    PanInfo::setArrangementCount(count - 1);
    rebuildPanelArrangement(count, count - 1, false);
    BackgroundWindow::rebuildBackgroundLayer(backgroundMode_, backgroundCutouts_);
    BackgroundWindow::redrawPanelLayer(false);
    announceChange();
}

void BackgroundWindow::handleRebuildPanels() {
    const int count = PanInfo::getArrangementCount();
    if (count < 1) {
        return;
    }
    rebuildPanelArrangement(count, count, false);
    BackgroundWindow::rebuildBackgroundLayer(backgroundMode_, backgroundCutouts_);
    BackgroundWindow::redrawPanelLayer(false);
    announceChange();
}

void BackgroundWindow::redrawFeedbackLayer(std::optional<uint64_t> highlightPanelID) {
    if (!feedbackLayer || !screenFrame) {
        return;
    }
    const CGRect screen(0, 0, std::ceil(screenFrame->width()), std::ceil(screenFrame->height()));
    for (const auto& shape : feedbackSubLayers) {
        shape->removeFromSuperlayer();
    }
    feedbackSubLayers = drawBackgroundFeedback(*feedbackLayer, screen, highlightPanelID);
    const std::optional<uint64_t> outlined =
        feedbackSubLayers.empty() ? std::nullopt : highlightPanelID;
    if (outlined && outlined != outlinedPanelID_) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::feedbackShown));
    }
    outlinedPanelID_ = outlined;
    setNeedsDisplay();
}

std::vector<std::shared_ptr<CAShapeLayer>>
drawBackgroundFeedback(platform::CALayer& parentLayer, CGRect screenRect,
                       std::optional<uint64_t> highlightPanelID) {
    if (!highlightPanelID || !PanInfo::doesExist(*highlightPanelID)) {
        return {};
    }
    PanInfo panel = PanInfo::getPanInfo(*highlightPanelID);
    panel.calcTrackingAreas();
    if (!panel.isArrangement()) {
        return {};
    }
    const CGRect r = panel.getTrackingArea(TrackingAreas::windowArea);

    auto shape = CAShapeLayer::make();
    shape->name = "dropTarget_" + std::to_string(*highlightPanelID);
    shape->zPosition = 1;
    shape->frame = screenRect;
    shape->path.addRoundedRect(
        QRectF(r.minX(), screenRect.height() - r.maxY(), r.width(), r.height()), 18, 18);
    shape->fillColor = DesignSystem::Colors::Panel::dropTargetFill().resolve();
    shape->strokeColor = DesignSystem::Colors::Panel::dropTargetStroke().resolve();
    shape->lineWidth = 3;
    const DesignSystem::Shadow::ShadowStyle& shadow = DesignSystem::Shadow::panelDropTarget();
    shape->shadowColor = shadow.color.resolve();
    shape->shadowRadius = shadow.radius;
    shape->shadowOffset = shadow.offset;
    shape->shadowOpacity = shadow.opacity;
    parentLayer.addSublayer(shape);
    return {shape};
}
