#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"

#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/WinInfo.h"
#include "Utilities/WindowFrame.h"
#include "platform/CGEvent.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/QtScreenSpace.h"
#include "platform/WindowCompositing.h"
#include "platform/WindowLevels.h"
#include "qvncore/Logger.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

namespace {

constexpr double kMargin = 4;
constexpr double kHeaderHeight = 24;
constexpr double kCornerRadius = 10;
// Pointer travel (points) before a press on the card becomes a pan of it.
constexpr double kPanStartDistance = 3;

// A position in Qt's global space as a pointer position.
CGPoint pointerPosition(const QPointF& global) {
    return platform::QtScreenSpace::pointFromQt(global);
}

// A rectangle of the card's bottom-left based layout in the widget's top-left coordinates.
QRectF widgetRect(const CGRect& rect, double cardHeight) {
    return QRectF(rect.minX(), cardHeight - rect.maxY(), rect.width(), rect.height());
}

// The focus reports run after the key change has finished.
void reportFocused(uint32_t cardNumber) {
    platform::dispatch::MainQueue::async(
        [cardNumber] { DetachedWindowManager::shared().reportUserFocusedCard(cardNumber); });
}

void reportFocusLost() {
    platform::dispatch::MainQueue::async(
        [] { DetachedWindowManager::shared().reportRefreshSystemFocus(); });
}

// On every desktop and out of taskbars and pagers, read by the window manager when it maps the
// card.
void prepareCardWindow(QWidget& window) {
    if (QWindow* handle = WindowFrame::handle(window)) {
        platform::WindowCompositing::current().prepareOverlayWindow(*handle);
    }
}

} // namespace

// ---- The card window

DetachedThumbnailWindow::DetachedThumbnailWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(false);
}

void DetachedThumbnailWindow::becomeKey() {
    reportFocused(static_cast<uint32_t>(winId()));
}

void DetachedThumbnailWindow::resignKey() {
    reportFocusLost();
}

void DetachedThumbnailWindow::keyPressEvent(QKeyEvent* event) {
    // The card has the keyboard while the user drags it (a window just taken out of its panel
    // among them), so the program's quit key must work here as in every window of the program.
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        qvncore::Logger::info("Quorvane: Ctrl+Q on a thumbnail card, quitting");
        platform::NSApplication::terminate();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DetachedThumbnailWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        becomeKey();
    } else if (event->type() == QEvent::WindowDeactivate) {
        resignKey();
    }
    return handled;
}

void DetachedThumbnailWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const CGSize card(width(), height());

    // Header: the application's icon and the title, cut at its end.
    const QRectF header = widgetRect(DetachedWindowView::headerFrame(card), card.height);
    const QRectF iconRect(header.left(), header.top() + 4, 16, 16);
    if (!icon.isNull()) {
        const QImage scaled = icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPointF(iconRect.left() + (16 - scaled.width()) / 2.0,
                                  iconRect.top() + (16 - scaled.height()) / 2.0),
                          scaled);
    } else {
        SymbolImage::paint(painter, iconRect, "app.fill", Qt::white);
    }
    const QFont font = systemFont(12, QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF titleRect(header.left() + 20, header.top() + 5, std::max(0.0, card.width - 28),
                           14);
    const QString elided =
        QFontMetrics(font).elidedText(title, Qt::ElideRight, static_cast<int>(titleRect.width()));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, elided);

    // The screenshot in a rounded frame with a soft shadow below it.
    const QRectF frame = widgetRect(DetachedWindowView::imageFrame(card), card.height);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    for (int ring = 3; ring >= 1; --ring) {
        QPainterPath shadow;
        shadow.addRoundedRect(frame.translated(0, 2).adjusted(-ring, -ring, ring, ring),
                              kCornerRadius + ring, kCornerRadius + ring);
        painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(0.3 * 255 / (ring + 1))));
    }
    painter.save();
    painter.setClipPath(rounded);
    if (!image.isNull()) {
        // Scaled down proportionally and aligned left, as the image fills the frame's height
        // or width by the card size rule.
        const QSizeF own = image.deviceIndependentSize();
        const QSizeF fitted = own.scaled(frame.size(), Qt::KeepAspectRatio);
        const QSizeF shown =
            fitted.width() > own.width() || fitted.height() > own.height() ? own : fitted;
        const QRectF target(frame.left(), frame.center().y() - shown.height() / 2, shown.width(),
                            shown.height());
        painter.drawImage(target, image);
    }
    painter.restore();
}

void DetachedThumbnailWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (panning_ && gestures.panCancelled) {
        // A press while a pan is open: that pan's release never came (another client broke
        // the pointer grab). It was interrupted, and ends without a drop.
        panning_ = false;
        gestures.panCancelled();
    }
    pressPoint_ = pointerPosition(event->globalPosition());
    panning_ = false;
}

void DetachedThumbnailWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPoint_) {
        return;
    }
    const CGPoint point = pointerPosition(event->globalPosition());
    if (!panning_) {
        if (std::hypot(point.x - pressPoint_->x, point.y - pressPoint_->y) < kPanStartDistance) {
            return;
        }
        panning_ = true;
        // The pan starts where the button went down, not where the pointer first got far
        // enough from it: the card keeps the offset at which it was grabbed, and a flick that
        // crossed that distance in one movement is not lost.
        if (gestures.panBegan) {
            gestures.panBegan(*pressPoint_);
        }
    }
    if (gestures.panChanged) {
        gestures.panChanged(point);
    }
}

void DetachedThumbnailWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasPanning = panning_;
    pressPoint_.reset();
    panning_ = false;
    if (wasPanning && gestures.panEnded) {
        gestures.panEnded();
    }
}

void DetachedThumbnailWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && gestures.doubleClicked) {
        pressPoint_.reset();
        panning_ = false;
        gestures.doubleClicked();
    }
}

// ---- The card

CGSize DetachedWindowView::calculateSize(CGSize size) {
    if (!(size.width > 0) || !(size.height > 0)) {
        return CGSize(200, 200);
    }
    const double aspect = size.width / size.height;
    if (aspect <= 16.0 / 9.0) {
        return CGSize(135 * aspect + 2 * kMargin, 135 + kHeaderHeight + 2 * kMargin);
    }
    return CGSize(248, 240 / aspect + kHeaderHeight + 2 * kMargin);
}

QSize DetachedWindowView::pictureGrabSize() {
    return QSize(2 * 240, 2 * 135);
}

CGRect DetachedWindowView::headerFrame(CGSize card) {
    return CGRect(kMargin, card.height - kHeaderHeight - kMargin, card.width - 2 * kMargin,
                  kHeaderHeight);
}

CGRect DetachedWindowView::imageFrame(CGSize card) {
    return CGRect(kMargin, kMargin, card.width - 2 * kMargin,
                  card.height - kHeaderHeight - 2 * kMargin);
}

DetachedWindowView::DetachedWindowView(uint32_t sourceWindowID, CGRect originalRect)
    : sourceWindowID(sourceWindowID)
    , originalWindowRect(originalRect) {}

std::unique_ptr<DetachedWindowView>
DetachedWindowView::make(uint32_t sourceWindowID, const QImage& image, const std::string& title,
                         CGPoint position, CGRect originalRect) {
    const QSizeF imageSize = image.deviceIndependentSize();
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0)) {
        qvncore::Logger::error("Invalid image size for detached window: " +
                               platform::formatSize(CGSize(imageSize.width(), imageSize.height())));
        return nullptr;
    }
    std::unique_ptr<DetachedWindowView> view(new DetachedWindowView(sourceWindowID, originalRect));
    const CGSize size = calculateSize(CGSize(imageSize.width(), imageSize.height()));

    // Centred on the position, kept 8 points inside the visible frame.
    const CGRect centred(position.x - size.width / 2, position.y - size.height / 2, size.width,
                         size.height);
    const CGRect frame = clampOrigin(centred, Screen::visible().insetBy(8, 8));

    auto* window = new DetachedThumbnailWindow();
    window->sourceWindowID = sourceWindowID;
    window->image = image;
    window->title = QString::fromStdString(title);
    if (const auto icon = qvnshared::WinInfo::getAppIcon(sourceWindowID)) {
        window->icon = *icon;
    }
    window->setWindowTitle(window->title);
    view->window_ = window;
    WindowFrame::setFrame(*window, frame);
    WindowFrame::setLevel(*window, platform::NSWindowLevel::normal - 1);
    view->setupMouseHandling();

    prepareCardWindow(*window);
    WindowFrame::orderFrontRegardless(*window);
    WindowFrame::makeKeyAndOrderFront(*window);
    return view;
}

