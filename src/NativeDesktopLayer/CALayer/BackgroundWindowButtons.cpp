// The flyouts around a panel (left column with the dim slider, top button group, add/remove
// flyout of the rightmost panel), the buttons on them, and the rules that enable and style a
// button.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "Components/DesignSystem/SymbolImage.h"
#include "Managers/BrowserType.h"
#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/BundleImages.h"
#include "NativeDesktopLayer/CALayer/LayerRegistry.h"
#include "NativeDesktopLayer/CALayer/PanelButtonSquare.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "QvnShared/WinInfo.h"
#include "platform/RunningApplication.h"
#include "qvncore/WorkspaceManager.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using platform::CALayer;
using platform::CGRect;
using platform::NSView;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;

namespace {

constexpr double kFlyoutRadius = 12.0;

bool isNonEmpty(const CGRect& rect) {
    return rect.width() > 0 && rect.height() > 0;
}

std::string idText(int64_t panelID) {
    return std::to_string(panelID);
}

// The icon of each button: a symbol name, or the save button's image asset.
std::optional<std::string> iconName(TrackingAreas tracking) {
    switch (tracking) {
    case TrackingAreas::workspacesButton:
        return "square.stack.3d.up.fill";
    case TrackingAreas::saveButton:
        return "save-icon";
    case TrackingAreas::settingsButton:
        return "gearshape.fill";
    case TrackingAreas::thumbnailButton:
        return "photo.on.rectangle.angled";
    case TrackingAreas::restoreButton:
        return "arrow.up.forward.app";
    case TrackingAreas::pinButton:
        return "pin";
    case TrackingAreas::splitButton:
        return "plus";
    case TrackingAreas::removePanelButton:
        return "minus";
    default:
        return std::nullopt;
    }
}

// The browser whose window is on top in the panel, if any.
std::optional<BrowserType> topmostBrowser(const BackgroundWindow& window, const PanInfo& panel) {
    const auto windowID = window.getTopmostVisibleWindow(panel);
    if (!windowID) {
        return std::nullopt;
    }
    const auto app =
        platform::RunningApplication::withProcessIdentifier(WinInfo::getProcessID(*windowID));
    if (!app || !app->bundleIdentifier()) {
        return std::nullopt;
    }
    return browser_type::from(*app->bundleIdentifier());
}

std::string flyoutGlassFor(TrackingAreas tracking, const std::string& id) {
    switch (tracking) {
    case TrackingAreas::workspacesButton:
    case TrackingAreas::saveButton:
    case TrackingAreas::settingsButton:
        return "leftFlyoutGlass_" + id;
    case TrackingAreas::splitButton:
    case TrackingAreas::removePanelButton:
        return "rightBottomFlyoutGlass_" + id;
    default:
        return "topFlyoutGlass_" + id;
    }
}

} // namespace

bool BackgroundWindow::isButtonEnabled(const PanInfo& panelInfo, TrackingAreas tracking) const {
    switch (tracking) {
    case TrackingAreas::splitButton:
        // A press it could not act on would only promise a panel.
        return hasRoomForAnotherPanel();
    case TrackingAreas::removePanelButton:
        return true;
    case TrackingAreas::restoreButton:
    case TrackingAreas::thumbnailButton:
        return countVisibleWindows(panelInfo, 1) > 0;
    case TrackingAreas::workspacesButton:
    case TrackingAreas::settingsButton:
        // They open the Explorer window; without one a press can only log that it is missing.
        return ExplorerPresenter::shared().isConnected();
    case TrackingAreas::pinButton: {
        if (countVisibleWindows(panelInfo, 1) == 0) {
            return false;
        }
        const auto browser = topmostBrowser(*this, panelInfo);
        return browser && qvncore::WorkspaceManager::browserConnected(rawValue(*browser));
    }
    default:
        return true;
    }
}

ButtonStyle BackgroundWindow::getButtonStyle(const PanInfo& panelInfo,
                                             TrackingAreas tracking) const {
    if (tracking != TrackingAreas::pinButton) {
        return ButtonStyle::normal;
    }
    const auto browser = topmostBrowser(*this, panelInfo);
    if (!browser) {
        return ButtonStyle::normal;
    }
    return qvncore::WorkspaceManager::browserConnected(rawValue(*browser))
               ? ButtonStyle::normal
               : ButtonStyle::disconnected;
}

