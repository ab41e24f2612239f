#pragma once

// Reading numbers out of desktop-bus user info, where a poster may have used any integer type.

#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// The value under `key` when it is an integer of any width or signedness that fits in int64;
// none for a missing key, another type (text, floating point, bool) or a larger value.
std::optional<int64_t> userInfoInteger(const QVariantMap& userInfo, const char* key);

// A window number: an integer of any kind within the unsigned 32-bit range.
std::optional<uint32_t> userInfoWindowNumber(const QVariantMap& userInfo, const char* key);

// A panel id: an integer of any kind. Panel ids are unsigned 64-bit and may travel as signed
// numbers, so a signed value is taken by its bits.
std::optional<uint64_t> userInfoPanelID(const QVariantMap& userInfo, const char* key);