void DetachedWindowView::showAgain() {
    if (!window_) {
        return;
    }
    prepareCardWindow(*window_);
    WindowFrame::orderFrontRegardless(*window_);
}

DetachedWindowView::~DetachedWindowView() {
    close();
}

void DetachedWindowView::setupMouseHandling() {
    const uint32_t source = sourceWindowID;
    DetachedThumbnailWindow::Gestures& gestures = window_->gestures;
    gestures.panBegan = [source](CGPoint point) {
        DetachedWindowManager& manager = DetachedWindowManager::shared();
        manager.cancelDetachedDrag();
        manager.beginDetachedDrag(source, point, false, false);
    };
    gestures.panChanged = [](CGPoint point) {
        DetachedWindowManager::shared().updateDetachedDrag(point);
    };
    gestures.panEnded = [] {
        DetachedWindowManager::shared().endDetachedDrag();
    };
    gestures.panCancelled = [] {
        DetachedWindowManager::shared().cancelDetachedDrag();
    };
    gestures.doubleClicked = [this] {
        handleDoubleClick();
    };
}

void DetachedWindowView::handleDoubleClick() {
    qvncore::Logger::info("[DetachedWindow] Double-click restore for window=" +
                          platform::formatWindowNumber(sourceWindowID));
    // The restore closes and drops this card: nothing of it is touched afterwards.
    DetachedWindowManager::shared().restore(sourceWindowID);
}

void DetachedWindowView::setupInitialDragTracking() {
    if ((platform::NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) == 0) {
        DetachedWindowManager::shared().restore(sourceWindowID);
        return;
    }
    // The event tap sees every left-button drag and release, also those that go on to other
    // programs, and moves the card from them (DetachedWindowManager's tap observer).
    DetachedWindowManager::shared().beginDetachedDrag(sourceWindowID,
                                                      platform::NSEvent::mouseLocation(), true,
                                                      !platform::NSApplication::isActive());
}

uint32_t DetachedWindowView::windowNumber() const {
    return window_ ? static_cast<uint32_t>(window_->winId()) : 0;
}

CGRect DetachedWindowView::getWindowFrame() const {
    return window_ ? WindowFrame::frame(*window_) : CGRect::zero();
}

void DetachedWindowView::setWindowFrameOrigin(CGPoint origin) {
    if (!window_) {
        return;
    }
    const CGRect frame = getWindowFrame();
    WindowFrame::setFrame(*window_, CGRect(origin, frame.size));
    MouseEventTapManager::pressRegionsMayHaveChanged();
}

void DetachedWindowView::setWindowLevel(int level) {
    if (window_) {
        WindowFrame::setLevel(*window_, level);
    }
}

int DetachedWindowView::windowLevel() const {
    return window_ ? WindowFrame::level(*window_) : platform::NSWindowLevel::normal;
}

bool DetachedWindowView::containsPoint(CGPoint point) const {
    return window_ && window_->isVisible() && getWindowFrame().contains(point);
}

void DetachedWindowView::close() {
    if (!window_) {
        return;
    }
    DetachedThumbnailWindow* window = window_.data();
    window_.clear();
    window->gestures = {};
    WindowFrame::orderOut(*window);
    // Deleted later: the close may come from inside one of the window's own event handlers.
    window->deleteLater();
}
