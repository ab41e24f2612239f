#pragma once

// One filter tab of the message list: symbol, label and a count badge (always shown, also
// "0"), accent-coloured on a soft rounded background while selected.

#include "Windows/Notifications/NotificationFilter.h"

#include <QAbstractButton>

class FilterTab : public QAbstractButton {
    Q_OBJECT
public:
    FilterTab(NotificationFilter filter, QWidget* parent = nullptr);

    NotificationFilter filter() const { return filter_; }
    void setState(bool selected, int count);
    bool isSelectedTab() const { return selected_; }
    int count() const { return count_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotificationFilter filter_;
    bool selected_ = false;
    int count_ = 0;
};
