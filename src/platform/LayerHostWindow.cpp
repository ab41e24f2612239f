#include "platform/LayerHostWindow.h"

#include "platform/LayerRenderer.h"
#include "platform/QtScreenSpace.h"
#include "platform/WindowCompositing.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSurfaceFormat>

#include <cmath>

namespace platform {

LayerHostWindow::LayerHostWindow(CGRect frame)
    : contentView_(std::make_shared<NSView>(CGRect(0, 0, frame.width(), frame.height()))) {
    // Out of the window manager's hands (override-redirect on X11): a window manager frames the
    // windows it manages, and a frame takes the presses our empty input shape lets through.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
             Qt::BypassWindowManagerHint);
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(8);
    setFormat(format);
    setGeometry(QtScreenSpace::toQt(CGRect(std::floor(frame.minX()), std::floor(frame.minY()),
                                           std::ceil(frame.width()), std::ceil(frame.height()))));
    setTitle(QStringLiteral("Quorvane desktop layer"));
    auto& center = NotificationCenter::defaultCenter();
    cutoutsObserver_ =
        ScopedObserver(center, center.addObserver(WindowCompositingCutoutsDidChangeNotification,
                                                  Delivery::mainQueue, [this](const Notification&) {
                                                      if (isVisible()) {
                                                          updateShape();
                                                      }
                                                  }));
}

LayerHostWindow::~LayerHostWindow() = default;

void LayerHostWindow::orderFrontRegardless() {
    WindowCompositing& system = WindowCompositing::current();
    if (!prepared_) {
        prepared_ = true;
        system.prepareOverlayWindow(*this);
    }
    updateShape();
    system.raiseWithoutFocus(*this);
}

void LayerHostWindow::setNeedsDisplay() {
    if (isVisible()) {
        updateShape();
        ++displayRequests_;
        update();
    }
}

void LayerHostWindow::setNeedsDisplayInRegion(const QRegion& region) {
    if (isVisible() && !region.isEmpty()) {
        updateShape();
        ++displayRequests_;
        update(region);
    }
}

QImage LayerHostWindow::snapshot() const {
    const CALayer& root = *contentView_->layer();
    const bool hideTranslucent = !WindowCompositing::current().isCompositingManagerRunning();
    CALayer* translucent = const_cast<CALayer*>(translucentOnly_);
    const bool wasHidden = translucent ? translucent->isHidden : false;
    if (translucent && hideTranslucent) {
        translucent->isHidden = true;
    }
    QImage image = LayerRenderer::renderImage(root);
    if (translucent) {
        translucent->isHidden = wasHidden;
    }
    return image;
}

bool LayerHostWindow::isDrawn() const {
    return isExposed() && paints_ > 0 && paintedRequests_ == displayRequests_;
}

void LayerHostWindow::paintEvent(QPaintEvent* event) {
    // Qt paints every update asked for so far in this one paint.
    const uint64_t painting = displayRequests_;
    QPainter painter(this);
    compositing_ = WindowCompositing::current().isCompositingManagerRunning();
    CALayer* translucent = const_cast<CALayer*>(translucentOnly_);
    const bool wasHidden = translucent ? translucent->isHidden : false;
    if (translucent && !compositing_) {
        translucent->isHidden = true;
    }
    // The rest of the window keeps what it showed. One rectangle of the region at a time: a
    // painter clipped to a rectangle draws a shape much faster than one clipped to a region of
    // several, and a layer that paints nothing in the rectangle is left out.
    for (const QRect& rect : event->region()) {
        painter.setClipRect(rect);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        LayerRenderer::render(painter, *contentView_->layer(), height(), rect);
    }
    if (translucent) {
        translucent->isHidden = wasHidden;
    }
    paintedRequests_ = painting;
    ++paints_;
}

void LayerHostWindow::updateShape() {
    compositing_ = WindowCompositing::current().isCompositingManagerRunning();
    const QRegion cutouts = WindowCompositing::current().overlayCutouts(*this);
    if (compositing_ && cutouts.isEmpty()) {
        if (!mask().isEmpty()) {
            setMask(QRegion());
        }
        return;
    }
    QRegion region = compositing_ ? QRegion(QRect(QPoint(0, 0), size()))
                                  : LayerRenderer::coveredRegion(*contentView_->layer(), height(),
                                                                 translucentOnly_);
    region -= cutouts;
    if (region.isEmpty()) {
        // An empty mask means no shape at all; one pixel off screen stands for "nothing".
        region = QRegion(-1, -1, 1, 1);
    }
    if (region != mask()) {
        setMask(region);
    }
}

} // namespace platform
