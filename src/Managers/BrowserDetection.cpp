#include "Managers/BrowserDetection.h"

#include "platform/Dispatch.h"
#include "platform/ProcessRunner.h"
#include "platform/SharedInstances.h"
#include "qvncore/AdapterIdentifiers.h"
#include "qvncore/BrowserCatalog.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/BrowserEnvironment.h"
#include "qvncore/BrowserScan.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/ProfileFiles.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace {

// Bytes from the core become text with invalid UTF-8 sequences replaced.
std::string repairedText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

bool isBrowserInstalled(bool reportedInstalled, const std::string& executablePath) {
    return reportedInstalled && !executablePath.empty() &&
           QFileInfo::exists(QString::fromStdString(executablePath));
}

// The Chromium-family data folders of a browser (under the configuration home, and under
// ~/.var/app/<id>/ for its Flatpak) and the
// member of "extensions" in "Secure Preferences" that holds its extensions.
struct ChromiumData {
    std::vector<QString> folders;
    std::string settingsKey;
};

std::optional<ChromiumData> chromiumData(BrowserType type) {
    const std::string key = rawValue(type);
    for (const auto& entry : qvncore::browserCatalog()) {
        if (entry.key != key || entry.profileKind != qvncore::ProfileKind::chromium) {
            continue;
        }
        ChromiumData data;
        data.settingsKey = entry.extensionSettingsKey;
        for (const auto& folder :
             qvncore::profileRootPaths(entry, qvncore::BrowserEnvironment::current())) {
            data.folders.push_back(QString::fromStdString(folder));
        }
        return data;
    }
    return std::nullopt;
}

bool chromiumExtensionDirectoryExists(const QString& profilePath) {
    const QString folder = profilePath + "/Extensions/" +
                           QString::fromStdString(qvncore::adapters::chromiumAdapterID());
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    QDir dir(folder);
    if (!dir.isReadable()) {
        return true; // there, but it cannot be listed
    }
    return !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

bool securePreferencesHasChromiumAdapter(const QString& profilePath,
                                         const std::string& settingsKey) {
    const auto bytes =
        qvncore::readProfileFile((profilePath + "/Secure Preferences").toStdString());
    // Chromium writes the identifier as it is (its JSON escapes no letters): a file without it
    // has no member for the adapter, and is not parsed.
    if (!bytes || bytes->find(qvncore::adapters::chromiumAdapterID()) == std::string::npos) {
        return false;
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), nullptr);
    if (!document.isObject()) {
        return false;
    }
    const QJsonValue extensions = document.object().value("extensions");
    if (!extensions.isObject()) {
        return false;
    }
    const QJsonValue settings = extensions.toObject().value(QString::fromStdString(settingsKey));
    if (!settings.isObject()) {
        return false;
    }
    return settings.toObject().contains(
        QString::fromStdString(qvncore::adapters::chromiumAdapterID()));
}

// True: the adapter is in a profile; false: profiles were looked at and it is in none; none:
// nothing to look at.
std::optional<bool> strictChromiumAdapterInstalled(BrowserType type) {
    const auto data = chromiumData(type);
    if (!data) {
        return std::nullopt;
    }
    bool examined = false;
    for (const QString& folder : data->folders) {
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        QDir dir(folder);
        if (!dir.isReadable()) {
            continue;
        }
        const QStringList entries = dir.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : entries) {
            if (name != "Default" && !name.startsWith("Profile ")) {
                continue;
            }
            const QString profile = folder + "/" + name;
            if (!QFileInfo(profile).isDir()) {
                continue;
            }
            if (chromiumExtensionDirectoryExists(profile) ||
                securePreferencesHasChromiumAdapter(profile, data->settingsKey)) {
                return true;
            }
            examined = true;
        }
    }
    return examined ? std::optional<bool>(false) : std::nullopt;
}

