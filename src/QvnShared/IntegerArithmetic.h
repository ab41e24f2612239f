// 32-bit model arithmetic without undefined behaviour: sums and differences wrap around the
// way the geometry was defined, and wider intermediates are narrowed explicitly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qvnshared::detail {

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t saturate32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace qvnshared::detail
