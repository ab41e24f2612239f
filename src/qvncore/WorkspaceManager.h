#pragma once

#include <string>

namespace qvncore {

class WorkspaceManager {
public:
    // Whether the adapter of the browser with that lower-case key ("chrome", "safari", ...) is
    // connected to the browser-adapter socket.
    static bool browserConnected(const std::string& key);
};

} // namespace qvncore
