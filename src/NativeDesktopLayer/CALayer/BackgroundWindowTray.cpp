// The tray under each arrangement panel's window: one entry (icon and title) per window of the
// panel, laid out by TrayFit, with the entry rectangles registered in the panel model for the
// click path.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "NativeDesktopLayer/CALayer/LayerRegistry.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/CALayer/TrayFit.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/RunningApplication.h"

#include <algorithm>

using platform::CALayer;
using platform::CGRect;
using platform::NSView;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;

namespace {

std::string idText(int64_t panelID) {
    return std::to_string(panelID);
}

// The icon of a window's application; a generic application icon when the window has no
// running application or the application no icon, so every entry keeps its place.
QImage entryIcon(uint32_t windowID, int edge) {
    // Process id 0 stands for no process and goes straight to the generic icon.
    const int pid = WinInfo::getWinInfo(windowID).getProcessID();
    if (pid != 0) {
        if (const auto app = platform::RunningApplication::withProcessIdentifier(pid)) {
            if (auto icon = app->icon(); icon && !icon->isNull()) {
                return *icon;
            }
        }
    }
    // Built once, with the edge of the first call that needs it, and shared by later calls
    // whatever their edge; renderTray passes each icon through trayIcons_.fitted for the slot's
    // size. The lower limit of 1 keeps an empty slot from asking for an image of size 0.
    static const QImage generic = SymbolImage::image(QStringLiteral("square.grid.2x2.fill"),
                                                     std::max(1, edge), QColor(Qt::white));
    return generic;
}

// Where a tray wider than its window may reach: its own panel, and past the screen's edge side
// of the first and the last panel up to the screen's edge. Panels stand side by side, so a tray
// that reached across into its neighbour would lie over the neighbour's own tray.
CGRect trayBounds(const PanelLayout& layout, double screenWidth, double tracking, double y) {
    // With a screen 1920 wide and a tracking of 10, a single panel is both first and last and gets
    // 10 to 1910. A panel in the middle gets just the span of its own rectangle.
    const double left = layout.arrangementID <= 1 ? tracking : layout.panelRect.minX();
    const double right = layout.isRightmost ? screenWidth - tracking : layout.panelRect.maxX();
    // The width is kept from going negative. Without a screen frame the caller passes 0 as screen
    // width, so a single panel has left 10 and right -10, which gives a width of 0.
    return CGRect(left, y, std::max(0.0, right - left), 1);
}

} // namespace

// The index counts the entries as drawn. Detached windows are skipped when drawing, so it must be
// looked up in trayItemWindowIDs and not in the panel's own tray list. An unknown panel or an
// index outside the list gives an empty result.
std::optional<uint32_t> BackgroundWindow::getTrayWindowID(uint64_t panelID, int index) const {
    const auto found = trayItemWindowIDs.find(static_cast<int64_t>(panelID));
    if (found == trayItemWindowIDs.end() || index < 0 ||
        index >= static_cast<int>(found->second.size())) {
        return std::nullopt;
    }
    return found->second[static_cast<size_t>(index)];
}

// Resets the three things renderTray fills: the views, the id list behind getTrayWindowID and the
// entry rectangles in the panel model. Resetting only some would leave clicks resolving to entries
// no longer shown.
void BackgroundWindow::clearTray(PanInfo& panel) {
    hideTrayViews(static_cast<int64_t>(panel.getPanelID()));
    trayItemWindowIDs[static_cast<int64_t>(panel.getPanelID())] = {};
    panel.clearWindowsInTray();
}

