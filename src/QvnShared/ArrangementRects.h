// Plans the rectangles of the arrangement panels, the row of side-by-side panels in the middle
// of the main screen: the standard layouts for one to three panels, the current row from the
// registry, one more panel at the right, and the check and repacking of a row against the
// screen. `display` also keeps the process-wide screen, minimum and new-panel sizes and the gap
// that every instance shares.
//
// Usage: copy a prepared instance, fill the row (fill(), fill1() ... fill3(), add() or
// clear() and append()), validate(true), and adjust() when that fails; then register one
// arrangement panel per rectangle of getAdjusted().
#pragma once

#include "QvnShared/Rect.h"

#include <vector>

namespace qvnshared {

class ArrangementRects {
public:
    // An empty screen stands for the main display.
    explicit ArrangementRects(Rect screen);
    ArrangementRects(const ArrangementRects& other) = default;
    ArrangementRects& operator=(const ArrangementRects& other) = default;
    ~ArrangementRects() = default;

    // Describes a screen: sets the shared geometry and rebuilds the standard layouts.
    void display(Rect screen);
    void clear();
    // The window rectangles of the registered arrangement panels, in slot order.
    void fill();
    void fill1();
    void fill2();
    void fill3();
    // Registers one more arrangement panel right of the last one and plans it; the arrangement
    // count is left to the caller.
    void add();
    void append(Rect rect);
    // Whether every rectangle has the minimum size, lies on the screen and follows its left
    // neighbour at exactly one gap. With rebuild the planned row is copied to the adjusted one
    // first.
    bool validate(bool rebuild);
    // Repacks the adjusted row with the gap when it is not packed, centres it, and validates it.
    bool adjust();
    std::vector<Rect> getAdjusted() const;

    std::vector<Rect> standard1;
    std::vector<Rect> standard2;
    std::vector<Rect> standard3;
    std::vector<Rect> original;
    std::vector<Rect> adjusted;

private:
    void fillStandard(const std::vector<Rect>& layout, size_t expected);
};

// Whether the rectangle lies within the described screen; its right and bottom edges must lie
// strictly inside.
bool checkOnScreen(Rect rect);

} // namespace qvnshared
