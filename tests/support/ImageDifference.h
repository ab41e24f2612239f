#pragma once

// How far two pictures of the same drawing lie apart, for tests that compare a cached or
// converted picture with the drawing itself.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace quorvane::testing {

// The largest difference of one channel (alpha included) of one pixel; 256 when the sizes differ.
inline int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace quorvane::testing
