#include "platform/NumericConversion.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

// Clamps in double before converting: converting an out-of-range double to an integer is
// undefined, and every bound used here is exactly representable as a double.
template <typename Int> Int saturatingConvert(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    constexpr Int lowest = std::numeric_limits<Int>::min();
    constexpr Int highest = std::numeric_limits<Int>::max();
    if (truncated <= static_cast<double>(lowest)) {
        return lowest;
    }
    if (truncated >= static_cast<double>(highest)) {
        return highest;
    }
    return static_cast<Int>(truncated);
}

} // namespace

int32_t saturatingInt32(double value) {
    return saturatingConvert<int32_t>(value);
}

uint32_t saturatingUInt32(double value) {
    return saturatingConvert<uint32_t>(value);
}

} // namespace platform
