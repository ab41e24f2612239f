// The chrome of one arrangement panel in its drawing order (redrawPanel), and the frame ring,
// logo, title and separators.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "NativeDesktopLayer/CALayer/BundleImages.h"
#include "NativeDesktopLayer/CALayer/CurrentWorkspaceName.h"
#include "NativeDesktopLayer/CALayer/LayerRegistry.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "platform/Desktop.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cmath>
#include <numbers>

using platform::CALayer;
using platform::CGRect;
using platform::NSView;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

namespace {

// One radius serves the panel's outer corners, the window hole in the ring and the desktop
// picture's corners. The picture fills the hole exactly only while the two agree.
constexpr double kFrameRadius = 18.0;
// Edges that differ by less than this count as touching or level. The comparison is strict, so a
// difference of exactly 3 already counts as apart.
constexpr double kNeighborTolerance = 3.0;

// A rect with no extent is how a tracking area says that its button or label is not laid out, so
// callers test this before drawing.
bool isNonEmpty(const CGRect& rect) {
    return rect.width() > 0 && rect.height() > 0;
}

std::string idText(int64_t panelID) {
    return std::to_string(panelID);
}

// An arc in the bottom-left space from `startDegrees` to `endDegrees` (counter-clockwise
// positive, as in the layer framework), appended with a line from the current point.
void arc(QPainterPath& path, double cx, double cy, double r, double startDegrees,
         double endDegrees) {
    // QPainterPath's angles run counter-clockwise in a y-down space; in our y-up space the
    // same numbers describe the mirrored arc, so the sweep keeps its sign.
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Qt puts angle a at (cx + r cos a, cy - r sin a), so both numbers are negated to reach cy + r
    // sin a. An arc from 90 to 0 is passed as start -90 and sweep +90: it begins at (cx, cy + r),
    // the top in y-up space, and ends at (cx + r, cy).
    path.arcTo(box, -startDegrees, -(endDegrees - startDegrees));
}

QPainterPath roundedRect(const CGRect& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()), radius,
                        radius);
    return path;
}

// The ring between a panel's outline and its window, in a space whose origin lies at `origin`.
QPainterPath ringPath(const CGRect& panelRect, const CGRect& windowRect,
                      BackgroundWindow::RoundedCorners corners, platform::CGPoint origin) {
    // Both rects move by the same offset, so the ring keeps its shape in either space. With a
    // panel at (100, 50) and its window at (108, 58), passing the panel's origin puts the outer
    // edge at (0, 0) and the hole at (8, 8), while a zero origin leaves both where they are.
    QPainterPath ring = BackgroundWindow::createSelectiveRoundedPath(
        panelRect.offsetBy(-origin.x, -origin.y), kFrameRadius, corners);
    // The hole is merely a second subpath with all four corners rounded. It stays open only when
    // the path is filled by the even-odd rule, which the caller has to set.
    ring.addPath(roundedRect(windowRect.offsetBy(-origin.x, -origin.y), kFrameRadius));
    return ring;
}

// What a desktop without a picture of its own shows: the plain grey that compositing managers
// paint where no program names one.
const QColor kPlainDesktop(128, 128, 128);