// A configured page is taken only as an absolute https address: anything else (a relative
// address, file:, javascript:, a text that a browser would read as an option) is no page.
bool isAcceptableStoreAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty() &&
           text.rfind("https://", 0) == 0;
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Debian's "chromium", other systems' "chromium-browser", and Flathub's application.
bool isChromium(const BrowserInfo& info) {
    if (info.flatpakApp == "org.chromium.Chromium") {
        return true;
    }
    return info.flatpakApp.empty() && QFileInfo(QString::fromStdString(info.executablePath))
                                          .fileName()
                                          .startsWith(QLatin1String("chromium"));
}

} // namespace

QString BrowserInfo::displayName() const {
    if (type == BrowserType::chrome && isChromium(*this)) {
        return QStringLiteral("Chromium");
    }
    return browser_type::displayName(type);
}

BrowserDetection& BrowserDetection::shared() {
    return platform::SharedInstances::get<BrowserDetection>();
}

std::optional<BrowserInfo> BrowserDetection::convert(const qvncore::BrowserStatus& status) {
    const auto type = browser_type::fromRawValue(repairedText(status.browserType));
    if (!type) {
        return std::nullopt;
    }
    BrowserInfo info;
    info.type = *type;
    info.executablePath = repairedText(status.executablePath);
    info.flatpakApp = repairedText(status.flatpakApp);
    const bool installed = isBrowserInstalled(status.installed, info.executablePath);
    const std::optional<bool> scanned = strictChromiumAdapterInstalled(*type);
    if (!installed) {
        return info;
    }
    info.isInstalled = true;
    info.isRunning = status.running;
    if (status.hasAdapter || scanned.value_or(false)) {
        info.hasAdapter = true;
        info.isConnected = status.connected;
        info.isDisabled = status.disabled;
    }
    return info;
}

std::vector<BrowserInfo> BrowserDetection::detectInstalledBrowsers() {
    const double now = platform::dispatch::monotonicNow();
    if (cachedBrowsers_ && lastCacheTime_ && now - *lastCacheTime_ < cacheTTL) {
        return *cachedBrowsers_;
    }
    std::vector<BrowserInfo> browsers;
    for (const auto& status : qvncore::Core::browserStatuses()) {
        if (auto info = convert(status)) {
            browsers.push_back(std::move(*info));
        }
    }
    cachedBrowsers_ = browsers;
    lastCacheTime_ = now;
    return browsers;
}

QString BrowserDetection::displayName(BrowserType type) {
    for (const auto& browser : detectInstalledBrowsers()) {
        if (browser.type == type && browser.isInstalled) {
            return browser.displayName();
        }
    }
    return browser_type::displayName(type);
}

void BrowserDetection::invalidateCache() {
    cachedBrowsers_.reset();
    lastCacheTime_.reset();
}

std::vector<BrowserInfo> BrowserDetection::getInstalledBrowsersWithoutExtension() {
    std::vector<BrowserInfo> result;
    for (auto& browser : detectInstalledBrowsers()) {
        if (browser.isInstalled && !browser.hasAdapter && !browser.isDisabled) {
            result.push_back(std::move(browser));
        }
    }
    return result;
}

std::vector<BrowserInfo> BrowserDetection::getAllInstalledBrowsers() {
    std::vector<BrowserInfo> result;
    for (auto& browser : detectInstalledBrowsers()) {
        if (browser.isInstalled) {
            result.push_back(std::move(browser));
        }
    }
    return result;
}