std::string BackgroundWindow::panelButtonTooltipText(TrackingAreas tracking,
                                                     const PanInfo& panelInfo) const {
    switch (tracking) {
    case TrackingAreas::workspacesButton:
        return "Shows saved workspaces and the current workspace. Search, open, rename, label, "
               "or delete workspaces.";
    case TrackingAreas::saveButton:
        return "Saves the workspace in its current state. Single-click to save the workspace.";
    case TrackingAreas::thumbnailButton:
        return "Creates a thumbnail shortcut from a panel window.";
    case TrackingAreas::restoreButton:
        return "Restores a panel window to its previous desktop position.";
    case TrackingAreas::pinButton:
        if (countVisibleWindows(panelInfo, 2) < 2) {
            return "Keeps a browser window open when switching workspaces. Click to pin the "
                   "browser window shown in the panel.";
        }
        return "Keeps multiple browser windows open when switching workspaces. Click to pin "
               "every browser window shown across the panel arrangement.";
    case TrackingAreas::splitButton:
        if (!hasRoomForAnotherPanel()) {
            return "No room for another panel at the right. Make the panels narrower to add "
                   "one.";
        }
        return "Creates another panel from the current panel. Split the panel to add another.";
    case TrackingAreas::removePanelButton:
        return "Removes the rightmost panel.";
    default:
        return {};
    }
}

void BackgroundWindow::hideGlass(const std::string& identifier) {
    if (auto view = contentView().subviewWithIdentifier(identifier)) {
        view->setHidden(true);
    }
}

void BackgroundWindow::hideStroke(int64_t panelID, const std::string& name) {
    if (auto found = panelContainers.find(panelID); found != panelContainers.end()) {
        if (auto layer = LayerRegistry::existingShapeLayer(*found->second, name)) {
            layer->isHidden = true;
        }
    }
}

void BackgroundWindow::redrawFlyout(const PanelRenderState& state, CALayer& container) {
    const std::string id = idText(state.layout.panelID);
    const bool visible = state.hover.leftFlyoutVisible;
    const CGRect column = state.layout.tracking[TrackingAreas::leftColumn];
    const CGRect c(column.minX(), column.minY(), column.width() + 1, column.height());

    auto glass = createGlassMaterialView("leftFlyoutGlass_" + id, c, 0, 0, true);
    auto mask = platform::CAShapeLayer::make();
    mask->frame = glass->bounds();
    mask->path = createSelectiveRoundedPath(glass->bounds(), kFlyoutRadius,
                                            RoundedCorners{true, false, true, false});
    glass->layer()->mask = mask;
    glass->setHidden(!visible);

    createOrUpdateBorderStroke(container, "flyoutStroke_" + id, c, kFlyoutRadius,
                               RoundedCorners{true, false, true, false},
                               Edges{true, false, true, true}, 10, !visible);

    const CGRect bar = state.layout.tracking[TrackingAreas::topBar];
    if (isNonEmpty(bar)) {
        const CGRect b(bar.minX(), bar.minY() - 1, bar.width(), bar.height() + 1);
        auto barGlass = createGlassMaterialView("gradientGlass_" + id, b, 0, 0, true);
        barGlass->setHidden(!visible);
        createOrUpdateBorderStroke(container, "gradientStroke_" + id, b, 0,
                                   RoundedCorners{false, false, false, false},
                                   Edges{true, false, false, false}, 10, !visible);
    }

    const CGRect strip = state.layout.tracking[TrackingAreas::dimmerSlider];
    if (isNonEmpty(strip)) {
        createOrUpdateSlider(strip);
    }
    if (dimSlider) {
        dimSlider->setHidden(!visible);
        dimSlider->toolTip = desktopDimSliderTooltipText();
    }
}

void BackgroundWindow::redrawTopFlyout(const PanelRenderState& state, CALayer& container) {
    if (!isNonEmpty(state.layout.tracking[TrackingAreas::restoreButton])) {
        return;
    }
    const std::string id = idText(state.layout.panelID);
    const CGRect group = state.layout.tracking[TrackingAreas::buttonGroup];
    const CGRect g(group.minX(), group.minY() - 1, group.width(), group.height() + 1);
    const bool joined =
        state.hover.leftFlyoutVisible && isNonEmpty(state.layout.tracking[TrackingAreas::topBar]);
    const bool visible = state.hover.topButtonsVisible;

    const uint8_t corners = joined ? static_cast<uint8_t>(platform::kCALayerMaxXMaxYCorner)
                                   : static_cast<uint8_t>(platform::kCALayerMaxXMaxYCorner |
                                                          platform::kCALayerMinXMaxYCorner);
    auto glass = createGlassMaterialView("topFlyoutGlass_" + id, g, kFlyoutRadius, corners, true);
    glass->setHidden(!visible);

    if (joined) {
        createOrUpdateBorderStroke(container, "topFlyoutStroke_" + id, g, kFlyoutRadius,
                                   RoundedCorners{false, true, false, false},
                                   Edges{true, true, false, false}, 10, !visible);
    } else {
        createOrUpdateBorderStroke(container, "topFlyoutStroke_" + id, g, kFlyoutRadius,
                                   RoundedCorners{true, true, false, false},
                                   Edges{true, true, false, true}, 10, !visible);
    }
}

