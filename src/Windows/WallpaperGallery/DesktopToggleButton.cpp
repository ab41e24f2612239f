#include "Windows/WallpaperGallery/DesktopToggleButton.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr double kShadowMargin = 16;
constexpr double kSymbolSize = 14;
constexpr double kSpacing = 8;

QFont labelFont() {
    return systemFont(13, QFont::DemiBold);
}
} // namespace

DesktopToggleButton::DesktopToggleButton(std::function<bool()> isDesktopVisible,
                                         std::function<void(bool)> setDesktopVisible,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , isDesktopVisible_(std::move(isDesktopVisible))
    , setDesktopVisible_(std::move(setDesktopVisible)) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { clickAction(); });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    refresh();
}

void DesktopToggleButton::clickAction() {
    if (isTemporarilyDisabled_) {
        return;
    }
    isTemporarilyDisabled_ = true;
    setEnabled(false);
    const bool show = !isDesktopVisible_();
    setDesktopVisible_(show);
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::toggleDesktopVisibility, {},
        {{qvnshared::notifications::keys::show, show}});
    // No haptic engine on this system: the button's own change is the feedback.
    std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::asyncAfter(kLockOutSeconds, [this, alive] {
        if (alive.expired()) {
            return;
        }
        isTemporarilyDisabled_ = false;
        setEnabled(true);
    });
    refresh();
}

QString DesktopToggleButton::symbolName() const {
    return isDesktopVisible_() ? "eye.slash.fill" : "eye.fill";
}

QString DesktopToggleButton::labelText() const {
    if (isDesktopVisible_()) {
        return "Restore";
    }
    return isHovered_ ? "Show Desktop" : QString();
}

void DesktopToggleButton::refresh() {
    conditionalHelp(this, isDesktopVisible_() ? QString("Restore all windows")
                                              : QString("Hide all windows to preview desktop"));
    updateGeometry();
    if (parentWidget()) {
        // The button is anchored at its trailing edge: the screen places it again.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(parentWidget(), &request);
    }
    update();
}

QSize DesktopToggleButton::sizeHint() const {
    const QString text = labelText();
    const bool wide = isHovered_ || isDesktopVisible_();
    const double inset = wide ? 16 : 12;
    const QFontMetricsF metrics(labelFont());
    double width = inset * 2 + kSymbolSize;
    if (!text.isEmpty()) {
        width += kSpacing + metrics.horizontalAdvance(text);
    }
    const double height = 12 * 2 + std::max(kSymbolSize, metrics.height());
    return QSizeF(width + kShadowMargin * 2, height + kShadowMargin * 2).toSize();
}

void DesktopToggleButton::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    refresh();
    QAbstractButton::enterEvent(event);
}

void DesktopToggleButton::leaveEvent(QEvent* event) {
    isHovered_ = false;
    refresh();
    QAbstractButton::leaveEvent(event);
}

void DesktopToggleButton::paintEvent(QPaintEvent*) {
    // The button floats over the scrolling grid and is repainted with it: its look is drawn
    // once per state and copied from then on.
    const QColor accent = DesignSystem::Colors::accent().resolve(palette());
    const qreal ratio = devicePixelRatioF();
    const QString key = QString("%1x%2-%3-%4-%5-%6-%7")
                            .arg(width())
                            .arg(height())
                            .arg(isDown())
                            .arg(isHovered_)
                            .arg(isDesktopVisible_())
                            .arg(accent.rgba())
                            .arg(ratio);
    if (key != pictureKey_) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        paintButton(painter, accent);
        pictureKey_ = key;
    }
    QPainter(this).drawPixmap(0, 0, picture_);
}

void DesktopToggleButton::paintButton(QPainter& painter, const QColor& accent) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body =
        QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const double scale = isDown() ? 0.95 : (isHovered_ ? 1.05 : 1.0);
    GalleryPainting::scaleAbout(painter, body, scale);
    const QPainterPath shape = GalleryPainting::capsule(body);
    if (isDesktopVisible_()) {
        GalleryPainting::paintShadow(painter, shape, 0.25, 12, {0, 6});
    } else if (isHovered_) {
        GalleryPainting::paintShadow(painter, shape, 0.15, 8, {0, 4});
    } else {
        GalleryPainting::paintShadow(painter, shape, 0.10, 6, {0, 3});
    }
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, accent.lighter(112));
    fill.setColorAt(1, accent);
    painter.fillPath(shape, fill);

    const double inset = (isHovered_ || isDesktopVisible_()) ? 16 : 12;
    const QRectF symbol(body.left() + inset, body.center().y() - kSymbolSize / 2, kSymbolSize,
                        kSymbolSize);
    SymbolImage::paint(painter, symbol, symbolName(), Qt::white);
    const QString text = labelText();
    if (!text.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(labelFont());
        painter.drawText(QRectF(symbol.right() + kSpacing, body.top(),
                                body.right() - inset - symbol.right() - kSpacing, body.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}
