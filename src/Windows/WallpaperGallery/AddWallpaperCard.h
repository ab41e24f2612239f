#pragma once

// The "Add Wallpaper" tile of the gallery's grid: a dashed card that starts the image picker.

#include "Components/DesignSystem/AnimatedValue.h"

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

class QPainter;

class AddWallpaperCard : public QAbstractButton {
    Q_OBJECT
public:
    AddWallpaperCard(std::function<void()> onAddWallpaper, double cardWidth,
                     QWidget* parent = nullptr);

    bool isHovering() const { return isHovering_; }
    // How far the hover look has come in (0 at rest, 1 hovered).
    double hoverAmount() const { return hoverAmount_.value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF faceRect() const;
    void setHovering(bool hovering);
    // The card at rest or hovered, unscaled: drawn once per size and colours and copied from
    // then on, so the card costs a picture copy when something over or under it repaints (a
    // fade, a scroll), and a cross-fade of two pictures while the hover animates.
    QPixmap look(bool hovered) const;
    void paintLook(QPainter& painter, double hover, const QColor& accent, const QColor& background,
                   const QColor& text) const;

    std::function<void()> onAddWallpaper_;
    double cardWidth_;
    bool isHovering_ = false;
    AnimatedValue hoverAmount_{0.0};
};
