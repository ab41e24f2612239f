#pragma once

// JSON text forms of the configuration objects. Text that is not valid UTF-8 is repaired (each
// bad sequence becomes U+FFFD) rather than rejected, so a stored value can always be written.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qvncore::storedtext {

inline std::string dump(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The object in `text`, or none when it is not a JSON object.
inline std::optional<nlohmann::json> parseObject(const std::string& text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace qvncore::storedtext
