#pragma once

// Qt looks for the user's runtime folder while the application object starts. Without
// XDG_RUNTIME_DIR (or with one that names no folder) it takes /tmp/runtime-<user>, a name in the
// shared temporary folder that another user can take first, and warns when one did. For Qt's
// start the program hands it the runtime folder it uses itself (the same choice as the instance
// lock's: made with mode 0700 and checked to be the user's alone); programs started later get
// the environment as it was. The session manager's key is still looked for where the session
// manager put it.

#include <optional>
#include <string>

class QtRuntimeFolder {
public:
    // Sets XDG_RUNTIME_DIR for as long as this lives, when it names no folder and the program's
    // own runtime folder can be had.
    QtRuntimeFolder();
    ~QtRuntimeFolder();
    QtRuntimeFolder(const QtRuntimeFolder&) = delete;
    QtRuntimeFolder& operator=(const QtRuntimeFolder&) = delete;

private:
    void keepSessionManagerAuthority(const char* runtimeFolder);

    bool replaced_ = false;
    bool pinnedAuthority_ = false;
    std::optional<std::string> previous_;
};
