#pragma once

// The browsers that have adapters: their keys (the core's raw values), names, bundle
// identifiers, colours and the pages that install or manage their adapters.

#include <array>
#include <optional>
#include <string>

#include <QString>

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

// Every case, in declaration order.
const std::array<BrowserType, 6>& allCases();

// The case whose raw value is exactly `raw` (case-sensitive); none for any other text.
std::optional<BrowserType> fromRawValue(const std::string& raw);

// The browser whose bundle identifier matches, ignoring case; none for any other application.
// Besides each browser's own bundle identifier (bundleIdentifier() below), the application
// identifiers that the browsers' desktop entries give them on Linux (Chromium counts as Chrome).
std::optional<BrowserType> from(const std::string& bundleIdentifier);

QString displayName(BrowserType type);
std::string bundleIdentifier(BrowserType type);

struct RGB {
    double red;
    double green;
    double blue;
};
// sRGB components in 0...1.
RGB accentColor(BrowserType type);

// The adapter's built-in store page; empty for Safari.
std::string fallbackStoreURL(BrowserType type);
// The browser's own extension-management page; empty for Safari.
std::string extensionManagementPage(BrowserType type);
// Whether the browser's command line takes "--" before an address, so that no address can be
// read as an option.
bool takesEndOfOptionsMarker(BrowserType type);

} // namespace browser_type
