#include "app/QtRuntimeFolder.h"

#include "BrowserBridge/SocketLocation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

QtRuntimeFolder::QtRuntimeFolder() {
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (current != nullptr && current[0] == '/' && ::stat(current, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        return;
    }
    for (const auto& folder : bridge::runtimeFolders()) {
        if (current != nullptr && folder == current) {
            continue;
        }
        // The shared temporary folder's is taken only when it is the user's alone; otherwise Qt
        // is left to say what it finds.
        if (folder == bridge::fallbackRuntimeFolder() &&
            !bridge::preparePrivateFolder(folder).empty()) {
            return;
        }
        if (current != nullptr) {
            previous_ = current;
        }
        keepSessionManagerAuthority(current);
        replaced_ = ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
        return;
    }
}

void QtRuntimeFolder::keepSessionManagerAuthority(const char* runtimeFolder) {
    // Qt registers with the session manager while the application object starts, and the
    // session library looks for the session manager's key in the runtime folder (in HOME when
    // there is none); it must find it where the session manager wrote it, not in the folder
    // handed to Qt, or the session never asks the program to save itself at logout.
    if (std::getenv("ICEAUTHORITY") != nullptr) {
        return;
    }
    std::string authority;
    if (runtimeFolder != nullptr) {
        authority = std::string(runtimeFolder) + "/ICEauthority";
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        authority = std::string(home) + "/.ICEauthority";
    } else {
        return;
    }
    pinnedAuthority_ = ::setenv("ICEAUTHORITY", authority.c_str(), 1) == 0;
}

QtRuntimeFolder::~QtRuntimeFolder() {
    if (pinnedAuthority_) {
        ::unsetenv("ICEAUTHORITY");
    }
    if (!replaced_) {
        return;
    }
    if (previous_) {
        ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}
