// The help texts of the panel chrome. The desktop layer's window takes no input, so nothing
// shows its views' tooltips on its own: the hover path shows the text of what is under the
// pointer after the usual pause, and hides it when the pointer leaves it.

#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"

#include "Managers/Tooltips.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

#include <QApplication>
#include <QPoint>
#include <QString>
#include <QToolTip>

#include <cmath>

using platform::CGPoint;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

namespace {

// Qt's own pause before a tooltip shows.
constexpr double kTooltipDelay = 0.7;

// Qt wraps a tooltip only when it is rich text: as one paragraph, escaped so that it reads as it
// stands, a long help text wraps at a readable width instead of running across the screen.
QString paragraph(const std::string& text) {
    return QStringLiteral("<p>") + QString::fromStdString(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

std::string PanelButtonHandler::chromeTooltipText(CGPoint point) const {
    const auto window = BackgroundLayerController::shared().window;
    if (!window) {
        return {};
    }
    if (hoveredButton) {
        return window->panelButtonTooltipText(hoveredButton->tracking,
                                              PanInfo::getPanInfo(hoveredButton->panelID));
    }
    if (hoveredTrayItem) {
        return BackgroundWindow::trayTooltipText();
    }
    if (hoverQueries_->dimmerSliderCanHandle(point)) {
        return BackgroundWindow::desktopDimSliderTooltipText();
    }
    // The frame's text tells of the frame: over the gaps between buttons, a flyout's glass or
    // an empty tray it would tell of nothing there.
    if (isOnFrame(point)) {
        return BackgroundWindow::panelFrameTooltipText();
    }
    return {};
}

bool PanelButtonHandler::isOnFrame(CGPoint point) {
    const double height = Screen::full().height();
    for (const uint64_t panelID : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::isVisible(panelID)) {
            continue;
        }
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        const auto area = [&](TrackingAreas which) {
            return panel.getTrackingArea(which).yFlipped(height);
        };
        if (area(TrackingAreas::panelArea).contains(point) &&
            !area(TrackingAreas::windowInnerArea).contains(point)) {
            return true;
        }
    }
    return Panels::isOnOutline(point) || (platform::SharedInstances::exists<PanelResizeMonitor>() &&
                                          PanelResizeMonitor::shared().canHandle(point));
}

void PanelButtonHandler::hideTooltipForDrag() {
    updateTooltip(std::nullopt);
}

void PanelButtonHandler::updateTooltip(std::optional<CGPoint> point) {
    const bool wanted =
        !platform::SharedInstances::exists<Tooltips>() || Tooltips::shared().enabled();
    const std::string text = point && wanted ? chromeTooltipText(*point) : std::string();
    if (text == tooltipText_) {
        return;
    }
    tooltipText_ = text;
    shownTooltip_.clear();
    ++tooltipGeneration_;
    // Tooltips are widgets: a program without a widget application shows none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    QToolTip::hideText();
    if (text.empty()) {
        return;
    }
    // In Qt's top-left screen space, a little below the pointer as Qt places its own.
    const QPoint at(static_cast<int>(std::lround(point->x)),
                    static_cast<int>(std::lround(Screen::full().height() - point->y)));
    const std::weak_ptr<int> alive = lifetime_;
    const uint64_t generation = tooltipGeneration_;
    platform::dispatch::MainQueue::asyncAfter(kTooltipDelay, [this, alive, generation, at] {
        if (alive.expired() || generation != tooltipGeneration_) {
            return;
        }
        shownTooltip_ = tooltipText_;
        QToolTip::showText(at, paragraph(tooltipText_));
    });
}