// Draws the tray in one go: collect the entries, measure them, let TrayFit share out the width,
// then place the glass, the border and one view per entry. Views, rectangles and window ids are
// all kept in entry order, so one index serves for drawing, hovering and clicking.
void BackgroundWindow::renderTray(const PanelRenderState& state, const QColor& desktop) {
    PanInfo panel = state.panelInfo;
    if (panel.getArrangementID() < 1) {
        return;
    }
    const int64_t panelID = state.layout.panelID;
    const std::string id = idText(panelID);
    if (panel.getTray().empty()) {
        clearTray(panel);
        return;
    }

    const CGRect t = flipped(panel.getTrackingArea(TrackingAreas::trayArea));
    const CGRect iconSlot = flipped(panel.getTrackingArea(TrackingAreas::trayItemIcon));
    const CGRect label = flipped(panel.getTrackingArea(TrackingAreas::trayItemLabel));
    // p is the padding around the icon, g the gap between icon and title, xt where the title
    // starts. With a tray 40 high and an icon slot of 24 by 24, p is 8, g is 3 and xt is 35. The
    // gap is an integer division, so a slot 30 wide also gives 3.
    const double p = (t.height() - iconSlot.height()) / 2;
    const double g = static_cast<int>(iconSlot.width()) / 8;
    const double xt = p + iconSlot.width() + g;

    struct Entry {
        uint32_t windowID;
        std::string title;
    };
    std::vector<Entry> entries;
    for (const uint32_t windowID : panel.getTray()) {
        if (!DetachedWindowManager::shared().isDetached(windowID)) {
            entries.push_back(Entry{windowID, trayTitle(windowID)});
        }
    }
    // A tray whose windows are all detached is treated like an empty one.
    if (entries.empty()) {
        clearTray(panel);
        return;
    }

    // Titles are measured in the font they are drawn in.
    const QFont titleFont = systemFont(label.height(), QFont::Medium);
    const double tracking = PanInfo::getPanelTrackingSize();
    std::vector<double> natural;
    std::vector<double> minimum;
    natural.reserve(entries.size());
    minimum.reserve(entries.size());
    for (const Entry& entry : entries) {
        const TrayTitleWidths::Widths widths = trayTitleWidths_.of(entry.title, titleFont);
        // xt already holds the left padding, the icon and the gap; the extra p is the padding on
        // the right. With the numbers above, a title 50 wide needs 8 + 35 + 50 = 93.
        natural.push_back(p + xt + widths.natural);
        // Each label keeps its first letters as far as the panel has room for them: entries of
        // one application have the same icon, and would otherwise look alike.
        minimum.push_back(p + xt + widths.minimum);
    }
    const TrayFit fit = TrayFit::fit(
        natural, state.layout.windowRect, tracking, minimum,
        trayBounds(state.layout, screenFrame ? screenFrame->width() : 0, tracking, t.minY()));

    const CGRect strip(fit.x0, t.minY(), fit.stripWidth, t.height());
    auto glass =
        createGlassMaterialView("trayGlass_" + id, strip, 12, platform::kCALayerAllCorners, true);
    glass->setHidden(false);
    glass->toolTip = trayTooltipText();

    // The border is looked up by name, so each pass updates the same layer. Its prefix is on the
    // redraw pass's kept list, which lets it survive a full redraw.
    if (auto container = panelContainers.find(panelID); container != panelContainers.end()) {
        auto stroke = LayerRegistry::shapeLayer(*container->second, "trayStroke_" + id);
        stroke->fillColor.reset();
        QPainterPath path;
        path.addRoundedRect(QRectF(strip.minX(), strip.minY(), strip.width(), strip.height()), 12,
                            12);
        stroke->path = path;
        stroke->strokeColor = DesignSystem::Colors::Panel::border();
        stroke->lineWidth = 1;
        stroke->lineCap = platform::CALineCap::butt;
        stroke->lineJoin = platform::CALineJoin::round;
        stroke->zPosition = 10;
        stroke->isHidden = false;
    }

    // The entry rectangles are registered anew in the loop below; without clearing, those of the
    // last pass would stay in front and shift every index.
    panel.clearWindowsInTray();
    std::vector<std::shared_ptr<TrayItemView>>& views = trayItemViews[panelID];
    // The views form a pool that grows here and does not shrink when entries go; the surplus is
    // hidden after the loop. A view's identifier carries its position, not its window, so the view
    // may show another window on the next pass.
    while (views.size() < entries.size()) {
        auto view = std::make_shared<TrayItemView>();
        view->identifier = "trayButton_" + id + "_" + std::to_string(views.size());
        views.push_back(view);
    }

    const QColor titleColor = desktop.isValid() ? desktop : QColor(Qt::white);
    const double height = mainScreenHeight();
    const PanelHoverQueries& hover = PanelHoverQueries::current();
    const qreal ratio = hostWindow().devicePixelRatio();
    double x = fit.x0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const double width = fit.widths[i];
        const QImage icon =
            trayIcons_.fitted(entryIcon(entries[i].windowID, static_cast<int>(iconSlot.width())),
                              iconSlot.size, ratio);
        const bool hovered = hover.isTrayItemHovered(panelID, static_cast<int>(i));
        TrayItemView& view = *views[i];
        viewRegistry().addSubview(views[i], NSView::Ordering::above, glass.get());
        view.setFrame(CGRect(x, strip.minY(), width, strip.height()));
        view.setHidden(false);
        // An entry narrower than its icon shows the icon's middle.
        const double iconX = width >= 2 * p + iconSlot.width() ? p : (width - iconSlot.width()) / 2;
        // With p 8 and an icon 24 wide, an entry needs 40 to show the icon in its normal place. At
        // 30 the icon starts at 3, at 20 at -2, cutting 2 off each side. The title gets the width
        // less 43, so 50 for an entry of 93, and 0 once the entry is too narrow.
        view.update(icon, CGRect(iconX, p, iconSlot.width(), iconSlot.height()), entries[i].title,
                    CGRect(xt, (strip.height() - 1.3 * label.height()) / 2,
                           std::max(0.0, width - p - iconSlot.width() - g - p),
                           1.3 * label.height()),
                    titleFont, titleColor, hovered);
        view.toolTip = trayTooltipText();
        // Registered in the model's flipped coordinates and in entry order, so that the n-th
        // rectangle belongs to the n-th window id stored below.
        panel.addWindowInTray(view.frame().yFlipped(height));
        x += width;
    }
    for (size_t i = entries.size(); i < views.size(); ++i) {
        views[i]->setHidden(true);
    }

    std::vector<uint32_t> windowIDs;
    windowIDs.reserve(entries.size());
    for (const Entry& entry : entries) {
        windowIDs.push_back(entry.windowID);
    }
    // Replaced as a whole once all entries are placed, so the list matches the views and
    // rectangles of this pass.
    trayItemWindowIDs[panelID] = std::move(windowIDs);
    panel.setTrayCGRect(strip.yFlipped(height));
}

