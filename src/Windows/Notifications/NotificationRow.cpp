/*
 * Builds one message card, paints its changing look and turns mouse input into the list's
 * callbacks. An event filter on the card sorts left-button input into a tap or a horizontal drag;
 * a drag moves the card by `swipeOffset_` and uncovers the coloured area the row paints behind it.
 * Hover, press and pin each drive an animated amount, and the card reads the colours and scale
 * mixed from these whenever it repaints. New message state enters through `setMessage` and reaches
 * the widgets in `refresh`. Delayed and animated steps hold a weak reference to `lifetime_`, so
 * they stop once the row is gone.
 */
#include "Windows/Notifications/NotificationRow.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/ScaleFadeTransition.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ViewModels/MessageDates.h"
#include "ViewModels/MessageDisplay.h"
#include "Windows/Notifications/ActionButton.h"
#include "platform/Dispatch.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the card and the swipe area behind it, so that their corners coincide.
constexpr double kCornerRadius = 10;
// Half of the 80 point maximum, so 40: a release has to go beyond this to trigger an action.
constexpr double kReleaseThreshold = NotificationRow::maxSwipeOffset / 2;
// The pin marker and the unread dot grow from (almost) nothing as they come.
constexpr double kMarkerHiddenScale = 0.00001;
constexpr double kPressedScale = 0.985;

// The card's colours ease over the hover's curve, also when the pin tint comes or goes.
AnimationCurve cardColorCurve() {
    return AnimationCurve::easeInOut(0.12);
}

AnimationCurve pressCurve() {
    return AnimationCurve::spring(0.3, 0.7, 0);
}

// An opacity of the card's table (at rest, hovered, pressed) for how far the card is into the
// hovered and the pressed look; pressed takes precedence.
double cardOpacity(double rest, double hovered, double pressed, double hover, double press) {
    // The press spring can run past its target; unclamped, an opacity near 1.0 could leave the
    // valid range. With rest 0.6, hovered 0.95, pressed 1.0, a half-done hover gives 0.775, and a
    // half-done press on top of it gives 0.8875.
    const double clampedPress = std::clamp(press, 0.0, 1.0);
    return AnimatedValue::mix(AnimatedValue::mix(rest, hovered, hover), pressed, clampedPress);
}

// Two colours mixed as a person sees them blend: through their premultiplied components.
QColor mixColors(const QColor& from, const QColor& to, double amount) {
    // A colour at alpha 0.6 mixed halfway with one at alpha 0.04 gives alpha 0.32. The first
    // supplies 0.30 of that, about 94 percent of the hue, so a faint tint does not pull the colour
    // over before its opacity has caught up.
    const double t = std::clamp(amount, 0.0, 1.0);
    const double alpha = AnimatedValue::mix(from.alphaF(), to.alphaF(), t);
    // Both ends are fully transparent here, and the division by alpha below would have no meaning.
    if (alpha <= 0.0) {
        return QColor::fromRgbF(0, 0, 0, 0);
    }
    // Weighs each component by its own alpha, mixes, then divides by the mixed alpha because
    // QColor takes components that are not premultiplied. The clamp absorbs rounding just outside
    // 0 to 1.
    auto channel = [&](double a, double b) {
        return std::clamp(AnimatedValue::mix(a * from.alphaF(), b * to.alphaF(), t) / alpha, 0.0,
                          1.0);
    };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                            static_cast<float>(channel(from.greenF(), to.greenF())),
                            static_cast<float>(channel(from.blueF(), to.blueF())),
                            static_cast<float>(alpha));
}

// Multiplies the colour's own alpha instead of replacing it, so a system colour that is already
// translucent stays proportionally so.
QColor withOpacity(const SystemColor& color, double opacity, const QPalette& palette) {
    QColor resolved = color.resolve(palette);
    resolved.setAlphaF(resolved.alphaF() * opacity);
    return resolved;
}

// These hold a role, not a fixed colour; painting resolves them against the widget's palette each
// time.
const SystemColor kOrange(SystemColor::Role::systemOrange);
const SystemColor kBlue(SystemColor::Role::systemBlue);
const SystemColor kRed(SystemColor::Role::systemRed);
const SystemColor kWhite(SystemColor::Role::plainWhite);

// The unread dot in its slot, which keeps 6 wide while the dot is hidden, so the icon never
// moves.
class UnreadDot : public QWidget {
public:
    explicit UnreadDot(QWidget* parent)
        : QWidget(parent) {
        setFixedWidth(6);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBlue.resolve(palette()));
        // Centred vertically in whatever height the layout gives: in a slot 40 high the dot starts
        // at 17.
        painter.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
    }
};

