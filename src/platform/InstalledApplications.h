#pragma once

// The applications installed on this computer, by bundle identifier: where each is installed
// and what its bundle's information dictionary holds (for example "CFBundleShortVersionString").
//
// For now the list is kept in memory and filled by whoever knows about applications (tests and
// the demo run); it starts empty and every shared-instance reset empties it.

#include <map>
#include <optional>
#include <string>

namespace platform {

struct InstalledApplication {
    std::string bundleIdentifier;
    std::string url; // where the bundle is installed
    std::map<std::string, std::string> infoDictionary;
    // False for a bundle that is listed but cannot be opened (damaged, no permission).
    bool readable = true;
};

class InstalledApplications {
public:
    static InstalledApplications& shared();

    // The install location of the application with that bundle identifier (exact match), or
    // none when no such application is installed.
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const;
    // The information dictionary of the bundle at `url`, or none when no readable bundle is
    // there.
    std::optional<std::map<std::string, std::string>> bundleInfo(const std::string& url) const;

    void install(InstalledApplication application);
    void uninstall(const std::string& bundleIdentifier);

private:
    std::map<std::string, InstalledApplication> applications_;
};

} // namespace platform
