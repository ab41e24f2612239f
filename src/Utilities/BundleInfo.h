#pragma once

// The program's information dictionary (its version, build and release channel, fixed when it
// is built) and the two ways the program spells its version from it.

#include <map>
#include <string>

namespace BundleInfo {

using Dictionary = std::map<std::string, std::string>;

inline constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* kBuildKey = "CFBundleVersion";
inline constexpr const char* kReleaseChannelKey = "QVNReleaseChannel";

// This build's dictionary.
const Dictionary& mainBundle();

// "2.4.0-rc (512)": the version the core library and the log are given. Missing entries are
// "1.0.0", "∞" and "stable"; on the "rc" channel (any case) the short version ends in "-rc".
std::string launchVersionString(const Dictionary& info);
// The same for the About window, with "Unknown" for a missing short version or build.
std::string aboutVersionString(const Dictionary& info);
// The release channel, "stable" when missing.
std::string releaseChannel(const Dictionary& info);

} // namespace BundleInfo
