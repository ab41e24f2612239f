#pragma once

// Where the browser-adapter socket lies: home + "/Library/Containers/" + container +
// "/Data/tmp/o.sock". The container names are the bundle identifiers of the Safari bridge's
// release and debug builds; the core's server, the Safari bridge and the native-messaging host
// all take them from here.

#include <cstddef>
#include <string>

namespace bridge {

inline constexpr const char* kReleaseContainer = "net.quorvane.Tindrel";
inline constexpr const char* kDebugContainer = "net.quorvane.Tindrel.debug";
inline constexpr const char* kSocketFileName = "o.sock";
// sun_path holds 104 bytes with the terminating zero on the platform the layout comes from;
// both clients keep to that, so a path that works here works there too.
inline constexpr std::size_t kMaxSocketPathBytes = 103;

// home + "/Library/Containers/" + container + "/Data/tmp".
std::string socketFolder(const std::string& home, const std::string& container);
std::string socketPath(const std::string& home, const std::string& container);
bool fitsSocketAddress(const std::string& path);

// The home folder of the user's password-database entry; empty when there is none.
std::string passwordDatabaseHome();
// "HOME" when it is set and not empty, otherwise the password-database home.
std::string homeFolder();

} // namespace bridge
