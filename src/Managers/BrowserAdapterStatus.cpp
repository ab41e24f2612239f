#include "Managers/BrowserAdapterStatus.h"

#include <algorithm>

BrowserAdapterStatus browserAdapterStatus(const BrowserInfo& browser) {
    if (!browser.isInstalled || !browser.hasAdapter) {
        return BrowserAdapterStatus::notInstalled;
    }
    if (browser.isDisabled) {
        return BrowserAdapterStatus::disabled;
    }
    if (browser.isConnected) {
        return BrowserAdapterStatus::connected;
    }
    if (browser.isRunning) {
        return BrowserAdapterStatus::notConnected;
    }
    return BrowserAdapterStatus::installed;
}

QString statusText(BrowserAdapterStatus status) {
    switch (status) {
    case BrowserAdapterStatus::notInstalled:
        return "Adapter not installed";
    case BrowserAdapterStatus::disabled:
        return "Adapter disabled";
    case BrowserAdapterStatus::notConnected:
        return "Adapter not connected";
    case BrowserAdapterStatus::connected:
        return "Adapter connected";
    case BrowserAdapterStatus::installed:
        return "Adapter installed";
    }
    return {};
}

std::vector<BrowserInfo> sortedBrowsers(std::vector<BrowserInfo> browsers) {
    std::stable_sort(browsers.begin(), browsers.end(),
                     [](const BrowserInfo& a, const BrowserInfo& b) {
                         const auto sa = static_cast<int>(browserAdapterStatus(a));
                         const auto sb = static_cast<int>(browserAdapterStatus(b));
                         if (sa != sb) {
                             return sa < sb;
                         }
                         return a.displayName() < b.displayName();
                     });
    return browsers;
}
