/*
 * Pins the exact text of the log formatters by comparing literal strings. Window numbers and
 * doubles have tables of their own. Points, sizes and rects are then checked as lists of doubles
 * in parentheses, and optionals as either the text of the value inside or "nil". A change to how a
 * double is written therefore also breaks the geometry and optional expectations.
 */
#include "platform/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LogFormatTest, WindowNumberIsUnpaddedLowerCaseHex) {
    struct Case {
        uint32_t number;
        const char* expected;
    };
    // No zero padding to eight digits: 255 gives "0xff", and zero still gets one digit.
    const Case cases[] = {
        {0, "0x0"},    {0x1a2b, "0x1a2b"},         {0xABCDEF, "0xabcdef"},
        {255, "0xff"}, {UINT32_MAX, "0xffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::formatWindowNumber(c.number), c.expected) << c.number;
    }
}

TEST(LogFormatTest, DoubleIsShortestRoundTripWithAFraction) {
    struct Case {
        double value;
        const char* expected;
    };
    // A whole number in positional form gets ".0", but an exponent form does not: 1e15 ends in
    // ".0" while 1e16 is "1e+16". On the small side the switch falls between 0.0001 and 0.00001.
    // Negative zero keeps its sign, whereas NaN loses it.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {1920.0, "1920.0"},
        {-3.25, "-3.25"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        // Not the 17-digit expansion of the nearest double.
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {120.5, "120.5"},
        {-200.0, "-200.0"},
        // Whole numbers stay positional up to the exponent switch-over.
        {1e6, "1000000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1e21, "1e+21"},
        {-1.5e20, "-1.5e+20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {kNaN, "nan"},
        {-kNaN, "nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::formatDouble(c.value), c.expected);
    }
}

TEST(LogFormatTest, DoubleTextReadsBackToTheSameValue) {
    // The list includes the smallest subnormal and the largest finite double. 9007199254740993 is
    // 2^53 + 1, which no double can hold, so the literal is already rounded to 9007199254740992
    // before it is formatted.
    for (double value : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-3, 123456.789, 5e-324,
                         1.7976931348623157e308, 9007199254740993.0, 0.000123}) {
        // Exact equality is meant here: a tolerance would hide a dropped last digit.
        EXPECT_EQ(std::strtod(platform::formatDouble(value).c_str(), nullptr), value)
            << platform::formatDouble(value);
    }
}

TEST(LogFormatTest, GeometryUsesTheDoubleForm) {
    EXPECT_EQ(platform::formatPoint(CGPoint(120, 80.5)), "(120.0, 80.5)");
    EXPECT_EQ(platform::formatSize(CGSize(248, 167)), "(248.0, 167.0)");
    EXPECT_EQ(platform::formatRect(CGRect(100, 200, 800, 600)), "(100.0, 200.0, 800.0, 600.0)");
    EXPECT_EQ(platform::formatRect(CGRect(-0.5, 0.25, 1e21, 0)), "(-0.5, 0.25, 1e+21, 0.0)");
    // Written as stored: a negative size in a log points at the caller that made it.
    EXPECT_EQ(platform::formatRect(CGRect(10, 10, -5, -5)), "(10.0, 10.0, -5.0, -5.0)");
    // The null rect is told apart from a zero rect by its infinite origin.
    EXPECT_EQ(platform::formatRect(CGRect::null()), "(inf, inf, 0.0, 0.0)");
}

TEST(LogFormatTest, BoolAndAbsentValues) {
    EXPECT_EQ(platform::formatBool(true), "true");
    EXPECT_EQ(platform::formatBool(false), "false");

    // Presence decides, not truth: an optional that holds false must not read as "nil".
    EXPECT_EQ(platform::formatOptional(std::optional<bool>(false)), "false");
    EXPECT_EQ(platform::formatOptional(std::optional<bool>()), "nil");
    EXPECT_EQ(platform::formatOptional(std::optional<double>(2.0)), "2.0");
    EXPECT_EQ(platform::formatOptional(std::optional<double>()), "nil");
    EXPECT_EQ(platform::formatOptional(std::optional<CGPoint>(CGPoint(1, 2))), "(1.0, 2.0)");
    EXPECT_EQ(platform::formatOptional(std::optional<CGSize>()), "nil");
    EXPECT_EQ(platform::formatOptional(std::optional<CGRect>(CGRect(1, 2, 3, 4))),
              "(1.0, 2.0, 3.0, 4.0)");
    EXPECT_EQ(platform::formatOptional(std::optional<CGRect>()), "nil");
}

TEST(LogFormatTest, OptionalIntegerTakesItsMeaningFromTheFormatter) {
    const std::optional<uint32_t> windowNumber = 0x2a;
    // The second argument picks the notation, since an integer type alone does not say whether it
    // is a hex window number or a decimal id. The value 0x2a is 42, so the same number prints as
    // "0x2a" here and as "42" through the decimal lambda below.
    EXPECT_EQ(platform::formatOptional(windowNumber, platform::formatWindowNumber), "0x2a");
    EXPECT_EQ(platform::formatOptional(std::optional<uint32_t>(), platform::formatWindowNumber),
              "nil");

    const std::optional<uint64_t> panelID = 42;
    const auto decimal = [](uint64_t id) {
        return std::to_string(id);
    };
    EXPECT_EQ(platform::formatOptional(panelID, decimal), "42");
}

} // namespace
