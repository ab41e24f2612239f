#pragma once

#include "Utilities/ApplicationIdentity.h"
#include "Utilities/BundleInfo.h"

#include <string>

namespace quorvane {

using ::kBundleIdentifier;
inline constexpr const char* kShortVersion = QUORVANE_VERSION;
inline constexpr const char* kBuildNumber = QUORVANE_BUILD;

// "1.2.3 (45)": the version the core library and the logs are given.
inline std::string versionString() {
    return BundleInfo::launchVersionString(BundleInfo::mainBundle());
}

} // namespace quorvane
