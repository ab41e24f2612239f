#include "app/QuorvaneAppDelegate.h"

#include "Managers/DesktopIconsManager.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/Tooltips.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/CrashHandler.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"

#include <QApplication>
#include <QWidget>

QuorvaneAppDelegate& QuorvaneAppDelegate::shared() {
    return platform::SharedInstances::get<QuorvaneAppDelegate>();
}

void QuorvaneAppDelegate::preloadSharedResources() {
    if (qvncore::Core::featureState(qvncore::Feature::desktopPanels) ==
        qvncore::FeatureFlag::State::enabled) {
        ShareableContent::shared();
        Accessibility::shared();
        BackgroundLayerController::shared();
        PanelResizeMonitor::shared();
        DetachedWindowManager::shared();
        WindowSuckManager::shared();
    }
    DesktopVisibilityManager::shared();
    Tooltips::shared();
    DesktopIconsManager::shared();
}

void QuorvaneAppDelegate::applicationShouldTerminate() {
    // Applications hidden to show the desktop must not stay hidden after the program is gone.
    if (platform::SharedInstances::exists<DesktopVisibilityManager>()) {
        DesktopVisibilityManager::shared().restoreBeforeQuit();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->hide();
    }
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::restoreOriginalNotification);
    CrashHandler::markCleanShutdown();
    qvncore::Core::deinit();
}