// The part of the desktop's picture under `rect` (top-left based), at the picture's own pixels;
// null where the desktop keeps no picture.
QImage desktopPicturePart(const CGRect& rect, const CGRect& screen) {
    const auto picture = platform::Desktop::backend().desktopBackgroundImage();
    // The scale below divides by the screen's width, so a screen without width ends here along
    // with a missing picture.
    if (!picture || picture->isNull() || screen.width() <= 0) {
        return QImage();
    }
    // The picture spans the main screen, whose top edge lies at the top of the top-left space.
    const double scale = picture->width() / screen.width();
    // `screen` is bottom-left based while `rect` is top-left based, so the screen's top edge is
    // turned over first. With a main screen 1080 high and a screen whose maxY is 1080, top is 0.
    const double top = mainScreenHeight() - screen.maxY();
    // The horizontal scale is used for both axes. A picture 3840 pixels wide on a screen 1920 wide
    // gives 2, so a rect from x = 100 with width 500 takes pixels 200 to 1200. Rounding goes
    // outward, so no partly covered pixel is lost.
    const QRect part = QRectF((rect.minX() - screen.minX()) * scale, (rect.minY() - top) * scale,
                              rect.width() * scale, rect.height() * scale)
                           .toAlignedRect();
    const QRect inside = part.intersected(picture->rect());
    if (inside.isEmpty()) {
        return QImage();
    }
    QImage copy;
    if (inside == part) {
        copy = picture->copy(part);
    } else {
        // A panel reaching past the screen: the plain ground shows where the picture ends.
        copy = QImage(part.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the smaller part is drawn.
        // The transparent rest lets the layer's grey background through.
        copy.fill(Qt::transparent);
        // The offset keeps the picture aligned with the desktop: if part starts at x = -40 and
        // inside at 0, drawing begins at 40. The painter is a temporary and ends with this
        // statement, before the image is changed again or returned.
        QPainter(&copy).drawImage(inside.topLeft() - part.topLeft(), *picture, inside);
    }
    // Tells Qt how many pixels make one point, so a copy 1000 pixels wide at scale 2 measures 500
    // points, the width of the rect asked for.
    copy.setDevicePixelRatio(scale);
    return copy;
}

} // namespace

const char* BackgroundWindow::panelFrameTooltipText() {
    return "Holds primary windows and defines the desktop focal region. Anchors primary content "
           "within a user-defined panel arrangement. Holds supporting content surrounding the "
           "panel arrangement. Drag the panel border to resize or move it. Arrange panels to "
           "define the focal region, then snap primary windows into panels. Pop secondary "
           "windows, tabs, or content out of panels to keep supporting material visible and "
           "accessible. Expands a panel window to full screen. Double-click the window title "
           "bar.";
}

