#pragma once

// Two items side by side, the first on the left and the second on the right, each as high as the
// row, as a horizontal box with a stretch between them would place them; where the width given
// cannot hold both at their preferred widths, the second goes below the first instead of either
// being squeezed or cut. A second item that grows sideways takes the rest of the row (or the
// whole width below); one that does not keeps its preferred width.
//
// Its minimum width is the wider of the two minimums, so a narrow window folds the row rather than
// widening what holds it; its height follows the width (heightForWidth).

#include <QLayout>
#include <QList>

class FoldingRow : public QLayout {
public:
    FoldingRow(int spacing, QWidget* parent = nullptr);
    ~FoldingRow() override;

    // Items (addWidget, addSubLayout) go left to right in the order they are added.
    void addSubLayout(QLayout* layout);

    // Whether the items stand side by side at `width` (margins included).
    bool fitsSideBySide(int width) const;

    // QLayout.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // The shown items, in order.
    QList<QLayoutItem*> shown() const;
    // The widths of the shown items within `inner` width, and whether they stand side by side.
    QList<int> widths(int inner, bool& sideBySide) const;
    static int heightAt(QLayoutItem* item, int width);

    int spacing_;
    QList<QLayoutItem*> items_;
};
