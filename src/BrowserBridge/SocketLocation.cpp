#include "BrowserBridge/SocketLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace bridge {

std::string socketFolder(const std::string& home, const std::string& container) {
    return home + "/Library/Containers/" + container + "/Data/tmp";
}

std::string socketPath(const std::string& home, const std::string& container) {
    return socketFolder(home, container) + "/" + kSocketFileName;
}

bool fitsSocketAddress(const std::string& path) {
    return !path.empty() && path.size() <= kMaxSocketPathBytes;
}

std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    return passwordDatabaseHome();
}

} // namespace bridge