// Brings one panel's chrome in line with its state. Views and layers are found again by names that
// carry the panel ID, so the method can run repeatedly. With `hoverOnly` the desktop picture is
// not read and the tray only has its hover effects updated; the rest is redrawn as in a full pass.
void BackgroundWindow::redrawPanel(PanelRenderState& state, const QColor& foreground,
                                   const QColor& desktop, bool flyout, CALayer& container,
                                   bool hoverOnly) {
    const PanelLayout& layout = state.layout;
    const std::string id = idText(layout.panelID);

    if (layout.arrangementID == 1 && flyout) {
        redrawFlyout(state, container);
    }
    const bool flyoutVisible = flyout && state.hover.leftFlyoutVisible;
    // Worked out once and given to both the glass mask and the outline, so the line follows the
    // edge of the glass. An open flyout squares the corners it joins.
    const RoundedCorners corners = determineRoundedCorners(state, flyoutVisible);

    // Frame glass, masked to the ring.
    auto glass = createGlassMaterialView("panelFrameGlass_" + id, layout.panelRect, 0, 0, false);
    auto mask = platform::CAShapeLayer::make();
    mask->frame = glass->bounds();
    // A mask lives in its layer's own coordinates, hence the panel's origin as the ring's origin.
    // The outline further down is drawn in the container and passes a zero point instead.
    mask->path = ringPath(layout.panelRect, layout.windowRect, corners, layout.panelRect.origin);
    // The window's area is enclosed by both subpaths, an even count, and so stays clear. Under the
    // winding rule the result would depend on the direction of the two paths and the hole could be
    // filled.
    mask->fillRule = platform::CAFillRule::evenOdd;
    glass->layer()->mask = mask;
    glass->setHidden(false);
    glass->toolTip = panelFrameTooltipText();

    // Outline of both edges of the ring.
    auto stroke = LayerRegistry::shapeLayer(container, "frameStroke_" + id);
    // Without a fill colour only the two edges are drawn; a fill would cover the glass ring or the
    // window area.
    stroke->fillColor.reset();
    stroke->path = ringPath(layout.panelRect, layout.windowRect, corners, platform::CGPoint());
    stroke->strokeColor = DesignSystem::Colors::Panel::border();
    stroke->lineWidth = 1;
    stroke->lineCap = platform::CALineCap::butt;
    stroke->lineJoin = platform::CALineJoin::round;
    // Above the desktop picture at -20 and below the logo at 1, all three being layers of the same
    // container.
    stroke->zPosition = -10;
    stroke->isHidden = false;

    // Only an arrangement panel with no visible window shows the picture and logo. A hover pass
    // can hide the picture but does not bring it back: that takes a full pass.
    if (state.panelInfo.isArrangement() && countVisibleWindows(state.panelInfo, 1) == 0) {
        // A pass for the pointer alone leaves the picture as it is: reading the desktop's
        // picture again at each move of the pointer over the chrome would be wasted.
        if (!hoverOnly) {
            // This rect is top-left based, unlike the layout's rects, and redrawDesktopPicture
            // does the flipping itself. Passing layout.windowRect here would place the picture
            // wrongly.
            redrawDesktopPicture(state.panelInfo.getWindowCGRect(), layout.panelID, container);
        }
        redrawLogo(layout.panelRect, layout.panelID, container);
    } else {
        hideDesktopPicture(layout.panelID, container);
        hideLogo(layout.panelID, container);
    }

    // The workspace, save and settings buttons belong to the first panel of the arrangement alone,
    // the same one that gets the left flyout.
    if (layout.arrangementID == 1) {
        redrawButton(state, TrackingAreas::workspacesButton, container);
        redrawButton(state, TrackingAreas::saveButton, container);
        redrawButtonSeparator(state, TrackingAreas::settingsButton);
        redrawButton(state, TrackingAreas::settingsButton, container);
    }

    renderTitle(state, foreground, flyout);

    if (hoverOnly) {
        updateTrayHoverEffects(layout.panelID);
    } else {
        renderTray(state, desktop);
    }

    redrawTopFlyout(state, container);
    redrawButton(state, TrackingAreas::thumbnailButton, container);
    redrawTopButtonSeparator(state, TrackingAreas::restoreButton);
    redrawButton(state, TrackingAreas::restoreButton, container);
    redrawTopButtonSeparator(state, TrackingAreas::pinButton);
    redrawButton(state, TrackingAreas::pinButton, container);

    // Splitting and removing are offered on the rightmost panel only. The other branch hides these
    // flyouts, since a panel that was rightmost before may still have them.
    if (layout.isRightmost) {
        redrawRightFlyout(state, container);
        redrawButton(state, TrackingAreas::splitButton, container);
        redrawRightButtonSeparator(state, TrackingAreas::removePanelButton);
        redrawButton(state, TrackingAreas::removePanelButton, container);
    } else {
        hideRightSideFlyouts(layout.panelID, container);
    }
}

// Builds a closed outline, walking from the top-left along the top, down the right side, back
// along the bottom and up the left, in y-up space. The radius is not clamped, so a side with two
// rounded corners must be at least twice the radius long.
QPainterPath BackgroundWindow::createSelectiveRoundedPath(CGRect rect, double radius,
                                                          RoundedCorners corners) {
    const double rTL = corners.topLeft ? radius : 0;
    const double rTR = corners.topRight ? radius : 0;
    const double rBL = corners.bottomLeft ? radius : 0;
    const double rBR = corners.bottomRight ? radius : 0;
    const double minX = rect.minX();
    const double minY = rect.minY();
    const double maxX = rect.maxX();
    const double maxY = rect.maxY();
    QPainterPath path;
    path.moveTo(minX + rTL, maxY);
    path.lineTo(maxX - rTR, maxY);
    if (rTR > 0) {
        // Each line stops one radius short of a rounded corner and the arc turns it. For a rect
        // 200 by 100 and radius 18, the top line ends at (182, 100), and the arc around (182, 82)
        // ends at (200, 82), where the right side goes on.
        arc(path, maxX - rTR, maxY - rTR, rTR, 90, 0);
    }
    path.lineTo(maxX, minY + rBR);
    if (rBR > 0) {
        arc(path, maxX - rBR, minY + rBR, rBR, 0, -90);
    }
    path.lineTo(minX + rBL, minY);
    if (rBL > 0) {
        arc(path, minX + rBL, minY + rBL, rBL, -90, -180);
    }
    path.lineTo(minX, maxY - rTL);
    if (rTL > 0) {
        // This arc ends at (minX + rTL, maxY), the point the path began at, so closing the subpath
        // adds no visible line.
        arc(path, minX + rTL, maxY - rTL, rTL, 180, 90);
    }
    path.closeSubpath();
    return path;
}

