#include "Utilities/BundleInfo.h"

#include <algorithm>
#include <cctype>

namespace BundleInfo {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string valueOr(const Dictionary& info, const char* key, const char* fallback) {
    const auto it = info.find(key);
    return it == info.end() ? fallback : it->second;
}

std::string versionString(const Dictionary& info, const char* missing, const char* missingBuild) {
    std::string shortVersion = valueOr(info, kShortVersionKey, missing);
    const std::string build = valueOr(info, kBuildKey, missingBuild);
    const std::string low = lowered(shortVersion);
    const bool endsWithRc = low.size() >= 3 && low.compare(low.size() - 3, 3, "-rc") == 0;
    if (lowered(releaseChannel(info)) == "rc" && !endsWithRc) {
        shortVersion += "-rc";
    }
    return shortVersion + " (" + build + ")";
}

} // namespace

const Dictionary& mainBundle() {
    static const Dictionary info = [] {
        Dictionary d{{kShortVersionKey, QUORVANE_VERSION}, {kBuildKey, QUORVANE_BUILD}};
#ifdef QUORVANE_RELEASE_CHANNEL
        d[kReleaseChannelKey] = QUORVANE_RELEASE_CHANNEL;
#endif
        return d;
    }();
    return info;
}

std::string releaseChannel(const Dictionary& info) {
    return valueOr(info, kReleaseChannelKey, "stable");
}

std::string launchVersionString(const Dictionary& info) {
    return versionString(info, "1.0.0", "\u221E");
}

std::string aboutVersionString(const Dictionary& info) {
    return versionString(info, "Unknown", "Unknown");
}

} // namespace BundleInfo
