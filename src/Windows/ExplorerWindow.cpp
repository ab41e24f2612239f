#include "Windows/ExplorerWindow.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

ExplorerWindow& ExplorerWindow::shared() {
    return platform::SharedInstances::get<ExplorerWindow>();
}

bool ExplorerWindow::isVisible() const {
    return presenter_ && presenter_->isVisible();
}

void ExplorerWindow::toggleVisibility(std::optional<SidebarItem> tab,
                                      const std::string& requester) {
    if (!presenter_) {
        qvncore::Logger::warn(
            "[Explorer] " + requester +
            ": the Explorer window is not available, nothing was shown or hidden");
        return;
    }
    presenter_->toggleVisibility(tab);
}
