#include "NativeDesktopLayer/CALayer/CurrentWorkspaceName.h"

#include "qvncore/WorkspaceManager.h"

std::string currentWorkspaceName() {
    return qvncore::WorkspaceManager::currentWorkspaceName();
}
