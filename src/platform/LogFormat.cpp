#include "platform/LogFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Same switch-over points as Python's repr and fmt's "{}": beyond them the positional form gets
// long runs of zeros that hide the magnitude.
constexpr double kSmallestPositional = 1e-4;
constexpr double kLargestPositional = 1e16;

} // namespace

std::string formatWindowNumber(uint32_t windowNumber) {
    std::array<char, 8> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), windowNumber, 16);
    return "0x" + std::string(digits.data(), result.ptr);
}

std::string formatDouble(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    const double magnitude = std::fabs(value);
    const bool positional =
        magnitude == 0.0 || (magnitude >= kSmallestPositional && magnitude < kLargestPositional);
    // Without a precision, to_chars gives the shortest text that round-trips in the chosen
    // notation. The longest positional double below 1e16 needs well under 64 characters.
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value,
                      positional ? std::chars_format::fixed : std::chars_format::scientific);
    std::string formatted(text.data(), result.ptr);
    if (positional && formatted.find('.') == std::string::npos) {
        formatted += ".0";
    }
    return formatted;
}

std::string formatPoint(const CGPoint& point) {
    return "(" + formatDouble(point.x) + ", " + formatDouble(point.y) + ")";
}

std::string formatSize(const CGSize& size) {
    return "(" + formatDouble(size.width) + ", " + formatDouble(size.height) + ")";
}

std::string formatRect(const CGRect& rect) {
    return "(" + formatDouble(rect.origin.x) + ", " + formatDouble(rect.origin.y) + ", " +
           formatDouble(rect.size.width) + ", " + formatDouble(rect.size.height) + ")";
}

std::string formatBool(bool value) {
    return value ? "true" : "false";
}

std::string formatOptional(const std::optional<double>& value) {
    return formatOptional(value, formatDouble);
}

std::string formatOptional(const std::optional<bool>& value) {
    return formatOptional(value, formatBool);
}

std::string formatOptional(const std::optional<CGPoint>& value) {
    return formatOptional(value, formatPoint);
}

std::string formatOptional(const std::optional<CGSize>& value) {
    return formatOptional(value, formatSize);
}

std::string formatOptional(const std::optional<CGRect>& value) {
    return formatOptional(value, formatRect);
}

} // namespace platform
