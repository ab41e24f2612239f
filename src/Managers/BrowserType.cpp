#include "Managers/BrowserType.h"

#include <QString>

#include <array>
#include <utility>

namespace {

// Each browser by its bundle identifier and by the application identifier its desktop entry
// gives it on Linux.
const std::array<std::pair<const char*, BrowserType>, 15> kIdentifiers = {{
    {"com.google.Chrome", BrowserType::chrome},
    {"google-chrome", BrowserType::chrome},
    {"com.operasoftware.Opera", BrowserType::opera},
    {"opera", BrowserType::opera},
    {"org.mozilla.firefox", BrowserType::firefox},
    {"firefox", BrowserType::firefox},
    {"firefox-esr", BrowserType::firefox},
    {"com.brave.Browser", BrowserType::brave},
    {"brave-browser", BrowserType::brave},
    {"com.microsoft.edgemac", BrowserType::edge},
    {"microsoft-edge", BrowserType::edge},
    {"com.apple.Safari", BrowserType::safari},
    {"google-chrome-stable", BrowserType::chrome},
    {"brave-browser-stable", BrowserType::brave},
    {"microsoft-edge-stable", BrowserType::edge},
}};

} // namespace

std::string rawValue(BrowserType type) {
    switch (type) {
    case BrowserType::chrome:
        return "chrome";
    case BrowserType::opera:
        return "opera";
    case BrowserType::firefox:
        return "firefox";
    case BrowserType::brave:
        return "brave";
    case BrowserType::edge:
        return "edge";
    case BrowserType::safari:
        return "safari";
    }
    return {};
}

namespace browser_type {

std::optional<BrowserType> from(const std::string& bundleIdentifier) {
    const QString wanted = QString::fromStdString(bundleIdentifier);
    for (const auto& [identifier, type] : kIdentifiers) {
        if (wanted.compare(QLatin1String(identifier), Qt::CaseInsensitive) == 0) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace browser_type
