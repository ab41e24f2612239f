#include "BrowserBridge/SocketLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bridge {

namespace {

void addUnique(std::vector<std::string>& list, const std::string& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

// A folder (not a link to one) of this user that no one else may enter or change.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace

std::vector<std::string> runtimeFolders() {
    std::vector<std::string> folders;
    // A relative value names no fixed place; the XDG base-directory rules say to ignore it.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        addUnique(folders, runtime);
    }
    const std::string uid = std::to_string(::geteuid());
    if (const std::string systemFolder = "/run/user/" + uid; isPrivateFolder(systemFolder)) {
        addUnique(folders, systemFolder);
    }
    addUnique(folders, fallbackRuntimeFolder());
    return folders;
}

std::string fallbackRuntimeFolder() {
    return "/tmp/quorvane-runtime-" + std::to_string(::geteuid());
}

std::string socketFolder(const std::string& container) {
    return runtimeFolders().front() + "/" + container;
}

std::string socketPath(const std::string& container) {
    return socketFolder(container) + "/" + kSocketFileName;
}

std::string legacySocketFolder(const std::string& home, const std::string& container) {
    return home + "/Library/Containers/" + container + "/Data/tmp";
}

std::string legacySocketPath(const std::string& home, const std::string& container) {
    return legacySocketFolder(home, container) + "/" + kSocketFileName;
}

std::vector<std::string> socketCandidates(const std::vector<std::string>& containers,
                                          const std::vector<std::string>& homes) {
    std::vector<std::string> candidates;
    for (const auto& runtime : runtimeFolders()) {
        for (const auto& container : containers) {
            addUnique(candidates, runtime + "/" + container + "/" + kSocketFileName);
        }
    }
    for (const auto& home : homes) {
        if (home.empty()) {
            continue;
        }
        for (const auto& container : containers) {
            addUnique(candidates, legacySocketPath(home, container));
        }
    }
    return candidates;
}

SocketFolderTrust socketFolderTrust(const std::string& socketPath) {
    const std::size_t slash = socketPath.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return SocketFolderTrust::foreign;
    }
    const std::string folder = socketPath.substr(0, slash);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return SocketFolderTrust::missing;
    }
    if (!isPrivateFolder(folder)) {
        return SocketFolderTrust::foreign;
    }
    const std::string fallback = fallbackRuntimeFolder();
    if (folder.compare(0, fallback.size() + 1, fallback + "/") == 0 && !isPrivateFolder(fallback)) {
        return SocketFolderTrust::foreign;
    }
    return SocketFolderTrust::trusted;
}

bool fitsSocketAddress(const std::string& path) {
    return !path.empty() && path.size() <= kMaxSocketPathBytes;
}

std::string preparePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; it cannot have added any.
        if (::chmod(folder.c_str(), 0700) != 0) {
            return "cannot restrict " + folder + ": " + errnoText(errno);
        }
    } else if (errno != EEXIST) {
        return "cannot create " + folder + ": " + errnoText(errno);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return folder + " is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return folder + " belongs to user " + std::to_string(info.st_uid);
    }
    if ((info.st_mode & 0077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return folder + " may be entered by other users (mode " + mode + ")";
    }
    return {};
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
