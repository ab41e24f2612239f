#include "Utilities/AppIdentifier.h"

#include "platform/InstalledApplications.h"

const std::set<std::string>& excludeList() {
    static const std::set<std::string> list = {"com.apple.Terminal"};
    return list;
}

std::string GetAppIdentifier(const std::string& bundleIdentifier, bool doExclude) {
    if (bundleIdentifier.empty()) {
        return {};
    }
    if (doExclude && excludeList().count(bundleIdentifier) > 0) {
        return {};
    }
    const auto& installed = platform::InstalledApplications::shared();
    const auto url = installed.urlForApplication(bundleIdentifier);
    if (!url) {
        return {};
    }
    const auto info = installed.bundleInfo(*url);
    if (!info) {
        return {};
    }
    auto version = info->find("CFBundleShortVersionString");
    if (version == info->end()) {
        return bundleIdentifier;
    }
    return bundleIdentifier + "-" + version->second;
}
