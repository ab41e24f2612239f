#include "app/StartupNeighbours.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/BrowserDetection.h"
#include "Managers/DesktopIconsManager.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/HotkeyManager.h"
#include "Managers/Tooltips.h"
#include "Managers/VoiceCommander.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelMouseHandlers.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/SystemErrorDialogWindow.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <malloc.h>

namespace {

struct CurrentNeighbours {
    std::shared_ptr<StartupNeighbours> neighbours = std::make_shared<StartupNeighbours>();
};

} // namespace

StartupNeighbours& StartupNeighbours::current() {
    return *platform::SharedInstances::get<CurrentNeighbours>().neighbours;
}

void StartupNeighbours::setCurrent(std::shared_ptr<StartupNeighbours> neighbours) {
    platform::SharedInstances::get<CurrentNeighbours>().neighbours =
        neighbours ? std::move(neighbours) : std::make_shared<StartupNeighbours>();
}

std::vector<StartupNeighbours::PreloadStep> StartupNeighbours::preloadSteps() {
    return {
        {"ShareableContent", true,
         [] {
             ShareableContent::shared();
         }},
        {"Accessibility", true,
         [] {
             Accessibility::shared();
         }},
        {"BackgroundLayerController", true,
         [] {
             BackgroundLayerController::shared();
             // The background window asks for the panel-button handler while it is built, so
             // that handler registers with the tap first and is asked before the edge resize.
             PanelMouseHandlers::registerInProgramOrder();
         }},
        {"MouseEventTapManager", true,
         [] {
             MouseEventTapManager::shared();
         }},
        {"PanelResizeMonitor", true,
         [] {
             PanelResizeMonitor::shared();
         }},
        {"PanelButtonHandler", true,
         [] {
             PanelButtonHandler::shared();
         }},
        {"DimmerSliderHandler", true,
         [] {
             DimmerSliderHandler::shared();
         }},
        {"DetachedWindowManager", true,
         [] {
             DetachedWindowManager::shared();
         }},
        {"DimmingFocusManager", true,
         [] {
             DimmingFocusManager::shared();
         }},
        {"WindowSuckManager", true,
         [] {
             WindowSuckManager::shared();
         }},
        {"BlurWindowController", false,
         [] {
             BlurWindowController::shared();
         }},
        {"ForegroundLayerController", false,
         [] {
             ForegroundLayerController::shared();
         }},
        {"ExplorerWindow", false,
         [] {
             // Built and rendered once off screen; the services reach it through the presenter.
             ExplorerWindow::connectToPresenter();
         }},
        {"HotkeyManager", false,
         [] {
             // Only an existing hotkey manager hears the final phase's request to register.
             HotkeyManager::shared();
         }},
        {"BrowserDetection", false,
         [] {
             BrowserDetection::shared();
         }},
        {"BrowserExtensionDialogWindow", false,
         [] {
             BrowserExtensionDialogWindow::shared();
         }},
        {"SystemErrorDialogWindow", false,
         [] {
             SystemErrorDialogWindow::shared();
         }},
        {"WorkspacesTabViewModel", false,
         [] {
             WorkspacesTabViewModel::shared();
         }},
        {"NotificationsViewModel", false,
         [] {
             NotificationsViewModel::shared();
         }},
        {"DesktopVisibilityManager", false,
         [] {
             DesktopVisibilityManager::shared();
         }},
        {"Tooltips", false,
         [] {
             Tooltips::shared();
         }},
        {"DesktopIconsManager", false,
         [] {
             DesktopIconsManager::shared();
         }},
        {"VoiceCommander", false,
         [] {
             VoiceCommander::shared();
         }},
    };
}

std::vector<std::string> StartupNeighbours::installedBrowsersWithoutExtension() {
    std::vector<std::string> keys;
    for (const auto& browser : BrowserDetection::shared().getInstalledBrowsersWithoutExtension()) {
        keys.push_back(browser.id());
    }
    return keys;
}

void StartupNeighbours::showBrowserExtensionDialog(std::function<void()> onDismiss) {
    BrowserExtensionDialogWindow::shared().show(std::move(onDismiss));
}

void StartupNeighbours::subscribeVoiceCommands() {
    VoiceCommander::shared().subscribe();
}

bool StartupNeighbours::canPlayStartupMovie() {
    return true;
}

void StartupNeighbours::installMouseEventTap() {
    MouseEventTapManager::shared().installTapIfMissing();
}

QCoro::Task<void> StartupNeighbours::scanForAppsAndWindows() {
    co_await ShareableContent::shared().scanForAppsAndWindows();
}

void StartupNeighbours::releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
