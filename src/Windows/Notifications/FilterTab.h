#pragma once

// One filter tab of the message list: symbol, label and a count badge (always shown, also
// "0"), accent-coloured on a soft rounded background while selected. A switch of the selection
// eases from one look to the other.

#include "Components/DesignSystem/AnimatedValue.h"
#include "Windows/Notifications/NotificationFilter.h"

#include <QAbstractButton>

class FilterTab : public QAbstractButton {
    Q_OBJECT
public:
    FilterTab(NotificationFilter filter, QWidget* parent = nullptr);

    NotificationFilter filter() const { return filter_; }
    // `animated`: a change of the selection eases over the quick animation.
    void setState(bool selected, int count, bool animated = false);
    bool isSelectedTab() const { return selected_; }
    // How far the tab shows its selected look: 0 not selected, 1 selected.
    double selection() const { return selection_.value(); }
    int count() const { return count_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotificationFilter filter_;
    bool selected_ = false;
    int count_ = 0;
    AnimatedValue selection_{0.0};
};
