/*
 * Paints a floating capsule button whose on/off state is owned by the caller and read again
 * through a callback whenever it is needed. A click writes the new state, posts the notification
 * and calls refresh, which compares the state with the last one drawn and starts the spring and
 * the bounce if it differs. Each spring step has the parent place the button again, because its
 * width depends on the spring values. Painting goes straight to the widget while something moves,
 * and through a kept picture at rest.
 */
#include "Windows/WallpaperGallery/DesktopToggleButton.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Room around the capsule for its shadow, included in sizeHint and taken off again in paintButton.
// The gallery screen's kToggleShadowMargin holds the same number to align the visible edge, so the
// two must change together.
constexpr double kShadowMargin = 16;
constexpr double kSymbolSize = 14;
constexpr double kSpacing = 8;
constexpr double kBounceSeconds = 0.45;
constexpr double kBounceHeight = 0.22;

AnimationCurve hoverSpring() {
    return AnimationCurve::spring(0.3, 0.6, 0);
}
AnimationCurve pressSpring() {
    return AnimationCurve::spring(0.2, 0.8, 0);
}
AnimationCurve desktopSpring() {
    return AnimationCurve::spring(0.35, 0.7, 0);
}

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
    connect(this, &QAbstractButton::pressed, this,
            [this] { pressed_.animateTo(1.0, pressSpring()); });
    connect(this, &QAbstractButton::released, this,
            [this] { pressed_.animateTo(0.0, pressSpring()); });
    // The starting state counts as already drawn, so the refresh below starts neither spring nor
    // bounce. The value is set before the callbacks are attached and so reaches none of them.
    drawnDesktopVisible_ = isDesktopVisible_();
    desktopShown_.setValue(drawnDesktopVisible_ ? 1.0 : 0.0);
    for (AnimatedValue* value : {&hover_, &pressed_, &desktopShown_}) {
        value->setChanged([this] { lookChanged(); });
    }
    refresh();
}

// The flag and the disabled state are set first, so a second click during the lock-out cannot flip
// the state back.
void DesktopToggleButton::clickAction() {
    if (isTemporarilyDisabled_) {
        return;
    }
    isTemporarilyDisabled_ = true;
    setEnabled(false);
    const bool show = !isDesktopVisible_();
    // The state is written before the notification goes out, so an observer that reads it finds
    // the new value.
    setDesktopVisible_(show);
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::toggleDesktopVisibility, {},
        {{qvnshared::notifications::keys::show, show}});
    // No haptic engine on this system: the button's own change is the feedback.
    std::weak_ptr<int> alive = lifetime_;
    // The button may be destroyed within the second. The weak pointer expires together with
    // lifetime_, and is checked before any member is touched.
    platform::dispatch::MainQueue::asyncAfter(kLockOutSeconds, [this, alive] {
        if (alive.expired()) {
            return;
        }
        isTemporarilyDisabled_ = false;
        setEnabled(true);
    });
    // Runs last, so that it reads the state written above and starts the change of look.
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

// Safe to call when nothing changed: the spring and bounce start only on a difference from the
// last drawn state, while the tooltip, layout and repaint are renewed on each call.
void DesktopToggleButton::refresh() {
    const bool visible = isDesktopVisible_();
    if (visible != drawnDesktopVisible_) {
        drawnDesktopVisible_ = visible;
        desktopShown_.animateTo(visible ? 1.0 : 0.0, desktopSpring());
        // The bounce scales only the symbol inside the capsule, so its steps repaint without a new
        // layout.
        bounce_.run(AnimationCurve::easeOut(kBounceSeconds), [this](double progress) {
            bounceProgress_ = progress;
            update();
        });
    }
    conditionalHelp(this, isDesktopVisible_() ? QString("Restore all windows")
                                              : QString("Hide all windows to preview desktop"));
    updateGeometry();
    if (parentWidget()) {
        // The button is anchored at its trailing edge: the screen places it again.
        QEvent request(QEvent::LayoutRequest);
        // Sent directly instead of posted, so the parent handles it before this returns. That also
        // happens during the constructor's refresh, when the parent does not hold a pointer to the
        // button yet.
        QCoreApplication::sendEvent(parentWidget(), &request);
    }
    update();
}

// Unlike labelText, this is never empty: after the pointer leaves, the text still has to be drawn
// while it fades out.
QString DesktopToggleButton::shownText() const {
    return isDesktopVisible_() ? "Restore" : "Show Desktop";
}

// The larger of the two springs wins, so "Restore" stays when the pointer leaves: hover 0 and
// desktop 1 give 1. The clamp keeps a spring's overshoot out of the widths and the opacity.
double DesktopToggleButton::textPresence() const {
    return std::clamp(std::max(hover_.value(), desktopShown_.value()), 0.0, 1.0);
}

double DesktopToggleButton::currentScale() const {
    const double hovered = AnimatedValue::mix(1.0, 1.05, hover_.value());
    return AnimatedValue::mix(hovered, 0.95, pressed_.value());
}

