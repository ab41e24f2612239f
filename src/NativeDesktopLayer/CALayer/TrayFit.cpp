#include "NativeDesktopLayer/CALayer/TrayFit.h"

#include <algorithm>
#include <numeric>

TrayFit TrayFit::fit(const std::vector<double>& naturalWidths, const platform::CGRect& windowRect,
                     double trackingSize) {
    TrayFit result;
    const double available = windowRect.width() - 2 * trackingSize;
    const double sum = std::accumulate(naturalWidths.begin(), naturalWidths.end(), 0.0);
    if (sum <= available) {
        result.widths = naturalWidths;
        result.stripWidth = sum;
        result.x0 = windowRect.midX() - sum / 2;
        return result;
    }
    std::vector<double> capped;
    capped.reserve(naturalWidths.size());
    for (const double width : naturalWidths) {
        capped.push_back(std::min(width, available / 2));
    }
    const double cappedSum = std::accumulate(capped.begin(), capped.end(), 0.0);
    const double scale = cappedSum > 0 ? available / cappedSum : 0.0;
    for (double& width : capped) {
        width *= scale;
    }
    result.widths = std::move(capped);
    result.stripWidth = available;
    result.x0 = windowRect.minX() + trackingSize;
    return result;
}
