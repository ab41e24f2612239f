#include "NativeDesktopLayer/CALayer/TrayFit.h"

#include <algorithm>
#include <numeric>

namespace {

double sum(const std::vector<double>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// Each entry's width for a common share s: s, but at least its minimum and at most its natural
// width.
double widthAt(double share, double minimum, double natural) {
    return std::clamp(share, minimum, natural);
}

// The widths that fill `total` exactly, with minimum[i] <= width[i] <= natural[i], from the one
// share s for which the clamped widths add up to `total` (sum of minimums <= total < sum of
// natural widths). The sum is piecewise linear in s with corners at the minimums and natural
// widths: find the corner past which it reaches `total`, then solve on that piece.
std::vector<double> shareFairly(const std::vector<double>& natural,
                                const std::vector<double>& minimum, double total) {
    const size_t count = natural.size();
    auto filled = [&](double share) {
        double width = 0;
        for (size_t i = 0; i < count; ++i) {
            width += widthAt(share, minimum[i], natural[i]);
        }
        return width;
    };
    std::vector<double> corners;
    corners.reserve(2 * count);
    corners.insert(corners.end(), minimum.begin(), minimum.end());
    corners.insert(corners.end(), natural.begin(), natural.end());
    std::sort(corners.begin(), corners.end());
    double share = corners.back();
    double below = corners.front();
    for (const double corner : corners) {
        if (filled(corner) >= total) {
            // Between `below` and `corner` the entries still growing are those whose minimum is
            // at most `below` and whose natural width is beyond it.
            size_t growing = 0;
            for (size_t i = 0; i < count; ++i) {
                growing += minimum[i] <= below && natural[i] > below ? 1 : 0;
            }
            share = growing == 0 ? corner
                                 : below + (total - filled(below)) / static_cast<double>(growing);
            break;
        }
        below = corner;
    }
    std::vector<double> widths;
    widths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        widths.push_back(widthAt(share, minimum[i], natural[i]));
    }
    return widths;
}

} // namespace

TrayFit TrayFit::fit(const std::vector<double>& naturalWidths, const platform::CGRect& windowRect,
                     double trackingSize, const std::vector<double>& minimumWidths,
                     const platform::CGRect& bounds) {
    TrayFit result;
    const double available = std::max(0.0, windowRect.width() - 2 * trackingSize);
    const double natural = sum(naturalWidths);
    if (natural <= available) {
        result.widths = naturalWidths;
        result.stripWidth = natural;
        result.x0 = windowRect.midX() - natural / 2;
        return result;
    }
    std::vector<double> minimum(naturalWidths.size(), 0.0);
    for (size_t i = 0; i < minimum.size() && i < minimumWidths.size(); ++i) {
        minimum[i] = std::clamp(minimumWidths[i], 0.0, naturalWidths[i]);
    }
    const double least = sum(minimum);
    if (least <= available) {
        result.widths = shareFairly(naturalWidths, minimum, available);
        result.stripWidth = available;
        result.x0 = windowRect.minX() + trackingSize;
        return result;
    }
    // The minimums do not fit under the window: the strip grows past it, centred, within
    // `bounds`; a strip as wide as they are shares their width without minimums.
    const double room = std::max(bounds.width(), available);
    if (least <= room) {
        result.widths = minimum;
        result.stripWidth = least;
    } else {
        result.widths =
            shareFairly(naturalWidths, std::vector<double>(naturalWidths.size(), 0.0), room);
        result.stripWidth = room;
    }
    result.x0 = windowRect.midX() - result.stripWidth / 2;
    if (bounds.width() > available) {
        result.x0 = std::clamp(result.x0, bounds.minX(), bounds.maxX() - result.stripWidth);
    }
    return result;
}
