#include "qvncore/WorkspaceManager.h"

namespace qvncore {

bool WorkspaceManager::browserConnected(const std::string& /*key*/) {
    // No adapter can connect until the core serves the browser-adapter socket.
    return false;
}

} // namespace qvncore
