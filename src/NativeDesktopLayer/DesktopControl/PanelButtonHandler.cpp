#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/PanelButtonSquare.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <initializer_list>

using platform::CGPoint;
using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

namespace {

constexpr TrackingAreas kButtons[] = {
    TrackingAreas::workspacesButton, TrackingAreas::saveButton,       TrackingAreas::settingsButton,
    TrackingAreas::restoreButton,    TrackingAreas::thumbnailButton,  TrackingAreas::pinButton,
    TrackingAreas::splitButton,      TrackingAreas::removePanelButton};

// An area holds the point only when it has a size; a panel whose areas were never computed
// has none.
bool areaContains(const PanInfo& panel, TrackingAreas area, CGPoint point, double height) {
    return flippedContains(panel.trackingAreas[static_cast<size_t>(area)], point, height);
}

// A button takes the pointer where it is drawn, which is not its whole tracking area.
bool buttonContains(const PanInfo& panel, TrackingAreas button, CGPoint point, double height) {
    const CGRect square = panelButtonSquare(panel, button);
    return !square.isEmpty() && square.yFlipped(height).contains(point);
}

std::optional<uint64_t> firstAreaPanel(const PanInfo& panel, uint64_t panelID,
                                       std::initializer_list<TrackingAreas> areas, CGPoint point,
                                       double height) {
    for (const TrackingAreas area : areas) {
        if (areaContains(panel, area, point, height)) {
            return panelID;
        }
    }
    return std::nullopt;
}

// What the desktop layer reads back of the pointer: this handler's hover state and hit tests,
// and, once the panel-edge resize and the dim strip's handler exist, their hit tests.
class HandlerHoverQueries final : public PanelHoverQueries {
public:
    explicit HandlerHoverQueries(const PanelButtonHandler& handler)
        : handler_(handler) {}

    std::optional<CGPoint> currentHoverLocation() const override { return handler_.hoverLocation; }
    std::optional<PanelButtonRef> hoveredButton() const override {
        return buttonRef(handler_.hoveredButton);
    }
    std::optional<PanelTrayItemRef> hoveredTrayItem() const override {
        return trayItemRef(handler_.hoveredTrayItem);
    }
    std::optional<PanelButtonRef> findButton(CGPoint point) const override {
        return buttonRef(PanelButtonHandler::findButton(point));
    }
    std::optional<PanelTrayItemRef> findTrayItem(CGPoint point) const override {
        return trayItemRef(PanelButtonHandler::findTrayItem(point));
    }
    std::optional<PanelButtonRef> findHitZone(CGPoint point) const override {
        if (!platform::SharedInstances::exists<PanelResizeMonitor>()) {
            return std::nullopt;
        }
        if (const auto hit = PanelResizeMonitor::shared().findHitZone(point)) {
            return PanelButtonRef{static_cast<int64_t>(hit->panelID), hit->zone};
        }
        return std::nullopt;
    }
    bool isPointInFlyoutArea(CGPoint point) const override {
        return platform::SharedInstances::exists<PanelResizeMonitor>() &&
               PanelResizeMonitor::shared().isPointInFlyoutArea(point);
    }
    bool dimmerSliderCanHandle(CGPoint point) const override {
        return platform::SharedInstances::exists<DimmerSliderHandler>() &&
               DimmerSliderHandler::shared().canHandle(point);
    }

private:
    static std::optional<PanelButtonRef>
    buttonRef(const std::optional<PanelButtonHandler::ButtonHit>& hit) {
        if (!hit) {
            return std::nullopt;
        }
        return PanelButtonRef{static_cast<int64_t>(hit->panelID), hit->tracking};
    }
    static std::optional<PanelTrayItemRef>
    trayItemRef(const std::optional<PanelButtonHandler::TrayItemHit>& hit) {
        if (!hit) {
            return std::nullopt;
        }
        return PanelTrayItemRef{static_cast<int64_t>(hit->panelID), hit->index};
    }

    const PanelButtonHandler& handler_;
};

void requestHoverRedraw() {
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestHoverRedraw();
    }
}

} // namespace

PanelButtonHandler& PanelButtonHandler::shared() {
    return platform::SharedInstances::get<PanelButtonHandler>();
}

PanelButtonHandler::PanelButtonHandler()
    : hoverQueries_(std::make_shared<HandlerHoverQueries>(*this)) {
    MouseEventTapManager::shared().registerHandler(*this);
    PanelHoverQueries::install(hoverQueries_);
}

PanelButtonHandler::~PanelButtonHandler() {
    updateTooltip(std::nullopt);
    if (&PanelHoverQueries::current() == hoverQueries_.get()) {
        PanelHoverQueries::install(nullptr);
    }
    if (platform::SharedInstances::exists<MouseEventTapManager>()) {
        MouseEventTapManager::shared().forget(this);
    }
}

// ---- Hit tests

std::optional<PanelButtonHandler::ButtonHit> PanelButtonHandler::findButton(CGPoint point) {
    const int count = PanInfo::getArrangementCount();
    // Read once: the hit tests run while the desktop's left button waits.
    const double height = Screen::full().height();
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        for (const TrackingAreas area : kButtons) {
            if (buttonContains(panel, area, point, height)) {
                return ButtonHit{panelID, area};
            }
        }
    }
    return std::nullopt;
}

