// Text forms of values in log lines. The log is read by people and by support tooling that
// matches on these forms, so they are fixed: window numbers in hexadecimal, numbers in their
// shortest exact decimal form, absent values as "nil".
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// "0x" and lower-case hexadecimal digits without padding: 0x1a2b, 0x0.
std::string formatWindowNumber(uint32_t windowNumber);

// The shortest decimal text that reads back as the same double, always with a fractional part
// when written positionally: 1920.0, 0.5, -3.25, -0.0. Magnitudes from 1e-4 up to (not including)
// 1e16 are written positionally, others in exponent form without a forced fraction (1e+16,
// 1.5e-05). NaN is "nan" whatever its sign; infinities are "inf" and "-inf".
std::string formatDouble(double value);

// "(x, y)", "(width, height)" and "(x, y, width, height)", each number as formatDouble writes
// it. The rectangle is written as stored, not standardized, so a log shows what a caller had.
std::string formatPoint(const CGPoint& point);
std::string formatSize(const CGSize& size);
std::string formatRect(const CGRect& rect);

std::string formatBool(bool value);

// "nil" when absent, otherwise what `format` makes of the value. The formatter is explicit
// because one integer type stands for different things (a window number is written in
// hexadecimal, a panel id or a count in decimal).
template <typename T, typename Formatter>
std::string formatOptional(const std::optional<T>& value, Formatter format) {
    return value ? std::string(format(*value)) : std::string("nil");
}

// Shorthands for the types that have one text form.
std::string formatOptional(const std::optional<double>& value);
std::string formatOptional(const std::optional<bool>& value);
std::string formatOptional(const std::optional<CGPoint>& value);
std::string formatOptional(const std::optional<CGSize>& value);
std::string formatOptional(const std::optional<CGRect>& value);

} // namespace platform
