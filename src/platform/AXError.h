// Result codes of the accessibility interface. The numbers are the ones the desktop code was
// written against (it compares them and writes them into log lines), so they must not change.
#pragma once

#include <cstdint>

namespace platform {

enum class AXError : int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr int32_t toInt(AXError error) {
    return static_cast<int32_t>(error);
}

} // namespace platform
