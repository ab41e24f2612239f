#include "Windows/PermissionsDialogWindow.h"

#include "Managers/PermissionManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "Windows/PermissionsDialog.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"

#include <QPointer>

PermissionsDialogWindow& PermissionsDialogWindow::shared() {
    return platform::SharedInstances::get<PermissionsDialogWindow>();
}

PermissionsDialogWindow::PermissionsDialogWindow()
    : Window(/*usesBlur*/ false, /*preload*/ true) {
    // Closing it is the way out of the program before the permissions are there: the window
    // manager's title bar stays, with the close button alone.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setObjectName("PermissionsDialogWindow");
    window->setWindowTitle("Quorvane");
    window->resize(440, 524);
    window->setFixedSize(440, 524);
    QPointer<QWidget> guard(window);
    dialog_ = new PermissionsDialog(
        [this, guard] {
            if (guard) {
                windowShouldClose();
            }
        },
        window);
    dialog_->setGeometry(0, 0, 440, 524);
    WindowFrame::setLevel(*window, platform::NSWindowLevel::normal);
    WindowFrame::setAlpha(*window, 0.0);
    setWindow(window);
    preloadViewHierarchy();
}

void PermissionsDialogWindow::show() {
    Window::show();
    if (dialog_) {
        dialog_->appeared();
    }
}

bool PermissionsDialogWindow::windowShouldClose() {
    if (PermissionManager::shared().allPermissionsGranted()) {
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::allPermissionsGranted);
    } else {
        platform::NSApplication::terminate();
    }
    hide();
    return true;
}
