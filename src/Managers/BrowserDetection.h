#pragma once

// Which browsers are installed and whether their adapters are there, connected or switched
// off: the core's report (Core::browserStatuses()) checked against the disk, with a look into
// the Chromium-family profile folders when the core reports no adapter. A detection is reused
// for five seconds; the browser adapters screen drops it on each of its polls.
//
// Also the session check of the workspaces screen (which browsers of the current workspace's
// saved session are not connected) and the two pages of each adapter (its store page and the
// browser's extension management page), opened in that browser.
//
// Main thread only; the one instance lives for the whole run.

#include "Managers/BrowserInfo.h"
#include "qvncore/BrowserStatus.h"

#include <optional>
#include <string>
#include <vector>

class BrowserDetection {
public:
    static BrowserDetection& shared();

    // Every browser the core reports and this program knows, in the core's order.
    std::vector<BrowserInfo> detectInstalledBrowsers();
    // The next detection asks the core again.
    void invalidateCache();
    // Installed, without an adapter, and not one that is only switched off.
    std::vector<BrowserInfo> getInstalledBrowsersWithoutExtension();
    std::vector<BrowserInfo> getAllInstalledBrowsers();
    // The browsers whose tabs the current workspace's session holds and whose adapters are not
    // connected, in first-seen order.
    std::vector<BrowserType> disconnectedBrowsersInCurrentWorkspaceSession();

    // The name a person reads for that browser here: the installed one's (Chromium for the
    // Chrome row when that is Chromium), otherwise the browser's own.
    QString displayName(BrowserType type);

    // The adapter's store page, in that browser (Safari: its extension settings).
    void openStore(BrowserType type);
    // The browser's extension management page, in that browser (Safari: its extension
    // settings).
    void openExtensionManagementPage(BrowserType type);

    static constexpr double cacheTTL = 5.0;
    static constexpr const char* kSessionKeyPrefix = "BrowserSession|";
    static constexpr const char* kAdapterUrlsKey = "qvncore::AdapterUrls::adapters";

    // The page openStore opens: the configured address when it is an absolute https address,
    // otherwise the built-in one.
    std::string storeURL(BrowserType type);

private:
    std::optional<BrowserInfo> convert(const qvncore::BrowserStatus& status);
    std::string configuredStoreURL(BrowserType type);
    void openInBrowser(BrowserType type, const std::string& address);

    std::optional<std::vector<BrowserInfo>> cachedBrowsers_;
    std::optional<double> lastCacheTime_;
};
