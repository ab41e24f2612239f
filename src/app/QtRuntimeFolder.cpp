#include "app/QtRuntimeFolder.h"

#include "BrowserBridge/SocketLocation.h"

#include <sys/stat.h>

#include <cstdlib>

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
        replaced_ = ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
        return;
    }
}

QtRuntimeFolder::~QtRuntimeFolder() {
    if (!replaced_) {
        return;
    }
    if (previous_) {
        ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}
