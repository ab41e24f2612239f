#pragma once

// The browsers that have adapters, recognised by the bundle identifier of their application.

#include <optional>
#include <string>

enum class BrowserType {
    chrome,
    opera,
    firefox,
    brave,
    edge,
    safari,
};

// The lower-case raw value ("chrome", "opera", ...), the key of the adapter-connection query.
std::string rawValue(BrowserType type);

namespace browser_type {
// The browser whose bundle identifier matches, ignoring case; none for any other application.
std::optional<BrowserType> from(const std::string& bundleIdentifier);
} // namespace browser_type