void BackgroundWindow::redrawRightFlyout(const PanelRenderState& state, CALayer& container) {
    const CGRect s = state.layout.tracking[TrackingAreas::splitButton];
    const CGRect m = state.layout.tracking[TrackingAreas::removePanelButton];
    const CGRect a = state.layout.tracking[TrackingAreas::addRemoveGroup];
    if (!isNonEmpty(s)) {
        return;
    }
    const std::string id = idText(state.layout.panelID);
    if (!state.hover.addRemoveVisible) {
        hideRightSideFlyouts(state.layout.panelID, container);
        return;
    }
    const double panelMaxX = state.layout.panelRect.maxX();
    const double y = std::min(s.minY(), m.minY());
    const CGRect f(panelMaxX - 1, y, std::max({s.maxX(), m.maxX(), a.maxX()}) - panelMaxX + 1,
                   std::max({s.maxY(), m.maxY(), a.maxY()}) - y);
    auto glass = createGlassMaterialView(
        "rightBottomFlyoutGlass_" + id, f, kFlyoutRadius,
        static_cast<uint8_t>(platform::kCALayerMaxXMaxYCorner | platform::kCALayerMaxXMinYCorner),
        true);
    glass->setHidden(false);
    createOrUpdateBorderStroke(container, "rightBottomFlyoutStroke_" + id, f, kFlyoutRadius,
                               RoundedCorners{false, true, false, true},
                               Edges{true, true, true, false}, 10, false);
}

void BackgroundWindow::hideRightSideFlyouts(int64_t panelID, CALayer& container) {
    const std::string id = idText(panelID);
    hideGlass("rightBottomFlyoutGlass_" + id);
    if (auto layer =
            LayerRegistry::existingShapeLayer(container, "rightBottomFlyoutStroke_" + id)) {
        layer->isHidden = true;
    }
    // The separator between the split and remove buttons goes with them: a panel that stopped
    // being the rightmost would otherwise keep it drawn over its new neighbour.
    if (auto separator = contentView().subviewWithIdentifier(
            "rightSeparator_" + id + "_" +
            std::to_string(static_cast<int>(TrackingAreas::removePanelButton)))) {
        separator->setHidden(true);
    }
}

void BackgroundWindow::redrawButton(const PanelRenderState& state, TrackingAreas tracking,
                                    CALayer& container) {
    const int64_t panelID = state.layout.panelID;
    const CGRect r = state.layout.tracking[tracking];
    if (!isNonEmpty(r) || !state.hover.shouldShowButton(tracking)) {
        hideFlyoutButton(panelID, tracking);
        return;
    }
    const ButtonStyle style = getButtonStyle(state.panelInfo, tracking);
    const bool hovered = PanelHoverQueries::current().isButtonHovered(panelID, tracking);
    const bool enabled = isButtonEnabled(state.panelInfo, tracking);
    const std::string tooltip = panelButtonTooltipText(tracking, state.panelInfo);
    const auto icon = iconName(tracking);
    if (!icon) {
        return;
    }

    const CGRect square =
        panelButtonSquare(r, tracking, state.layout.tracking[TrackingAreas::buttonGroup]);
    const double s = square.width();
    const std::string id = idText(panelID);
    const std::string trackingText = std::to_string(static_cast<int>(tracking));

    auto shape = LayerRegistry::shapeLayer(container, "buttonShape_" + id + "_" + trackingText);
    QPainterPath path;
    path.addRoundedRect(QRectF(square.minX(), square.minY(), s, s), 12, 12);
    shape->path = path;
    shape->fillColor.reset();
    shape->strokeColor.reset();
    shape->lineWidth = 0;
    shape->isHidden = false;
    shape->opacity = enabled ? 1.0f : 0.3f;

    auto iconView = createButtonIconView(*icon, s / 2, style, platform::CGSize(s, s));

    const bool leftColumn = tracking == TrackingAreas::workspacesButton ||
                            tracking == TrackingAreas::saveButton ||
                            tracking == TrackingAreas::settingsButton;
    const double highlightRadius = leftColumn ? std::min(s / 2, 12.0) : s / 4;
    const auto flyoutGlass = contentView().subviewWithIdentifier(flyoutGlassFor(tracking, id));
    auto highlight = createOrUpdateHoverHighlight(
        ViewTag::makeIdentifier(panelID, ViewTag::ViewType::buttonHighlight, tracking), square,
        highlightRadius, 0.2, hovered && enabled, flyoutGlass.get());
    highlight->toolTip = tooltip;

    const std::string iconID =
        ViewTag::makeIdentifier(panelID, ViewTag::ViewType::buttonIcon, tracking);
    std::shared_ptr<platform::NSImageView> target =
        std::dynamic_pointer_cast<platform::NSImageView>(
            contentView().subviewWithIdentifier(iconID));
    if (target) {
        target->setImage(iconView->image(), true);
        target->setContentTintColor(iconView->contentTintColor());
    } else {
        target = iconView;
        target->identifier = iconID;
    }
    target->setFrame(square);
    target->setHidden(false);
    target->setAlphaValue(enabled ? 1.0 : 0.4);
    target->toolTip = tooltip;
    target->layer()->zPosition = 10;
    contentView().addSubview(target, NSView::Ordering::above, highlight.get());
}