// Half a sine wave: progress 0 gives 1.0, 0.5 gives 1.22 and 1 gives 1.0 again. The progress rests
// at 1, which leaves the symbol at its plain size.
double DesktopToggleButton::symbolScale() const {
    // Up and back down once, as a bounce.
    return 1.0 + kBounceHeight * std::sin(std::numbers::pi * std::clamp(bounceProgress_, 0.0, 1.0));
}

bool DesktopToggleButton::isAnimating() const {
    return hover_.isAnimating() || pressed_.isAnimating() || desktopShown_.isAnimating() ||
           bounce_.isRunning();
}

void DesktopToggleButton::lookChanged() {
    updateGeometry();
    if (parentWidget()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(parentWidget(), &request);
    }
    update();
}

// With only the symbol the width is 12 * 2 + 14 + 16 * 2 = 70; with the text fully in it is 16 * 2
// + 14 + 8 + 16 * 2 = 86 plus the text's width. The insets must match those in paintButton.
QSize DesktopToggleButton::sizeHint() const {
    const double presence = textPresence();
    const double inset = AnimatedValue::mix(12, 16, presence);
    const QFontMetricsF metrics(labelFont());
    double width = inset * 2 + kSymbolSize;
    width += presence * (kSpacing + metrics.horizontalAdvance(shownText()));
    const double height = 12 * 2 + std::max(kSymbolSize, metrics.height());
    return QSizeF(std::ceil(width + kShadowMargin * 2), height + kShadowMargin * 2).toSize();
}

void DesktopToggleButton::setHovered(bool hovered) {
    isHovered_ = hovered;
    hover_.animateTo(hovered ? 1.0 : 0.0, hoverSpring());
    refresh();
}

void DesktopToggleButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void DesktopToggleButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void DesktopToggleButton::paintEvent(QPaintEvent*) {
    // The button floats over the scrolling grid and is repainted with it: its look is drawn
    // once per state and copied from then on.
    const QColor accent = DesignSystem::Colors::accent().resolve(palette());
    if (isAnimating()) {
        // Every frame differs while the springs move.
        QPainter painter(this);
        paintButton(painter, accent);
        // An empty key matches no state, so the first frame at rest draws the picture anew.
        pictureKey_.clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Holds what the resting look depends on. A new input to paintButton has to be added here, or
    // the old picture stays on screen when it changes.
    const QString key = QString("%1x%2-%3-%4-%5-%6-%7-%8")
                            .arg(width())
                            .arg(height())
                            .arg(isDown())
                            .arg(isHovered_)
                            .arg(hasFocus())
                            .arg(isDesktopVisible_())
                            .arg(accent.rgba())
                            .arg(ratio);
    if (key != pictureKey_) {
        // Sized in device pixels: a 100 by 72 button at ratio 2 gets a 200 by 144 picture. The
        // ratio is set before painting, so paintButton can keep using widget coordinates.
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
    // The scale stays on the painter for everything below, shadow and text included, and is not
    // undone here; both callers pass a painter they use for nothing else.
    GalleryPainting::scaleAbout(painter, body, currentScale());
    const QPainterPath shape = GalleryPainting::capsule(body);
    // At rest, hovered, desktop shown: each a stronger shadow than the one before.
    const double hover = hover_.value();
    const double shown = desktopShown_.value();
    // Hover is mixed first and the desktop state over it, so with the desktop fully shown the
    // hover no longer matters: the opacity is 0.25 either way. Overshooting springs can push
    // results out of range, hence the limits on opacity and radius below.
    const auto level = [hover, shown](double rest, double hovered, double desktop) {
        return AnimatedValue::mix(AnimatedValue::mix(rest, hovered, hover), desktop, shown);
    };
    GalleryPainting::paintCapsuleShadow(painter, body,
                                        std::clamp(level(0.10, 0.15, 0.25), 0.0, 1.0),
                                        std::max(level(6, 8, 12), 0.0), {0, level(3, 4, 6)});
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, accent.lighter(112));
    fill.setColorAt(1, accent);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        FocusRing::paint(painter, body, body.height() / 2, palette());
    }

    const double presence = textPresence();
    const double inset = AnimatedValue::mix(12, 16, presence);
    const QRectF symbol(body.left() + inset, body.center().y() - kSymbolSize / 2, kSymbolSize,
                        kSymbolSize);
    // Saved and restored so that the bounce scales the symbol and not the text after it.
    painter.save();
    GalleryPainting::scaleAbout(painter, symbol, symbolScale());
    SymbolImage::paint(painter, symbol, symbolName(), Qt::white);
    painter.restore();
    if (presence <= 0) {
        return;
    }
    // The text comes in from the trailing edge as it fades in, inside the capsule.
    const QString text = shownText();
    const double textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text);
    // The offset shrinks to nothing as the text arrives: a text 90 wide with an inset of 14 starts
    // near 104 to the right, is 52 away at presence 0.5 and in place at 1.
    const double slide = (1.0 - presence) * (textWidth + inset);
    painter.save();
    painter.setClipPath(shape);
    painter.setOpacity(presence);
    painter.setPen(Qt::white);
    painter.setFont(labelFont());
    painter.drawText(
        QRectF(symbol.right() + kSpacing + slide, body.top(), textWidth + 1, body.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}