// Strokes just the chosen edges of a rect. A rounded corner is drawn by the edge that ends there,
// so with only the right edge chosen the bottom-right arc appears and the top-right one does not.
// The result is left open and is meant for stroking.
QPainterPath BackgroundWindow::createPartialBorderPath(CGRect rect, double radius,
                                                       RoundedCorners rounded, Edges edges) {
    // Corners in walking order: top-left, top-right, bottom-right, bottom-left. Edge i runs
    // from corner i to corner i + 1.
    const double minX = rect.minX();
    const double minY = rect.minY();
    const double maxX = rect.maxX();
    const double maxY = rect.maxY();
    const std::array<platform::CGPoint, 4> points = {
        platform::CGPoint(minX, maxY), platform::CGPoint(maxX, maxY), platform::CGPoint(maxX, minY),
        platform::CGPoint(minX, minY)};
    const std::array<bool, 4> isRounded = {rounded.topLeft, rounded.topRight, rounded.bottomRight,
                                           rounded.bottomLeft};
    const std::array<bool, 4> chosen = {edges.top, edges.right, edges.bottom, edges.left};
    // Unit direction of each edge and inward direction at each corner.
    const std::array<platform::CGPoint, 4> direction = {
        platform::CGPoint(1, 0), platform::CGPoint(0, -1), platform::CGPoint(-1, 0),
        platform::CGPoint(0, 1)};
    const std::array<platform::CGPoint, 4> inward = {
        platform::CGPoint(1, -1), platform::CGPoint(-1, -1), platform::CGPoint(-1, 1),
        platform::CGPoint(1, 1)};
    // Start angles of the quarter arc turning at corner c (from the edge ending there).
    const std::array<double, 4> arcFrom = {180, 90, 0, -90};

    QPainterPath path;
    bool previousChosen = false;
    for (int edge = 0; edge < 4; ++edge) {
        if (!chosen[static_cast<size_t>(edge)]) {
            // A skipped edge breaks the line, so the next chosen edge must begin a new subpath;
            // otherwise a line would be drawn across the gap.
            previousChosen = false;
            continue;
        }
        const size_t start = static_cast<size_t>(edge);
        const size_t end = static_cast<size_t>((edge + 1) % 4);
        const double startOffset = isRounded[start] ? radius : 0;
        const double endOffset = isRounded[end] ? radius : 0;
        const platform::CGPoint d = direction[start];
        // After a chosen edge the path already stands at this edge's start, past the arc if there
        // is one. Moving again would split the line there and lose the round join. As the walk
        // begins at the top, a left edge and a top edge meet as two separate subpaths.
        if (!previousChosen) {
            path.moveTo(points[start].x + d.x * startOffset, points[start].y + d.y * startOffset);
        }
        path.lineTo(points[end].x - d.x * endOffset, points[end].y - d.y * endOffset);
        if (isRounded[end]) {
            // The centre lies one radius inward on both axes: for the top-right corner, inward
            // (-1, -1) gives (maxX - r, maxY - r), and the arc runs from 90 to 0.
            const double cx = points[end].x + inward[end].x * radius;
            const double cy = points[end].y + inward[end].y * radius;
            arc(path, cx, cy, radius, arcFrom[end], arcFrom[end] - 90);
        }
        previousChosen = true;
    }
    return path;
}