void BackgroundWindow::hideFlyoutButton(int64_t panelID, TrackingAreas tracking) {
    for (ViewTag::ViewType type :
         {ViewTag::ViewType::buttonIcon, ViewTag::ViewType::buttonHighlight}) {
        if (auto view = contentView().subviewWithIdentifier(
                ViewTag::makeIdentifier(panelID, type, tracking))) {
            view->setHidden(true);
        }
    }
    hideStroke(panelID,
               "buttonShape_" + idText(panelID) + "_" + std::to_string(static_cast<int>(tracking)));
}

std::shared_ptr<NSView>
BackgroundWindow::createOrUpdateHoverHighlight(const std::string& identifier, CGRect frame,
                                               double cornerRadius, double opacity, bool isHovered,
                                               const NSView* positionAbove) {
    const QColor fill = isHovered ? QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity))
                                  : QColor(Qt::transparent);
    if (auto view = contentView().subviewWithIdentifier(identifier)) {
        view->setFrame(frame);
        view->setHidden(!isHovered);
        if (positionAbove) {
            contentView().addSubview(view, NSView::Ordering::above, positionAbove);
        }
        view->layer()->backgroundColor = fill;
        view->layer()->zPosition = 8;
        return view;
    }
    auto view = std::make_shared<NSView>(frame);
    view->identifier = identifier;
    view->layer()->backgroundColor = fill;
    view->layer()->cornerRadius = cornerRadius;
    view->layer()->masksToBounds = true;
    view->layer()->zPosition = 8;
    view->setHidden(!isHovered);
    contentView().addSubview(view, NSView::Ordering::above, positionAbove);
    return view;
}

std::shared_ptr<platform::NSImageView>
BackgroundWindow::createButtonIconView(const std::string& name, double pointSize, ButtonStyle style,
                                       platform::CGSize parentSize) {
    auto view =
        std::make_shared<platform::NSImageView>(CGRect(0, 0, parentSize.width, parentSize.height));
    QImage image;
    if (const auto asset = bundleImage(name)) {
        // An image asset is drawn into a square of 1.5 x the point size.
        const int edge = std::max(1, static_cast<int>(std::lround(1.5 * pointSize)));
        image = asset->scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        const int edge = std::max(1, static_cast<int>(std::lround(pointSize)));
        image = SymbolImage::image(QString::fromStdString(name), edge, Qt::black);
    }
    view->setImage(image, true);
    view->setContentTintColor(iconColor(style));
    return view;
}

void BackgroundWindow::createOrUpdateSlider(CGRect rect) {
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    if (!dimSlider) {
        dimSlider = std::make_shared<platform::NSSlider>(rect);
        dimSlider->minValue = -stepper.maximum();
        dimSlider->maxValue = 0;
        dimSlider->isVertical = true;
        dimSlider->isContinuous = true;
        dimSlider->refusesFirstResponder = true;
        dimSlider->setDoubleValue(-stepper.currentStep());
        dimSlider->layer()->zPosition = 10;
        std::weak_ptr<int> alive = lifetime_;
        dimSlider->action = [this, alive](platform::NSSlider& slider) {
            if (!alive.expired()) {
                sliderValueChanged(slider);
            }
        };
        contentView().addSubview(dimSlider);
        return;
    }
    dimSlider->setFrame(rect);
    dimSlider->layer()->zPosition = 10;
    contentView().addSubview(dimSlider);
}

void BackgroundWindow::sliderValueChanged(platform::NSSlider& slider) {
    const int value = slider.intValue();
    if (backgroundLayer) {
        backgroundLayer->opacity = static_cast<float>(-value) / 100.0f;
        setNeedsDisplay();
    }
    BackgroundLayerController::shared().dimStepper.setCurrentStep(-value);
}
