#pragma once

#include <string>

namespace quorvane {

// The bundle identifier names the application-support folder and the single-instance check.
inline constexpr const char* kBundleIdentifier = "app.quorvane.Quorvane";
inline constexpr const char* kShortVersion = QUORVANE_VERSION;
inline constexpr const char* kBuildNumber = QUORVANE_BUILD;

// "1.2.3 (45)": the version the core library and the logs are given.
inline std::string versionString() {
    return std::string(kShortVersion) + " (" + kBuildNumber + ")";
}

} // namespace quorvane
