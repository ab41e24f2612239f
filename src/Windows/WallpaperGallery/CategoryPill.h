#pragma once

// One category of the gallery's category row: a capsule with the category's name, filled with
// the accent colour while selected. Hovering eases its fill in over 0.1 s; a new selection
// moves its fill, text colour and width over 0.15 s.

#include "Components/DesignSystem/AnimatedValue.h"

#include <QAbstractButton>

class CategoryPill : public QAbstractButton {
    Q_OBJECT
public:
    CategoryPill(const QString& title, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovered() const { return isHovered_; }
    // How far the look has moved towards hovered and towards selected (0 to 1).
    double hoverAmount() const { return hoverAmount_.value(); }
    double selectionAmount() const { return selectionAmount_.value(); }

    static constexpr double kHoverSeconds = 0.1;
    static constexpr double kSelectionSeconds = 0.15;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isSelected_;
    bool isHovered_ = false;
    AnimatedValue hoverAmount_{0.0};
    AnimatedValue selectionAmount_;
};
