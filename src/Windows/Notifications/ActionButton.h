#pragma once

// The small round icon button of a message row: a symbol over a circle that fades in while the
// pointer is over the button (ease-in-out, 0.15 s, on the dispatch layer's clock).

#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/SystemColor.h"

#include <QAbstractButton>
#include <QString>

#include <functional>

class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    ActionButton(QString icon, SystemColor color, std::function<void()> action, QString help,
                 QWidget* parent = nullptr);

    void update(QString icon, SystemColor color, QString help);
    const QString& icon() const { return icon_; }
    const SystemColor& color() const { return color_; }
    const QString& help() const { return help_; }
    bool isHovered() const { return isHovered_; }
    // How far the circle has faded in, 0 to 1.
    double hoverAmount() const { return hoverAmount_.value(); }

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString icon_;
    SystemColor color_;
    std::function<void()> action_;
    QString help_;
    bool isHovered_ = false;
    AnimatedValue hoverAmount_{0.0};
};
