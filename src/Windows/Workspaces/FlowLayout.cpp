/*
 * Wraps items into rows. Measuring and placing both take their sizes from itemSizes() and their
 * rows from FlowResult::compute(), so the height reported for a width is the height the rows then
 * take up. Hidden items are left out of both passes.
 */
#include "Windows/Workspaces/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

// With width 100, spacing 8 and three items of 40 x 20, the second starts at 48 and ends at 88;
// the third would start at 96 and end at 136, so it goes to (0, 28) and the size is 100 x 48. No
// items give height 0.
FlowLayout::FlowResult FlowLayout::FlowResult::compute(double maxWidth,
                                                       const std::vector<QSizeF>& itemSizes,
                                                       double spacing) {
    FlowResult result;
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    result.positions.reserve(itemSizes.size());
    for (const QSizeF& size : itemSizes) {
        // Strictly greater: an item that ends exactly at the edge stays; the first item of a row
        // stays on it however wide it is.
        if (x + size.width() > maxWidth && x > 0) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        result.positions.emplace_back(x, y);
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    result.size = QSizeF(maxWidth, y + lineHeight);
    return result;
}

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : QLayout(parent)
    , spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items, and QLayout does not delete them; takeAt() returns null once the
    // list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

// Qt walks a layout by raising the index until it gets null, so an index past the end is a normal
// call here and in takeAt().
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSizeF> FlowLayout::itemSizes(double width) const {
    std::vector<QSizeF> sizes;
    sizes.reserve(static_cast<size_t>(items_.size()));
    for (QLayoutItem* item : items_) {
        // A hidden widget takes no place.
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // An item with hint 300 and minimum 40 becomes 200 wide in a width of 200, and 40 wide in
        // a width of 30. Its height stays that of the hint.
        const double offered = std::max(width, double(item->minimumSize().width()));
        sizes.emplace_back(std::min(double(hint.width()), offered), hint.height());
    }
    return sizes;
}

QSizeF FlowLayout::sizeThatFits(std::optional<double> width) const {
    const double proposed = width.value_or(kUnspecifiedWidth);
    return FlowResult::compute(proposed, itemSizes(proposed), spacing_).size;
}

// Wrapped at kUnspecifiedWidth, so items at least that wide get a row each; the real height comes
// from heightForWidth().
QSize FlowLayout::sizeHint() const {
    const QSizeF size = sizeThatFits(std::nullopt);
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize FlowLayout::minimumSize() const {
    // Never narrower than the widest item can be; the height follows from the width
    // (heightForWidth).
    int widest = 0;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            widest = std::max(widest, item->minimumSize().width());
        }
    }
    return {widest, 0};
}

int FlowLayout::heightForWidth(int width) const {
    // Rounded up so that the last row is not cut by a fraction of a pixel.
    return static_cast<int>(std::ceil(sizeThatFits(width).height()));
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Must skip the same items as itemSizes(), because one index serves for the item, its size and
    // its position below.
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            shown.push_back(item);
        }
    }
    const std::vector<QSizeF> sizes = itemSizes(rect.width());
    const FlowResult result = FlowResult::compute(rect.width(), sizes, spacing_);
    for (size_t i = 0; i < shown.size(); ++i) {
        const QPointF& p = result.positions[i];
        // Every item keeps the size it was measured with, anchored at its top-left corner.
        shown[i]->setGeometry(QRect(QPoint(rect.x() + static_cast<int>(std::lround(p.x())),
                                           rect.y() + static_cast<int>(std::lround(p.y()))),
                                    sizes[i].toSize()));
    }
}
