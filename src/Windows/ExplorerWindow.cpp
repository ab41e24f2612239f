#include "Windows/ExplorerWindow.h"

#include "platform/SharedInstances.h"

ExplorerWindow& ExplorerWindow::shared() {
    return platform::SharedInstances::get<ExplorerWindow>();
}
