#include "qvncore/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qvncore {

namespace {

namespace fs = std::filesystem;

std::string folderErrorText(int error) {
    return std::strerror(error);
}

// Keeps only the owner's permissions of what `path` names itself (a link is left alone).
bool narrowEntry(const fs::path& path, std::string& failures) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || (info.st_mode & 0077) == 0) {
        return true;
    }
    if (::chmod(path.c_str(), info.st_mode & 07700) == 0) {
        return true;
    }
    failures += (failures.empty() ? "" : "; ") + path.string() + ": " + folderErrorText(errno);
    return false;
}

} // namespace

bool makePrivateFolders(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no folder named";
        return false;
    }
    // The missing folders, innermost first.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path folder = fs::path(path).lexically_normal(); !folder.empty();
         folder = folder.parent_path()) {
        if (fs::exists(folder, ec) || folder == folder.parent_path()) {
            break;
        }
        missing.push_back(folder);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + it->string() + ": " + folderErrorText(errno);
            return false;
        }
    }
    if (!fs::is_directory(path, ec)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

std::string narrowToOwner(const std::string& folder) {
    std::string failures;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return failures;
    }
    narrowEntry(folder, failures);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            narrowEntry(it->path(), failures);
        }
    }
    return failures;
}

} // namespace qvncore