// Refreshes only the hover state of the views already there, with no new layout or measuring.
// Hidden views are surplus from the pool and have no entry, so they are skipped.
void BackgroundWindow::updateTrayHoverEffects(int64_t panelID) {
    const auto found = trayItemViews.find(panelID);
    if (found == trayItemViews.end()) {
        return;
    }
    const PanelHoverQueries& hover = PanelHoverQueries::current();
    for (size_t i = 0; i < found->second.size(); ++i) {
        TrayItemView& view = *found->second[i];
        if (!view.isHidden()) {
            view.setHovered(hover.isTrayItemHovered(panelID, static_cast<int>(i)));
        }
    }
}

// Hides the glass, the border and the entry views but keeps them for renderTray to show again.
// Each is looked up first, so a panel that never had a tray passes through unchanged.
void BackgroundWindow::hideTrayViews(int64_t panelID) {
    const std::string id = idText(panelID);
    if (auto glass = viewRegistry().existing("trayGlass_" + id)) {
        glass->setHidden(true);
    }
    if (auto container = panelContainers.find(panelID); container != panelContainers.end()) {
        if (auto stroke =
                LayerRegistry::existingShapeLayer(*container->second, "trayStroke_" + id)) {
            stroke->isHidden = true;
        }
    }
    if (auto views = trayItemViews.find(panelID); views != trayItemViews.end()) {
        for (const auto& view : views->second) {
            view->setHidden(true);
        }
    }
}
