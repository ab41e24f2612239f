#pragma once

// Lays its widgets out left to right at their preferred sizes and starts a new row when the next
// one does not fit into the width it is given. Rows are top-aligned, each as high as its tallest
// item, `spacing` apart, with the same spacing between neighbours. The layout keeps no cache:
// every measuring and placing pass wraps the rows afresh (the lists are short: tags).
//
// The arithmetic is FlowResult, a plain function of sizes that tests call directly. A widget
// whose width is not yet known (Qt's size hint) is measured as if 10 points wide.
//
// No item is wider than the width given, unless its minimum is: a chip with a long tag is offered
// the row and shortens its text to it, instead of making the container (and the window around
// it) as wide as its whole text. The layout's own minimum is the widest minimum of its items.

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // The outcome of one wrapping pass: size = (the width given, bottom of the last row), and
    // one top-left position per item, in item order, relative to the container's top-left.
    struct FlowResult {
        QSizeF size;
        std::vector<QPointF> positions;

        static FlowResult compute(double maxWidth, const std::vector<QSizeF>& itemSizes,
                                  double spacing);
    };

    // The width used when none is proposed.
    static constexpr double kUnspecifiedWidth = 10;

    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    double flowSpacing() const { return spacing_; }

    // The measuring step: the size for a proposed width (none: kUnspecifiedWidth).
    QSizeF sizeThatFits(std::optional<double> width) const;

    // QLayout.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // The sizes of the shown items, each as wide as its size hint but no wider than `width`
    // (nor narrower than its minimum).
    std::vector<QSizeF> itemSizes(double width) const;

    double spacing_;
    QList<QLayoutItem*> items_;
};
