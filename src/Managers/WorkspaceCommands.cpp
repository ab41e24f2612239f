#include "Managers/WorkspaceCommands.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

namespace {
struct Connection {
    std::shared_ptr<WorkspaceCommands> commands;
};
} // namespace

WorkspaceCommands* WorkspaceCommands::connected() {
    return platform::SharedInstances::get<Connection>().commands.get();
}

void WorkspaceCommands::connect(std::shared_ptr<WorkspaceCommands> commands) {
    platform::SharedInstances::get<Connection>().commands = std::move(commands);
}

WorkspaceCommands* WorkspaceCommands::require(const std::string& request) {
    WorkspaceCommands* commands = connected();
    if (commands == nullptr) {
        qvncore::Logger::warn("[Workspaces] " + request +
                              ": the workspace list is not available, nothing was done");
    }
    return commands;
}
