#include "ExplorerTabs/GalleryExplorer.h"

#include "Windows/ExplorerWindow.h"

#include <QWidget>

namespace GalleryExplorer {

namespace {
bool autoHideSuspended = false;
} // namespace

QWidget* window() {
    return ExplorerWindow::shared().window.data();
}

void hide() {
    if (QWidget* explorer = window()) {
        explorer->hide();
    }
}

void show() {
    if (QWidget* explorer = window()) {
        explorer->show();
        explorer->raise();
        explorer->activateWindow();
    }
}

void setAutoHideSuspended(bool suspended) {
    autoHideSuspended = suspended;
}

bool isAutoHideSuspended() {
    return autoHideSuspended;
}

} // namespace GalleryExplorer