// Decides the corners in two steps: neighbours from PanInfo first, then the visible flyouts, which
// can only make a corner square. A panel outside the arrangement (arrangementID below 1) skips the
// first step and starts from the defaults of RoundedCorners.
BackgroundWindow::RoundedCorners
BackgroundWindow::determineRoundedCorners(const PanelRenderState& state, bool flyoutVisible) const {
    RoundedCorners corners;
    const int n = state.layout.arrangementID;
    const CGRect& r = state.layout.panelRect;
    if (n >= 1) {
        if (n > 1) {
            // PanInfo's rects are top-left based, so the neighbour is flipped before it is
            // compared with the layout's rect.
            const CGRect left = flipped(
                PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(n - 1)))
                    .getPanelCGRect());
            if (std::abs(left.maxX() - r.minX()) < kNeighborTolerance) {
                // Beside a touching neighbour a corner is round only where the two edges are not
                // level. With this panel's top at 900, a neighbour's top at 901 gives a square
                // corner and one at 850 a round corner. If the panels do not touch, the default
                // stands.
                corners.topLeft = std::abs(r.maxY() - left.maxY()) >= kNeighborTolerance;
                corners.bottomLeft = std::abs(r.minY() - left.minY()) >= kNeighborTolerance;
            }
        }
        // The last panel has no right neighbour to ask PanInfo for, just as the first has no left
        // one.
        if (n < PanInfo::getArrangementCount()) {
            const CGRect right = flipped(
                PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(n + 1)))
                    .getPanelCGRect());
            if (std::abs(r.maxX() - right.minX()) < kNeighborTolerance) {
                corners.topRight = std::abs(r.maxY() - right.maxY()) >= kNeighborTolerance;
                corners.bottomRight = std::abs(r.minY() - right.minY()) >= kNeighborTolerance;
            }
        }
    }
    if (flyoutVisible) {
        corners.topLeft = false;
        corners.bottomLeft = false;
    }
    // The hover flag alone is not enough: without a laid-out restore button the corner keeps what
    // the neighbours decided.
    if (state.hover.topButtonsVisible &&
        isNonEmpty(state.layout.tracking[TrackingAreas::restoreButton])) {
        corners.topRight = false;
    }
    if (state.layout.isRightmost && state.hover.addRemoveVisible) {
        corners.bottomRight = false;
    }
    return corners;
}

// Applies the neighbour rule of determineRoundedCorners to a set of layouts, without PanInfo or
// the hover state. Neighbours are the entries before and after in the vector, so it must be
// ordered from left to right. All rects must share one bottom-left based space, as nothing is
// flipped here.
std::map<int64_t, NeighborCornerRoundingSnapshot>
BackgroundWindow::computeNeighborRoundedCorners(const std::vector<PanelLayout>& layouts) {
    std::map<int64_t, NeighborCornerRoundingSnapshot> result;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const PanelLayout& layout = layouts[i];
        NeighborCornerRoundingSnapshot corners;
        if (layout.arrangementID >= 1) {
            const CGRect& r = layout.panelRect;
            if (i > 0) {
                const CGRect& left = layouts[i - 1].panelRect;
                if (std::abs(left.maxX() - r.minX()) < kNeighborTolerance) {
                    corners.topLeft = std::abs(r.maxY() - left.maxY()) >= kNeighborTolerance;
                    corners.bottomLeft = std::abs(r.minY() - left.minY()) >= kNeighborTolerance;
                }
            }
            if (i + 1 < layouts.size()) {
                const CGRect& right = layouts[i + 1].panelRect;
                if (std::abs(r.maxX() - right.minX()) < kNeighborTolerance) {
                    corners.topRight = std::abs(r.maxY() - right.maxY()) >= kNeighborTolerance;
                    corners.bottomRight = std::abs(r.minY() - right.minY()) >= kNeighborTolerance;
                }
            }
        }
        // Each layout gets an entry, with default values if it is outside the arrangement. Should
        // a panel ID occur twice, the later entry replaces the earlier.
        result[layout.panelID] = corners;
    }
    return result;
}

// Returns the glass view with this identifier, making it on first use. Geometry and layer settings
// are applied on both paths, so a reused view follows the new frame; material and place among the
// siblings are set only at creation.
std::shared_ptr<platform::NSVisualEffectView>
BackgroundWindow::createGlassMaterialView(const std::string& identifier, CGRect frame,
                                          double cornerRadius, uint8_t maskedCorners,
                                          bool isFlyout) {
    auto apply = [&](platform::NSVisualEffectView& view) {
        view.setFrame(frame);
        CALayer& layer = *view.layer();
        layer.cornerRadius = cornerRadius;
        layer.maskedCorners = maskedCorners;
        layer.masksToBounds = true;
        layer.zPosition = isFlyout ? 7 : 0;
    };
    // The cast yields null both when no view has this identifier and when it belongs to another
    // kind of view; a new glass view is made in either case.
    if (auto found = std::dynamic_pointer_cast<platform::NSVisualEffectView>(
            contentView().subviewWithIdentifier(identifier))) {
        apply(*found);
        return found;
    }
    auto view = std::make_shared<platform::NSVisualEffectView>(frame);
    view->identifier = identifier;
    view->setMaterial(platform::NSVisualEffectView::Material::hudWindow);
    apply(*view);
    contentView().addSubview(view, NSView::Ordering::below, nullptr);
    // Needed only after an insertion, which changes the order of the subviews; a reused view keeps
    // its place.
    BackgroundWindow::enforceBackgroundLayerOrdering();
    return view;
}

