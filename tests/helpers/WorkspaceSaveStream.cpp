// A stream of workspace saves that never ends by itself: tests start it as a child process and
// kill it at some moment to prove that every save is all or nothing.
//
// Usage: workspace_save_stream <application-support directory>
// Prints "saved <n>" after each save returns.

#include "qvncore/Core.h"
#include "qvncore/WorkspaceManager.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <application-support directory>\n", argv[0]);
        return 2;
    }
    if (!qvncore::Core::init("stream", argv[1], "", 0)) {
        return 1;
    }
    for (int n = 0;; ++n) {
        const std::string mark = std::to_string(n);
        qvncore::WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& workspace) {
            workspace.name = "stream-" + mark;
            workspace.tags = {"t-" + mark, "shared"};
            std::vector<qvncore::Panel> panels;
            for (int i = 0; i <= n % 3; ++i) {
                panels.emplace_back(i * 100, 0, 90, 50 + n, mark);
            }
            workspace.setArrangement(panels);
        });
        // Alternate new rows and rewrites of the current one.
        const bool ok = n % 2 == 0 ? qvncore::WorkspaceManager::saveAs("stream-" + mark, true)
                                   : qvncore::WorkspaceManager::save().empty();
        if (!ok) {
            return 1;
        }
        std::printf("saved %d\n", n);
        std::fflush(stdout);
    }
}