std::vector<BrowserType> BrowserDetection::disconnectedBrowsersInCurrentWorkspaceSession() {
    if (!qvncore::WorkspaceManager::hasCurrentWorkspace()) {
        return {};
    }
    const std::string name = qvncore::WorkspaceManager::currentWorkspace().name;
    if (name.empty()) {
        return {};
    }
    const std::string prefix = kSessionKeyPrefix;
    std::vector<BrowserType> result;
    for (const auto& key : qvncore::Settings::settings().getKeys()) {
        if (key.rfind(prefix, 0) != 0) {
            continue;
        }
        // Browser keys hold no "|", workspace names may: the browser is after the last one.
        const std::string rest = key.substr(prefix.size());
        const std::size_t bar = rest.rfind('|');
        if (bar == std::string::npos || bar == 0 || bar + 1 == rest.size()) {
            continue;
        }
        if (rest.substr(0, bar) != name) {
            continue;
        }
        const auto type = browser_type::fromRawValue(
            QString::fromStdString(rest.substr(bar + 1)).toLower().toStdString());
        if (!type) {
            continue;
        }
        if (!qvncore::WorkspaceManager::browserConnected(rawValue(*type)) &&
            std::find(result.begin(), result.end(), *type) == result.end()) {
            result.push_back(*type);
        }
    }
    return result;
}

std::string BrowserDetection::configuredStoreURL(BrowserType type) {
    if (type == BrowserType::safari) {
        return {};
    }
    const std::string value = qvncore::Settings::settings().readString(kAdapterUrlsKey, "");
    if (value.empty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(value));
    if (!document.isObject()) {
        return {};
    }
    const QJsonValue member = document.object().value(QString::fromStdString(rawValue(type)));
    return member.isString() ? member.toString().toStdString() : std::string();
}

std::string BrowserDetection::storeURL(BrowserType type) {
    const std::string configured = trimmed(configuredStoreURL(type));
    if (configured.empty() || configured == "TBD") {
        return browser_type::fallbackStoreURL(type);
    }
    if (!isAcceptableStoreAddress(configured)) {
        qvncore::Logger::error(qvncore::Logger::sanitize(
            "[BrowserDetection] Invalid store URL for " + rawValue(type) + ": " + configured));
        return browser_type::fallbackStoreURL(type);
    }
    return configured;
}

void BrowserDetection::openStore(BrowserType type) {
    if (type == BrowserType::safari) {
        qvncore::BrowserDetector::openSafariExtensionSettings();
        return;
    }
    const std::string address = storeURL(type);
    const auto browsers = detectInstalledBrowsers();
    const auto found = std::find_if(browsers.begin(), browsers.end(), [type](const BrowserInfo& b) {
        return b.type == type && b.isInstalled;
    });
    if (found == browsers.end()) {
        qvncore::Logger::error("[BrowserDetection] Could not find app for " + rawValue(type) +
                               " with bundle ID: " + browser_type::bundleIdentifier(type));
        return;
    }
    qvncore::Logger::info(qvncore::Logger::sanitize("[BrowserDetection] Opening store URL in " +
                                                    rawValue(type) + ": " + address));
    openInBrowser(type, address);
}

void BrowserDetection::openExtensionManagementPage(BrowserType type) {
    if (type == BrowserType::safari) {
        qvncore::BrowserDetector::openSafariExtensionSettings();
        return;
    }
    const std::string page = browser_type::extensionManagementPage(type);
    if (page.empty()) {
        return;
    }
    openInBrowser(type, page);
}

void BrowserDetection::openInBrowser(BrowserType type, const std::string& address) {
    const auto browsers = detectInstalledBrowsers();
    const auto found = std::find_if(browsers.begin(), browsers.end(), [type](const BrowserInfo& b) {
        return b.type == type && b.isInstalled;
    });
    if (found == browsers.end()) {
        return;
    }
    // The browser's own program with the address as one argument, never through a shell; the
    // end-of-options marker keeps any address from being read as an option. A Flatpak is started
    // by flatpak, which hands everything after the application id to the browser.
    std::vector<std::string> arguments;
    if (!found->flatpakApp.empty()) {
        arguments = {"run", found->flatpakApp};
    }
    if (browser_type::takesEndOfOptionsMarker(type)) {
        arguments.push_back("--");
    }
    arguments.push_back(address);
    const auto result =
        platform::ProcessRunner::current().startDetached(found->executablePath, arguments);
    if (!result.launched) {
        qvncore::Logger::error(qvncore::Logger::sanitize("[BrowserDetection] Could not start " +
                                                         rawValue(type) + ": " + result.error));
    }
}
