/*
 * Places its items in one row while their preferred widths fit, and stacks them otherwise.
 * widths() takes that decision for both heightForWidth() and setGeometry(), so the height promised
 * matches the placing. Lists of widths are indexed like shown(), which leaves out hidden items.
 */
#include "Windows/Workspaces/FoldingRow.h"

#include <QWidget>

#include <algorithm>

FoldingRow::FoldingRow(int spacing, QWidget* parent)
    : QLayout(parent)
    , spacing_(spacing) {}

FoldingRow::~FoldingRow() {
    // The row owns its items, sub-layouts included; takeAt() returns null when none is left.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

// addChildLayout() gives the sub-layout its parent, which addItem() alone does not do.
void FoldingRow::addSubLayout(QLayout* layout) {
    addChildLayout(layout);
    addItem(layout);
}

void FoldingRow::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FoldingRow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FoldingRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> FoldingRow::shown() const {
    QList<QLayoutItem*> out;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            out.append(item);
        }
    }
    return out;
}

// Hints of 120 and 80 with spacing 10 and no margins need 210: a width of 210 holds them side by
// side, 209 folds them. A hidden item needs neither width nor spacing.
bool FoldingRow::fitsSideBySide(int width) const {
    const QMargins m = contentsMargins();
    int needed = 0;
    const QList<QLayoutItem*> items = shown();
    for (QLayoutItem* item : items) {
        needed += item->sizeHint().width();
    }
    needed += spacing_ * std::max(0, static_cast<int>(items.size()) - 1);
    return width - m.left() - m.right() >= needed;
}

QList<int> FoldingRow::widths(int inner, bool& sideBySide) const {
    const QList<QLayoutItem*> items = shown();
    // fitsSideBySide() takes the margins off itself, so they are added back to the inner width
    // first.
    sideBySide = fitsSideBySide(inner + contentsMargins().left() + contentsMargins().right());
    QList<int> out;
    int left = inner;
    for (int i = 0; i < items.size(); ++i) {
        QLayoutItem* item = items.at(i);
        const int available = sideBySide ? left : inner;
        const bool last = i == items.size() - 1;
        const bool grows = (item->expandingDirections() & Qt::Horizontal) != 0;
        // With inner width 300, spacing 10 and hints of 120 and 80, the first gets 120 and leaves
        // 170; the last gets 80, or all 170 if it grows. Folded at 150, each is measured against
        // the full 150 instead.
        const int width = last && grows ? available : std::min(available, item->sizeHint().width());
        out.append(std::max(width, 0));
        left -= width + spacing_;
    }
    return out;
}

int FoldingRow::heightAt(QLayoutItem* item, int width) {
    // Wrapped content gets higher as it gets narrower, so such an item is asked at its real width.
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// The unfolded size; its width is the sum fitsSideBySide() tests, so a row given its hint does not
// fold.
QSize FoldingRow::sizeHint() const {
    int width = 0;
    int height = 0;
    const QList<QLayoutItem*> items = shown();
    for (QLayoutItem* item : items) {
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
    }
    width += spacing_ * std::max(0, static_cast<int>(items.size()) - 1);
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FoldingRow::minimumSize() const {
    // Folded, the row is as wide as its widest item; its height is heightForWidth's.
    QSize size;
    for (QLayoutItem* item : shown()) {
        // Takes the larger of each dimension separately, so width and height may come from
        // different items.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

Qt::Orientations FoldingRow::expandingDirections() const {
    Qt::Orientations out;
    for (QLayoutItem* item : shown()) {
        // If one item wants to grow, the row asks its own parent for the extra room too.
        out |= item->expandingDirections();
    }
    return out;
}

int FoldingRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    bool sideBySide = true;
    const QList<QLayoutItem*> items = shown();
    const QList<int> w = widths(width - m.left() - m.right(), sideBySide);
    int height = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int h = heightAt(items.at(i), w.at(i));
        // Heights of 30 and 20 with spacing 10 give 30 side by side and 60 folded.
        height = sideBySide ? std::max(height, h) : height + h + (i > 0 ? spacing_ : 0);
    }
    return height + m.top() + m.bottom();
}

void FoldingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    bool sideBySide = true;
    const QList<QLayoutItem*> items = shown();
    const QList<int> w = widths(inner.width(), sideBySide);
    int x = inner.left();
    int y = inner.top();
    for (int i = 0; i < items.size(); ++i) {
        QLayoutItem* item = items.at(i);
        if (sideBySide) {
            // The last item stands at the right end, as after a stretch.
            const int left = i == items.size() - 1 ? inner.right() + 1 - w.at(i) : x;
            item->setGeometry(QRect(left, inner.top(), w.at(i), inner.height()));
            x += w.at(i) + spacing_;
        } else {
            // Folded items get their own height, and y moves on just as heightForWidth() adds it
            // up.
            const int h = heightAt(item, w.at(i));
            item->setGeometry(QRect(inner.left(), y, w.at(i), h));
            y += h + spacing_;
        }
    }
}