// The type icon: the symbol over a tinted circle.
class TypeIcon : public QWidget {
public:
    TypeIcon(double diameter, double symbolSize, QWidget* parent)
        : QWidget(parent)
        , diameter_(diameter)
        , symbolSize_(symbolSize) {
        setFixedSize(static_cast<int>(diameter), static_cast<int>(diameter));
    }
    void set(const QString& symbol, const SystemColor& color) {
        symbol_ = symbol;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color_, 0.15, palette()));
        painter.drawEllipse(QRectF(0, 0, diameter_, diameter_));
        // The same margin on all sides centres the symbol: a 16 point symbol in a 40 point circle
        // starts at 12.
        const double inset = (diameter_ - symbolSize_) / 2;
        SymbolImage::paint(painter, QRectF(inset, inset, symbolSize_, symbolSize_), symbol_,
                           color_.resolve(palette()));
    }

private:
    double diameter_;
    double symbolSize_;
    QString symbol_;
    SystemColor color_{SystemColor::Role::systemGray};
};

// The card paints its own rounded background; the row moves it by the swipe offset.
class RowCard : public QWidget {
public:
    // The row is passed on its own, besides the parent, because the paint code asks it for the
    // colours and scale of the moment.
    RowCard(NotificationRow* row, QWidget* parent)
        : QWidget(parent)
        , row_(row) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The border pen is 1 wide and centred on the outline, so half a point of inset keeps the
        // whole stroke inside the widget.
        QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Shrunk about the centre while pressed.
        const double shrink = (1.0 - row_->cardScale()) / 2;
        // At scale 0.985 the shrink is 0.0075 per side, so a shape 400 wide loses 3 at each end
        // and is painted 394 wide. Only this background shrinks; the labels and buttons on the
        // card keep their size.
        const double dx = shape.width() * shrink;
        const double dy = shape.height() * shrink;
        shape.adjust(dx, dy, -dx, -dy);
        // Opaque underlay so the swipe areas behind never show through the tint.
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::Colors::windowBackground().resolve(palette()));
        painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
        painter.setBrush(row_->backgroundColor());
        painter.setPen(QPen(row_->borderColor(), 1));
        painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
    }

private:
    NotificationRow* row_;
};

} // namespace

