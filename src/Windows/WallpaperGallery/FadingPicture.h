#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

// A picture of a view that has gone, standing where the view stood while it fades out: the
// view's last look at an opacity, without an opacity effect that draws the view into an image of
// its own on every frame (and that, inside a widget drawn with render(), kept the views painted
// after it from showing). It takes no clicks.
class FadingPicture : public QWidget {
public:
    // The view draws nothing of its own (no background): the part of it that its children
    // cover is all there is to keep, a small picture of a view as wide as the screen.
    FadingPicture(QWidget& view, QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QRect shown = view.childrenRect().isEmpty() ? view.rect() : view.childrenRect();
        picture_ = view.grab(shown);
        setGeometry(shown.translated(view.pos()));
    }

    double opacity() const { return opacity_; }
    void setOpacity(double opacity) {
        opacity_ = std::clamp(opacity, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};
