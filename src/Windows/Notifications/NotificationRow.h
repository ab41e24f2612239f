#pragma once

// One message as a card in the message list: type icon and label, a two-line preview, its age,
// a blue dot while unread and an orange pin and tint while pinned. Actions: a click opens it
// (0.1 s after the press feedback), two icon buttons pin and dismiss, a context menu, and a
// horizontal swipe (more than 40 points left dismisses, right pins). The row changes nothing
// itself: every action calls the list's callback. The card eases into its hovered, pressed and
// pinned looks (colours and the press shrink) on the dispatch layer's clock.

#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/ViewAnimation.h"
#include "qvncore/Message.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActionButton;
class QLabel;
class QMenu;
class StyledLabel;
class SymbolView;

class NotificationRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxSwipeOffset = 80;
    static constexpr double kDragMinimumDistance = 10;

    NotificationRow(qvncore::Message message, std::function<void()> onTap,
                    std::function<void()> onDismiss, std::function<void()> onTogglePin,
                    std::function<void()> onMarkRead, QWidget* parent = nullptr);
    ~NotificationRow() override;

    // The list hands over the message's current state on each change.
    void setMessage(qvncore::Message message);
    const qvncore::Message& message() const { return message_; }

    bool isHovered() const { return isHovered_; }
    bool isPressed() const { return isPressed_; }
    double swipeOffset() const { return swipeOffset_; }

    // The card's look of the moment: its fill and border (pressed over hovered, tinted while
    // pinned) and its scale about its centre (0.985 while pressed).
    QColor backgroundColor() const;
    QColor borderColor() const;
    double cardScale() const;

    // The drag gesture, with the horizontal translation since the drag began (the mouse
    // handlers call these; tests may too).
    void dragChanged(double translation);
    void dragEnded(double translation);
    void handleRowTap();
    void setHovered(bool hovered);

    // The context menu's entries in order (a separator is an entry without text).
    QMenu* buildContextMenu();

    QWidget* card() const { return card_; }
    QWidget* unreadDot() const { return dot_; }
    QWidget* pinMarker() const;
    ActionButton* pinButton() const { return pinButton_; }
    ActionButton* dismissButton() const { return dismissButton_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `animated`: the markers come and go with their transitions.
    void refresh(bool animated);
    void placeCard();
    void animateOffsetToZero(bool actionTriggered);

    qvncore::Message message_;
    std::function<void()> onTap_;
    std::function<void()> onDismiss_;
    std::function<void()> onTogglePin_;
    std::function<void()> onMarkRead_;
    bool isHovered_ = false;
    bool isPressed_ = false;
    double swipeOffset_ = 0;

    QWidget* card_ = nullptr;
    QWidget* dot_ = nullptr;
    QWidget* iconView_ = nullptr;
    StyledLabel* title_ = nullptr;
    SymbolView* pinMarker_ = nullptr;
    StyledLabel* preview_ = nullptr;
    StyledLabel* age_ = nullptr;
    ActionButton* pinButton_ = nullptr;
    ActionButton* dismissButton_ = nullptr;

    // How far the card has eased into each look, 0 to 1 (a spring may pass 1).
    AnimatedValue hoverAmount_{0.0};
    AnimatedValue pressAmount_{0.0};
    AnimatedValue pinnedAmount_{0.0};

    std::optional<QPoint> pressPoint_;
    bool dragging_ = false;
    ViewAnimation offsetAnimation_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