// The order matters at the end: the marker transitions have to exist before the first `refresh`,
// which looks them up and uses them. `onTap` may be empty, but the other three callbacks are
// called without a check, so callers must pass callable ones.
NotificationRow::NotificationRow(qvncore::Message message, std::function<void()> onTap,
                                 std::function<void()> onDismiss, std::function<void()> onTogglePin,
                                 std::function<void()> onMarkRead, QWidget* parent)
    : QWidget(parent)
    , message_(std::move(message))
    , onTap_(std::move(onTap))
    , onDismiss_(std::move(onDismiss))
    , onTogglePin_(std::move(onTogglePin))
    , onMarkRead_(std::move(onMarkRead)) {
    card_ = new RowCard(this, this);
    // Makes Qt send the card the hover enter and leave events that `eventFilter` waits for.
    card_->setAttribute(Qt::WA_Hover);
    card_->setCursor(Qt::PointingHandCursor);
    // The card has no mouse handling of its own; the row sees its events first and decides on taps
    // and drags.
    card_->installEventFilter(this);

    auto* layout = new QHBoxLayout(card_);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto* marker = new QHBoxLayout();
    marker->setSpacing(12);
    dot_ = new UnreadDot(card_);
    iconView_ = new TypeIcon(40, 16, card_);
    marker->addWidget(dot_);
    marker->addWidget(iconView_);
    layout->addLayout(marker);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    title_ = new StyledLabel(QString(), systemFont(14, QFont::DemiBold),
                             DesignSystem::Colors::primary(), card_);
    pinMarker_ = new SymbolView(QStringLiteral("pin.fill"), 9, card_);
    pinMarker_->setBrush(QBrush(kOrange.resolve()));
    titleLine->addWidget(title_);
    titleLine->addWidget(pinMarker_);
    titleLine->addStretch();
    column->addLayout(titleLine);
    preview_ = new StyledLabel(QString(), systemFont(13), DesignSystem::Colors::secondary(), card_);
    preview_->setWordWrap(true);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines (13 pt with 2 points between them).
    preview_->setMaximumHeight(QFontMetrics(preview_->font()).lineSpacing() * 2 + 2);
    column->addWidget(preview_);
    age_ = new StyledLabel(QString(), systemFont(10),
                           DesignSystem::Colors::secondary().withAlphaComponent(0.7), card_);
    column->addWidget(age_);
    // The stretch gives the text column all spare width, which keeps the two buttons at the right
    // edge.
    layout->addLayout(column, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    pinButton_ = new ActionButton(
        QStringLiteral("pin.fill"), DesignSystem::Colors::secondary(), [this] { onTogglePin_(); },
        QStringLiteral("Pin"), card_);
    dismissButton_ = new ActionButton(
        QStringLiteral("xmark.circle.fill"), DesignSystem::Colors::secondary(),
        [this] { onDismiss_(); }, QStringLiteral("Dismiss"), card_);
    buttons->addWidget(pinButton_);
    buttons->addWidget(dismissButton_);
    layout->addLayout(buttons);

    setAttribute(Qt::WA_Hover);
    // The card is placed by hand (it slides with the swipe), so the row has no layout to tell a
    // list its height: without this a scroll area would squeeze the rows to nothing.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new ScaleFadeTransition(*dot_, kMarkerHiddenScale);
    new ScaleFadeTransition(*pinMarker_, kMarkerHiddenScale);
    // All three amounts affect only what the card paints, so a repaint is enough and no layout
    // runs while they ease.
    for (AnimatedValue* amount : {&hoverAmount_, &pressAmount_, &pinnedAmount_}) {
        amount->setChanged([this] { card_->update(); });
    }
    // The first state is set at once, so a new row does not play its marker and tint animations.
    refresh(false);
}

NotificationRow::~NotificationRow() = default;

void NotificationRow::setMessage(qvncore::Message message) {
    // An unchanged message leaves the row alone, so the list can hand over its messages freely
    // without causing repaints.
    if (message == message_) {
        return;
    }
    message_ = std::move(message);
    refresh(true);
}

// Copies the message's state into the widgets. When animated, a marker starts a transition only if
// its wanted state differs from the direction it is already heading in, so a second change of some
// other field does not restart a running one.
void NotificationRow::refresh(bool animated) {
    // Each marker comes and goes with a scale from nothing and a fade.
    const auto show = [animated](QWidget* marker, bool shown) {
        ScaleFadeTransition* transition = ScaleFadeTransition::of(*marker);
        if (!animated) {
            transition->setPresence(shown ? 1.0 : 0.0);
        } else if (shown != transition->isEntering()) {
            shown ? transition->enter(DesignSystem::Animation::quick())
                  : transition->leave(DesignSystem::Animation::quick());
        }
    };
    show(dot_, !message_.read);
    // The cast holds because the constructor creates `iconView_` as a TypeIcon and nothing
    // reassigns it.
    static_cast<TypeIcon*>(iconView_)->set(MessageDisplay::icon(message_),
                                           MessageDisplay::iconColor(message_));
    title_->setText(MessageDisplay::typeLabel(message_));
    show(pinMarker_, message_.pinned);
    if (animated) {
        pinnedAmount_.animateTo(message_.pinned ? 1.0 : 0.0, cardColorCurve());
    } else {
        pinnedAmount_.setValue(message_.pinned ? 1.0 : 0.0);
    }
    preview_->setText(MessageDisplay::shortPreview(message_));
    const auto date = MessageDisplay::date(message_);
    // A message without a date hides the age line instead of showing an empty one.
    age_->setVisible(date.has_value());
    age_->setText(date ? MessageDates::formattedRelativeTime(*date) : QString());
    // The button shows what a click will do, not the present state: a pinned message offers the
    // struck-out pin and "Unpin".
    if (message_.pinned) {
        pinButton_->update(QStringLiteral("pin.slash.fill"), kOrange, QStringLiteral("Unpin"));
    } else {
        pinButton_->update(QStringLiteral("pin.fill"), DesignSystem::Colors::secondary(),
                           QStringLiteral("Pin"));
    }
    card_->update();
    // The row paints "Pin" or "Unpin" in the swipe area itself, so it has to follow the flag as
    // well as the card.
    update();
}

QColor NotificationRow::backgroundColor() const {
    const double hover = hoverAmount_.value();
    const double press = pressAmount_.value();
    const QColor plain = withOpacity(DesignSystem::Colors::controlBackground(),
                                     cardOpacity(0.6, 0.95, 1.0, hover, press), palette());
    const QColor pinned =
        withOpacity(kOrange, cardOpacity(0.04, 0.1, 0.12, hover, press), palette());
    return mixColors(plain, pinned, pinnedAmount_.value());
}

// Uses the same scheme as the fill. Both looks share the opacities 0.35 hovered and 0.4 pressed;
// at rest the orange border is slightly stronger, 0.15 against 0.1.
QColor NotificationRow::borderColor() const {
    const double hover = hoverAmount_.value();
    const double press = pressAmount_.value();
    const QColor plain = withOpacity(DesignSystem::Colors::separator(),
                                     cardOpacity(0.1, 0.35, 0.4, hover, press), palette());
    const QColor pinned =
        withOpacity(kOrange, cardOpacity(0.15, 0.35, 0.4, hover, press), palette());
    return mixColors(plain, pinned, pinnedAmount_.value());
}

// The amount is not clamped here, unlike in `cardOpacity`, so the spring's bounce stays visible:
// an amount of 1.1 gives 0.9835.
double NotificationRow::cardScale() const {
    // The spring may pass the pressed scale on its way.
    return AnimatedValue::mix(1.0, kPressedScale, pressAmount_.value());
}

QWidget* NotificationRow::pinMarker() const {
    return pinMarker_;
}

// The row has no layout, so the height comes from the card's. With the fixed vertical size policy
// this is the height a list gives the row.
QSize NotificationRow::sizeHint() const {
    return card_->sizeHint();
}

void NotificationRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

// The card keeps the row's full size and only shifts sideways; Qt clips the part that leaves the
// row. The row repaints too, since the shift changes how much of its swipe area shows.
void NotificationRow::placeCard() {
    card_->setGeometry(static_cast<int>(std::lround(swipeOffset_)), 0, width(), height());
    update();
}

void NotificationRow::paintEvent(QPaintEvent*) {
    // With the card in place nothing behind it shows. The exact comparison works because the
    // return animation ends by storing exactly 0.
    if (swipeOffset_ == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A card moved right uncovers the left edge, and one moved left the right edge. The area is
    // painted at its full 80 points each time and the opaque card hides the rest, so an offset of
    // 30 shows 30 of it.
    const bool leading = swipeOffset_ > 0;
    const QRectF area = leading ? QRectF(0, 0, maxSwipeOffset, height())
                                : QRectF(width() - maxSwipeOffset, 0, maxSwipeOffset, height());
    painter.setPen(Qt::NoPen);
    painter.setBrush((leading ? kOrange : kRed).resolve(palette()));
    painter.drawRoundedRect(area, kCornerRadius, kCornerRadius);

    const QString text = leading
                             ? (message_.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"))
                             : QStringLiteral("Dismiss");
    const QString symbol =
        leading ? (message_.pinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin.fill"))
                : QStringLiteral("xmark.circle.fill");
    const QFont font = systemFont(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    // Symbol 16, gap 4, then the text, centred as one group. With text 24 wide the group is 44; in
    // the left area, centred at 40, it starts at 18 and the text at 38.
    const double total = 16 + 4 + textWidth;
    double x = area.center().x() - total / 2;
    const double y = area.center().y();
    const QColor white = kWhite.resolve(palette());
    painter.setFont(font);
    painter.setPen(white);
    // Pin: symbol then text; Dismiss: text then symbol.
    if (leading) {
        SymbolImage::paint(painter, QRectF(x, y - 8, 16, 16), symbol, white);
        // The point given to `drawText` is the baseline, so it lies about half the ascent below
        // the centre: 5 points for an ascent of 12.
        painter.drawText(QPointF(x + 20, y + metrics.ascent() / 2 - 1), text);
    } else {
        painter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), text);
        SymbolImage::paint(painter, QRectF(x + textWidth + 4, y - 8, 16, 16), symbol, white);
    }
}

// Takes the whole translation since the press, not a step since the last call. A running return
// animation is stopped first, or it would keep overwriting the offset. The offset is held within
// 80 points either way, so -120 places the card at -80.
void NotificationRow::dragChanged(double translation) {
    offsetAnimation_.stop();
    if (translation < 0) {
        swipeOffset_ = std::max(translation, -maxSwipeOffset);
    } else if (translation > 0) {
        swipeOffset_ = std::min(translation, maxSwipeOffset);
    }
    placeCard();
}

// Decides on the raw translation, not the limited offset. The comparison is strict: 41 triggers,
// exactly 40 springs back. The callback is the last step, so nothing in this method reads the row
// after the list has reacted.
void NotificationRow::dragEnded(double translation) {
    if (translation < -kReleaseThreshold) {
        animateOffsetToZero(true);
        onDismiss_();
    } else if (translation > kReleaseThreshold) {
        animateOffsetToZero(true);
        onTogglePin_();
    } else {
        animateOffsetToZero(false);
    }
}

void NotificationRow::animateOffsetToZero(bool actionTriggered) {
    // The start is captured once, since each step overwrites `swipeOffset_`. From -60, a progress
    // of 0.25 gives -45.
    const double from = swipeOffset_;
    // `lifetime_` is declared last in the class and so is destroyed first among the members; from
    // then on the step returns before it touches `this`.
    const std::weak_ptr<int> alive = lifetime_;
    offsetAnimation_.run(actionTriggered ? DesignSystem::Animation::quick()
                                         : DesignSystem::Animation::springQuick(),
                         [this, from, alive](double progress) {
                             if (alive.expired()) {
                                 return;
                             }
                             // Progress at or past 1 counts as arrived, so a spring that
                             // overshoots cannot swing the card to the other side and uncover the
                             // opposite action.
                             swipeOffset_ = progress >= 1.0 ? 0.0 : from * (1.0 - progress);
                             placeCard();
                         });
}

// Shows the press first and reports the tap 0.1 s later, so the feedback is seen before the list
// reacts. The row may be destroyed within that time, hence the lifetime check in the delayed step.
void NotificationRow::handleRowTap() {
    isPressed_ = true;
    pressAmount_.animateTo(1.0, pressCurve());
    const std::weak_ptr<int> alive = lifetime_;
    // Every click has its own release and its own tap; nothing is merged.
    platform::dispatch::MainQueue::asyncAfter(0.1, [this, alive] {
        if (alive.expired()) {
            return;
        }
        isPressed_ = false;
        pressAmount_.animateTo(0.0, pressCurve());
        if (onTap_) {
            onTap_();
        }
    });
}

void NotificationRow::setHovered(bool hovered) {
    // Repeated events for the same state must not restart the easing.
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    hoverAmount_.animateTo(hovered ? 1.0 : 0.0, cardColorCurve());
}

// Builds a fresh menu from the message's current flags. The menu deletes itself on closing, so
// callers must not keep the pointer beyond that; one that is never shown goes with the row, its
// parent. The row is also the context of the connections, which end with it.
QMenu* NotificationRow::buildContextMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool pinned = message_.pinned;
    auto* pin = menu->addAction(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setIcon(QIcon(QPixmap::fromImage(
        SymbolImage::image(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), 16,
                           DesignSystem::Colors::primary().resolve(palette())))));
    connect(pin, &QAction::triggered, this, [this] { onTogglePin_(); });
    // Only an unread message gets this entry, so the number of entries varies.
    if (!message_.read) {
        auto* read = menu->addAction(QStringLiteral("Mark as Read"));
        read->setIcon(QIcon(QPixmap::fromImage(SymbolImage::image(
            QStringLiteral("eye"), 16, DesignSystem::Colors::primary().resolve(palette())))));
        connect(read, &QAction::triggered, this, [this] { onMarkRead_(); });
    }
    menu->addSeparator();
    auto* dismiss = menu->addAction(QStringLiteral("Dismiss"));
    dismiss->setIcon(QIcon(QPixmap::fromImage(SymbolImage::image(
        QStringLiteral("xmark.circle"), 16, DesignSystem::Colors::primary().resolve(palette())))));
    connect(dismiss, &QAction::triggered, this, [this] { onDismiss_(); });
    return menu;
}

// The card does not handle this event, so Qt passes it up to the row.
void NotificationRow::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without waiting for it: the menu's actions call back when chosen.
    buildContextMenu()->popup(event->globalPos());
}

// Tracks one left-button gesture from press to release, with `pressPoint_` set only in between.
// Events that belong to it are consumed by returning true; hover and other buttons continue to the
// card.
bool NotificationRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != card_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Global coordinates are needed because the card moves with the drag: a position
            // relative to the card would shift along with it and falsify the distance.
            pressPoint_ = mouse->globalPosition().toPoint();
            dragging_ = false;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressPoint_) {
            const QPoint delta = mouse->globalPosition().toPoint() - *pressPoint_;
            // The distance counts in both directions, so a move of 6 across and 8 down, exactly
            // 10, starts a drag. Once started it stays a drag, even if the pointer returns to its
            // start, so a mainly vertical move ends by springing back and not as a tap.
            if (!dragging_ && std::hypot(delta.x(), delta.y()) >= kDragMinimumDistance) {
                dragging_ = true;
            }
            if (dragging_) {
                dragChanged(delta.x());
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && pressPoint_) {
            // Read the distance before the reset clears the point. The gesture state is cleared
            // before `dragEnded` or `handleRowTap` runs, so callbacks find no drag in progress.
            const QPoint delta = mouse->globalPosition().toPoint() - *pressPoint_;
            pressPoint_.reset();
            if (dragging_) {
                dragging_ = false;
                dragEnded(delta.x());
            } else {
                handleRowTap();
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
