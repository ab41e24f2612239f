#pragma once

// Reading numbers out of desktop-bus user info, where a poster may have used any integer type.

#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// The value under `key` when it is an integer of any width or signedness that fits in int64;
// none for a missing key, another type (text, floating point, bool) or a larger value.
std::optional<int64_t> userInfoInteger(const QVariantMap& userInfo, const char* key);
