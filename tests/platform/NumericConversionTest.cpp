/*
 * Pins how doubles become 32-bit integers: fractions are cut toward zero, finite values out of
 * range go to the nearest limit, and NaN and both infinities give 0.
 */
#include "platform/NumericConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericConversionTest, SaturatingInt32) {
    struct Case {
        double input;
        int32_t expected;
    };
    // Infinity does not count as a very large number: 1e20 gives INT32_MAX but kInf gives 0.
    const Case cases[] = {
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
        {1e20, INT32_MAX},
        {-1e20, INT32_MIN},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.5, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {3.7, 3},
        {-3.7, -3},
        {-0.9, 0},
        {0.0, 0},
        {1920.0, 1920},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::saturatingInt32(c.input), c.expected) << "input " << c.input;
    }
}

TEST(NumericConversionTest, SaturatingUInt32) {
    struct Case {
        double input;
        uint32_t expected;
    };
    // A negative value gives 0 instead of wrapping around. 2147483648.0 is one above INT32_MAX and
    // must come through unchanged, which a detour through int32_t would break.
    const Case cases[] = {
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
        {1e20, UINT32_MAX},
        {4294967295.9, UINT32_MAX},
        {4294967296.0, UINT32_MAX},
        {2147483648.0, 2147483648u},
        {-1e20, 0},
        {-3.7, 0},
        {3.7, 3},
        {4660.0, 0x1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::saturatingUInt32(c.input), c.expected) << "input " << c.input;
    }
}

} // namespace