std::optional<PanelButtonHandler::TrayItemHit> PanelButtonHandler::findTrayItem(CGPoint point) {
    const int count = PanInfo::getArrangementCount();
    // Read once: the hit tests run while the desktop's left button waits.
    const double height = Screen::full().height();
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        if (panel.getTray().empty()) {
            continue;
        }
        const std::vector<CGRect> items = panel.getWindowsInTray();
        for (size_t index = 0; index < items.size(); ++index) {
            if (items[index].yFlipped(height).contains(point)) {
                return TrayItemHit{panelID, static_cast<int>(index)};
            }
        }
    }
    return std::nullopt;
}

HoverRegions PanelButtonHandler::findHoverRegions(CGPoint point) {
    HoverRegions regions;
    const int count = PanInfo::getArrangementCount();
    // Read once: the hit tests run while the desktop's left button waits.
    const double height = Screen::full().height();
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        if (!regions.leftRegionPanelID) {
            regions.leftRegionPanelID =
                firstAreaPanel(panel, panelID,
                               {TrackingAreas::leftColumn, TrackingAreas::topBar,
                                TrackingAreas::topBarLabel, TrackingAreas::dimmerSlider},
                               point, height);
        }
        if (!regions.winGroupPanelID) {
            regions.winGroupPanelID =
                firstAreaPanel(panel, panelID, {TrackingAreas::buttonGroup}, point, height);
        }
        if (!regions.addRemovePanelID) {
            regions.addRemovePanelID =
                firstAreaPanel(panel, panelID,
                               {TrackingAreas::splitButton, TrackingAreas::removePanelButton,
                                TrackingAreas::addRemoveGroup},
                               point, height);
        }
        if (regions.leftRegionPanelID && regions.winGroupPanelID && regions.addRemovePanelID) {
            break;
        }
    }
    return regions;
}

// ---- Presses

bool PanelButtonHandler::canHandle(CGPoint point) {
    return (findButton(point) || findTrayItem(point)) && !DesktopOcclusion::isOccluded(point);
}

// Where findButton and findTrayItem look.
std::vector<CGRect> PanelButtonHandler::pressRegions() {
    std::vector<CGRect> regions;
    const int count = PanInfo::getArrangementCount();
    const double height = Screen::full().height();
    for (int slot = 1; slot <= count; ++slot) {
        const PanInfo panel =
            PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot)));
        for (const TrackingAreas area : kButtons) {
            const CGRect button = panelButtonSquare(panel, area);
            if (!button.isEmpty()) {
                regions.push_back(button.yFlipped(height));
            }
        }
        for (const CGRect& item : panel.getWindowsInTray()) {
            regions.push_back(item.yFlipped(height));
        }
    }
    return regions;
}

// ---- Hover

bool PanelButtonHandler::handleMouseMoved(CGPoint point) {
    if (updateHover(point)) {
        updateTooltip(point);
    }
    return false;
}

bool PanelButtonHandler::updateHover(CGPoint point) {
    if (Panels::isOutside(point)) {
        clearAndRedrawIfHovering();
        return false;
    }
    bool onChrome = false;
    for (const uint64_t panelID : PanInfo::getAllArrangementKeys()) {
        if (!Panels::isOutside(point, panelID)) {
            onChrome = true;
            break;
        }
    }
    if (!onChrome) {
        clearAndRedrawIfHovering();
        return false;
    }
    if (DesktopOcclusion::isOccluded(point)) {
        clearAndRedrawIfHovering();
        return false;
    }

    hoverLocation = point;
    const std::optional<ButtonHit> button = findButton(point);
    const std::optional<TrayItemHit> trayItem = findTrayItem(point);
    const HoverRegions regions = findHoverRegions(point);
    const bool itemChanged = button != hoveredButton || trayItem != hoveredTrayItem;
    const bool regionsChanged = regions != hoverRegions;
    if (itemChanged) {
        hoveredButton = button;
        hoveredTrayItem = trayItem;
    }
    if (regionsChanged) {
        hoverRegions = regions;
    }
    if (itemChanged || regionsChanged) {
        requestHoverRedraw();
    }
    return true;
}

void PanelButtonHandler::clearAndRedrawIfHovering() {
    updateTooltip(std::nullopt);
    if (!hasHoverState()) {
        return;
    }
    clearHoverState();
    requestHoverRedraw();
}

void PanelButtonHandler::clearHoverState() {
    hoveredButton.reset();
    hoveredTrayItem.reset();
    hoverLocation.reset();
    hoverRegions = HoverRegions();
}

bool PanelButtonHandler::isButtonHovered(uint64_t panelID, TrackingAreas tracking) const {
    return hoveredButton && hoveredButton->panelID == panelID &&
           hoveredButton->tracking == tracking;
}

bool PanelButtonHandler::isTrayItemHovered(uint64_t panelID, int index) const {
    return hoveredTrayItem && hoveredTrayItem->panelID == panelID &&
           hoveredTrayItem->index == index;
}

std::optional<TrackingAreas> PanelButtonHandler::hoveredButtonTracking(uint64_t panelID) const {
    if (hoveredButton && hoveredButton->panelID == panelID) {
        return hoveredButton->tracking;
    }
    return std::nullopt;
}

std::optional<int> PanelButtonHandler::hoveredTrayIndex(uint64_t panelID) const {
    if (hoveredTrayItem && hoveredTrayItem->panelID == panelID) {
        return hoveredTrayItem->index;
    }
    return std::nullopt;
}
