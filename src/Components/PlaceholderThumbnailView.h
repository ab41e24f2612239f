#pragma once

// What a workspace thumbnail shows where there is no usable screenshot: a blue gradient with a
// faint dot grid, a picture symbol and a soft rim, in a rounded box of a fixed aspect ratio.

#include <QRectF>
#include <QWidget>

#include <vector>

class QPainter;

class PlaceholderThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDotSpacing = 16;
    static constexpr double kDotDiameter = 1.5;

    PlaceholderThumbnailView(double aspectRatio, double cornerRadius, QWidget* parent = nullptr);

    double aspectRatio() const { return aspectRatio_; }
    double cornerRadius() const { return cornerRadius_; }

    // The largest box of `aspectRatio` (width / height) that fits `available`, centred in it.
    static QRectF fittedBox(const QRectF& available, double aspectRatio);

    // The dots of the grid for a box of `size`, relative to its top-left corner: one every
    // 16 points, rows and columns counted from 0 up to and including size / 16.
    static std::vector<QRectF> dotRects(const QSizeF& size);

    // Draws the placeholder into `box`, which already has the right aspect ratio.
    static void paint(QPainter& painter, const QRectF& box, double cornerRadius);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double aspectRatio_;
    double cornerRadius_;
};
