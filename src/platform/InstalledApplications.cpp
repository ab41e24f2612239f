#include "platform/InstalledApplications.h"

#include "platform/SharedInstances.h"

namespace platform {

InstalledApplications& InstalledApplications::shared() {
    return SharedInstances::get<InstalledApplications>();
}

std::optional<std::string>
InstalledApplications::urlForApplication(const std::string& bundleIdentifier) const {
    auto it = applications_.find(bundleIdentifier);
    if (it == applications_.end()) {
        return std::nullopt;
    }
    return it->second.url;
}

std::optional<std::map<std::string, std::string>>
InstalledApplications::bundleInfo(const std::string& url) const {
    for (const auto& [identifier, application] : applications_) {
        if (application.url == url) {
            if (!application.readable) {
                return std::nullopt;
            }
            return application.infoDictionary;
        }
    }
    return std::nullopt;
}

void InstalledApplications::install(InstalledApplication application) {
    std::string identifier = application.bundleIdentifier;
    applications_[identifier] = std::move(application);
}

void InstalledApplications::uninstall(const std::string& bundleIdentifier) {
    applications_.erase(bundleIdentifier);
}

} // namespace platform