// Draws a border along the chosen edges only, so a piece of chrome can leave out the side where it
// joins another. The layer is found by its identifier, and each property is set anew on every
// call.
void BackgroundWindow::createOrUpdateBorderStroke(CALayer& container, const std::string& identifier,
                                                  CGRect rect, double cornerRadius,
                                                  RoundedCorners roundedCorners, Edges edges,
                                                  double zPosition, bool isHidden) {
    auto layer = LayerRegistry::shapeLayer(container, identifier);
    layer->fillColor.reset();
    layer->path = createPartialBorderPath(rect, cornerRadius, roundedCorners, edges);
    layer->strokeColor = DesignSystem::Colors::Panel::border();
    layer->lineWidth = 1;
    layer->lineCap = platform::CALineCap::butt;
    layer->lineJoin = platform::CALineJoin::round;
    layer->zPosition = zPosition;
    layer->isHidden = isHidden;
}

void BackgroundWindow::redrawLogo(CGRect frame, int64_t panelID, CALayer& container) {
    auto layer = LayerRegistry::layer(container, "logoLayer_" + idText(panelID));
    layer->zPosition = 1;
    // Loaded once, at the first call, and shared by all panels. If loading fails, that result is
    // kept too and the logo stays hidden.
    static const std::optional<QImage> cachedLogoImage = bundleImage("FullLogoWhite");
    if (!cachedLogoImage || cachedLogoImage->isNull()) {
        layer->isHidden = true;
        return;
    }
    const double width = frame.width();
    // The logo takes 80 percent of the panel's width, up to a panel width of 400. Beyond that the
    // factor 400 / width cancels the growth: at 300 it is 240 wide, at 400 it is 320, and at 800
    // it is 640 * 400 / 800 = 320 again.
    double scale = 0.8 * width / cachedLogoImage->width();
    if (width > 400) {
        scale = scale * 400 / width;
    }
    const double logoWidth = cachedLogoImage->width() * scale;
    const double logoHeight = cachedLogoImage->height() * scale;
    // All four edges are rounded and the size is taken from the rounded edges, so each side lies
    // on a whole point. Rounding origin and size separately could move the far edge by one.
    const double x = std::round(frame.midX() - logoWidth / 2);
    const double y = std::round(frame.midY() - logoHeight / 2);
    const double maxX = std::round(frame.midX() + logoWidth / 2);
    const double maxY = std::round(frame.midY() + logoHeight / 2);
    layer->frame = CGRect(x, y, maxX - x, maxY - y);
    layer->contents = *cachedLogoImage;
    layer->opacity = 0.7f;
    layer->isHidden = false;
}

void BackgroundWindow::hideLogo(int64_t panelID, CALayer& container) {
    // Looks the layer up by name, so a panel that has not shown a logo needs no work.
    if (auto layer = container.sublayerNamed("logoLayer_" + idText(panelID))) {
        layer->isHidden = true;
    }
}

// Expects a top-left based rect: the layer's frame needs it flipped, while the picture is cut out
// with the rect as it came. Calling this also makes the layer visible.
void BackgroundWindow::redrawDesktopPicture(CGRect windowRect, int64_t panelID,
                                            CALayer& container) {
    auto layer = LayerRegistry::layer(container, "desktopPicture_" + idText(panelID));
    // Under the frame's outline, and cut as the dimming's hole is, so the ring around it looks
    // as it does around a window.
    layer->zPosition = -20;
    layer->frame = flipped(windowRect);
    layer->cornerRadius = kFrameRadius;
    layer->masksToBounds = true;
    // Shows wherever the contents do not cover: under the whole layer if there is no screen frame
    // or picture, or beside the picture where the panel reaches past the screen.
    layer->backgroundColor = kPlainDesktop;
    layer->contents = screenFrame ? desktopPicturePart(windowRect, *screenFrame) : QImage();
    layer->isHidden = false;
}

