#pragma once

// Draws a view's picture scaled about its centre, at an opacity: a view that grows, shrinks or
// fades as a whole, its children with it. A scale above 1 reaches beyond the view's own
// rectangle, which the effect's bounds include. Its picture holds only what the paint reaches of
// the view (the effect's parent), so a long view in a scroll area costs a screenful a frame.

#include <QGraphicsEffect>

class ScaleOpacityEffect : public QGraphicsEffect {
public:
    explicit ScaleOpacityEffect(QObject* parent = nullptr);

    double scale() const { return scale_; }
    double opacity() const { return opacity_; }
    void set(double scale, double opacity);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double scale_ = 1.0;
    double opacity_ = 1.0;
};
