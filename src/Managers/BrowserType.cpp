#include "Managers/BrowserType.h"

#include "qvncore/AdapterIdentifiers.h"

#include <utility>

namespace {

struct BrowserTypeData {
    BrowserType type;
    const char* raw;
    const char* name;
    const char* bundleIdentifier;
    browser_type::RGB accent;
    const char* managementPage;
    bool endOfOptions;
};

const std::array<BrowserTypeData, 6> kBrowsers = {{
    {BrowserType::chrome,
     "chrome",
     "Chrome",
     "com.google.chrome",
     {0.93, 0.27, 0.24},
     "chrome://extensions",
     true},
    {BrowserType::opera,
     "opera",
     "Opera",
     "com.operasoftware.Opera",
     {1.0, 0.17, 0.31},
     "opera://extensions",
     true},
    {BrowserType::firefox,
     "firefox",
     "Firefox",
     "org.mozilla.firefox",
     {1.0, 0.45, 0.0},
     "about:addons",
     false},
    {BrowserType::brave,
     "brave",
     "Brave",
     "com.brave.Browser",
     {0.98, 0.29, 0.16},
     "brave://extensions",
     true},
    {BrowserType::edge,
     "edge",
     "Edge",
     "com.microsoft.edgemac",
     {0.0, 0.47, 0.84},
     "edge://extensions",
     true},
    {BrowserType::safari, "safari", "Safari", "com.apple.Safari", {0.0, 0.48, 1.0}, "", false},
}};

// The application identifiers the browsers' desktop entries give them on Linux, as packages and
// as Flatpaks.
const std::array<std::pair<const char*, BrowserType>, 15> kLinuxIdentifiers = {{
    {"google-chrome", BrowserType::chrome},
    {"google-chrome-stable", BrowserType::chrome},
    {"chromium", BrowserType::chrome},
    {"chromium-browser", BrowserType::chrome},
    {"opera", BrowserType::opera},
    {"firefox", BrowserType::firefox},
    {"firefox-esr", BrowserType::firefox},
    {"brave-browser", BrowserType::brave},
    {"brave-browser-stable", BrowserType::brave},
    {"microsoft-edge", BrowserType::edge},
    {"microsoft-edge-stable", BrowserType::edge},
    {"com.google.Chrome", BrowserType::chrome},
    // Flatpak's application ids (the others match the bundle identifiers above).
    {"org.chromium.Chromium", BrowserType::chrome},
    {"com.opera.Opera", BrowserType::opera},
    {"com.microsoft.Edge", BrowserType::edge},
}};

const BrowserTypeData& data(BrowserType type) {
    return kBrowsers[static_cast<std::size_t>(type)];
}

} // namespace

std::string rawValue(BrowserType type) {
    return data(type).raw;
}

namespace browser_type {

const std::array<BrowserType, 6>& allCases() {
    static const std::array<BrowserType, 6> cases = {BrowserType::chrome,  BrowserType::opera,
                                                     BrowserType::firefox, BrowserType::brave,
                                                     BrowserType::edge,    BrowserType::safari};
    return cases;
}

std::optional<BrowserType> fromRawValue(const std::string& raw) {
    for (const auto& browser : kBrowsers) {
        if (raw == browser.raw) {
            return browser.type;
        }
    }
    return std::nullopt;
}

std::optional<BrowserType> from(const std::string& bundleIdentifier) {
    const QString wanted = QString::fromStdString(bundleIdentifier);
    for (const auto& browser : kBrowsers) {
        if (wanted.compare(QLatin1String(browser.bundleIdentifier), Qt::CaseInsensitive) == 0) {
            return browser.type;
        }
    }
    for (const auto& [identifier, type] : kLinuxIdentifiers) {
        if (wanted.compare(QLatin1String(identifier), Qt::CaseInsensitive) == 0) {
            return type;
        }
    }
    return std::nullopt;
}

QString displayName(BrowserType type) {
    return QString::fromLatin1(data(type).name);
}

std::string bundleIdentifier(BrowserType type) {
    return data(type).bundleIdentifier;
}

RGB accentColor(BrowserType type) {
    return data(type).accent;
}

std::string fallbackStoreURL(BrowserType type) {
    switch (type) {
    case BrowserType::chrome:
    case BrowserType::opera:
    case BrowserType::brave:
    case BrowserType::edge:
        return "https://" + qvncore::adapters::chromiumStoreHost() + "/detail/" +
               qvncore::adapters::chromiumAdapterID();
    case BrowserType::firefox: {
        const std::string host = qvncore::adapters::firefoxStoreHost();
        return "https://" + host + "/en-US/firefox/addon/" +
               qvncore::adapters::firefoxAdapterSlug() + "/?utm_source=" + host +
               "&utm_medium=referral&utm_content=search";
    }
    case BrowserType::safari:
        break;
    }
    return {};
}

std::string extensionManagementPage(BrowserType type) {
    return data(type).managementPage;
}

bool takesEndOfOptionsMarker(BrowserType type) {
    return data(type).endOfOptions;
}

} // namespace browser_type