// Reads the desktop's picture again for the panels that show it and asks for one repaint of their
// regions together.
void BackgroundWindow::refreshDesktopPictures() {
    QRegion changed;
    for (const auto& [panelID, container] : panelContainers) {
        const auto layer = container->sublayerNamed("desktopPicture_" + idText(panelID));
        const auto panel = static_cast<uint64_t>(panelID);
        // Hidden layers must be skipped, because redrawDesktopPicture would show them again over a
        // panel that has windows. The existence check comes before getPanInfo, as a container may
        // outlast its panel.
        if (!layer || layer->isHidden || !qvnshared::PanInfo::doesExist(panel)) {
            continue;
        }
        redrawDesktopPicture(qvnshared::PanInfo::getPanInfo(panel).getWindowCGRect(), panelID,
                             *container);
        changed += panelPaintedRegion(panelID);
    }
    if (!changed.isEmpty()) {
        setNeedsDisplay(changed);
    }
}

void BackgroundWindow::hideDesktopPicture(int64_t panelID, CALayer& container) {
    if (auto layer = container.sublayerNamed("desktopPicture_" + idText(panelID))) {
        layer->isHidden = true;
        // The picture is not kept while nothing shows it.
        layer->contents = QImage();
    }
}

void BackgroundWindow::renderTitle(const PanelRenderState& state, const QColor& foreground,
                                   bool flyout) {
    // Without the flyout a title made earlier is left exactly as it is, not hidden.
    if (!flyout) {
        return;
    }
    const std::string identifier =
        ViewTag::makeIdentifier(state.layout.panelID, ViewTag::ViewType::title);
    const CGRect t = state.layout.tracking[TrackingAreas::topBarLabel];
    if (!isNonEmpty(t)) {
        // Uses the lookup that does not create, so no field is made merely to be hidden.
        if (auto field = viewRegistry().existing<platform::NSTextField>(identifier)) {
            field->setHidden(true);
        }
        return;
    }
    // Invalid bytes of a stored name are repaired on the way to Qt's text.
    std::string text = QString::fromUtf8(currentWorkspaceName()).toStdString();
    if (text.empty()) {
        text = "Untitled";
    }
    // Font and text colour are set only in this factory, while frame, text, visibility and fade
    // are set below on each pass.
    auto field = viewRegistry().view<platform::NSTextField>(identifier, [&] {
        auto made = std::make_shared<platform::NSTextField>(t);
        made->setFont(systemFont(t.height(), QFont::Medium));
        made->setTextColor(foreground.isValid() ? foreground : QColor(Qt::white));
        made->drawsBackground = false;
        made->isBordered = false;
        made->isEditable = false;
        made->isSelectable = false;
        made->textLayer().alignment = platform::CATextAlignment::left;
        made->textLayer().truncation = platform::CATextTruncation::none;
        return made;
    });
    field->setFrame(t);
    field->setStringValue(text);
    field->setHidden(!state.hover.leftFlyoutVisible);
    // A long name fades out instead of being cut, which is why truncation is off. Only the mask's
    // alpha counts: in a field 200 wide the text is opaque up to 20 and then fades to nothing at
    // 200. The mask is rebuilt each time because its frame must match the field's size.
    auto fade = platform::CAGradientLayer::make();
    fade->frame = CGRect(0, 0, t.width(), t.height());
    fade->colors = {QColor(Qt::black), QColor(Qt::transparent)};
    fade->locations = {0.1, 1.0};
    fade->startPoint = platform::CGPoint(0, 0.5);
    fade->endPoint = platform::CGPoint(1, 0.5);
    field->layer()->mask = fade;
    field->layer()->zPosition = 10;
    // Adds the field only while it has no parent, so repeated passes do not insert it again.
    if (!field->superview()) {
        viewRegistry().addSubview(field, NSView::Ordering::above, nullptr);
    }
}

// Finds or makes a one-colour line view. The view named by `aboveViewIdentifier` matters only at
// creation, when the line is placed over it, so that glass should exist by then; later calls
// change just frame, colour and visibility.
void BackgroundWindow::updateSeparatorView(const std::string& identifier, CGRect frame,
                                           const std::string& aboveViewIdentifier, bool isHidden) {
    std::shared_ptr<NSView> view = contentView().subviewWithIdentifier(identifier);
    if (view) {
        view->setFrame(frame);
    } else {
        view = std::make_shared<NSView>(frame);
        view->identifier = identifier;
        const auto above = contentView().subviewWithIdentifier(aboveViewIdentifier);
        contentView().addSubview(view, NSView::Ordering::above, above.get());
    }
    view->layer()->backgroundColor = QColor::fromRgbF(1, 1, 1, 0.2f);
    view->setHidden(isHidden);
}

void BackgroundWindow::redrawButtonSeparator(const PanelRenderState& state,
                                             TrackingAreas aboveButton) {
    const CGRect button = state.layout.tracking[aboveButton];
    // With no button laid out, an existing separator is left untouched.
    if (!isNonEmpty(button)) {
        return;
    }
    const CGRect column = state.layout.tracking[TrackingAreas::leftColumn];
    const double width = 0.4 * column.width();
    const std::string id = idText(state.layout.panelID);
    updateSeparatorView("separator_" + id + "_" + std::to_string(static_cast<int>(aboveButton)),
                        CGRect(column.midX() - width / 2, button.maxY(), width, 1),
                        "leftFlyoutGlass_" + id, !state.hover.leftFlyoutVisible);
}

void BackgroundWindow::redrawTopButtonSeparator(const PanelRenderState& state,
                                                TrackingAreas leftOfButton) {
    // Set on both branches that go on; any other button returns before it is read.
    TrackingAreas neighbour;
    if (leftOfButton == TrackingAreas::restoreButton) {
        neighbour = TrackingAreas::thumbnailButton;
    } else if (leftOfButton == TrackingAreas::pinButton) {
        neighbour = TrackingAreas::restoreButton;
    } else {
        return;
    }
    const CGRect button = state.layout.tracking[leftOfButton];
    if (!isNonEmpty(button)) {
        return;
    }
    const CGRect left = state.layout.tracking[neighbour];
    const CGRect group = state.layout.tracking[TrackingAreas::buttonGroup];
    const double height = 0.4 * group.height();
    const std::string id = idText(state.layout.panelID);
    // A vertical line in the middle of the gap between the two buttons: if the left one ends at 40
    // and this one starts at 48, it stands at 44. Its height is 40 percent of the group's, centred
    // on it.
    updateSeparatorView(
        "topSeparator_" + id + "_" + std::to_string(static_cast<int>(leftOfButton)),
        CGRect((left.maxX() + button.minX()) / 2, group.midY() - height / 2, 1, height),
        "topFlyoutGlass_" + id, !state.hover.topButtonsVisible);
}

void BackgroundWindow::redrawRightButtonSeparator(const PanelRenderState& state,
                                                  TrackingAreas aboveButton) {
    if (aboveButton != TrackingAreas::removePanelButton) {
        return;
    }
    const CGRect button = state.layout.tracking[aboveButton];
    if (!isNonEmpty(button)) {
        return;
    }
    const CGRect split = state.layout.tracking[TrackingAreas::splitButton];
    const CGRect group = state.layout.tracking[TrackingAreas::addRemoveGroup];
    const double width = 0.4 * group.width();
    const std::string id = idText(state.layout.panelID);
    // The split button lies above the remove button in y-up space, so the gap runs from
    // button.maxY to split.minY: with 52 and 60 the line lies at 56. It shows and hides with the
    // add and remove controls.
    updateSeparatorView(
        "rightSeparator_" + id + "_" + std::to_string(static_cast<int>(aboveButton)),
        CGRect(group.midX() - width / 2, (split.minY() + button.maxY()) / 2, width, 1),
        "rightBottomFlyoutGlass_" + id, !state.hover.addRemoveVisible);
}
