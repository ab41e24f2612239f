#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/QtScreenSpace.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <memory>
#include <optional>

using platform::CGPoint;
using platform::CGRect;
using qvnshared::WinInfo;

// The program's own shown windows that take mouse events (thumbnail cards, the Explorer, any
// dialog). The desktop layer's background window is transparent for input and so never counts,
// nor does a parked window, which shows nothing.
bool DesktopOcclusion::isOverOwnWindow(CGPoint point) {
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    const platform::WindowCompositing& compositing = platform::WindowCompositing::current();
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput) ||
            compositing.isParked(*window)) {
            continue;
        }
        if (platform::QtScreenSpace::fromQt(window->frameGeometry()).contains(point)) {
            return true;
        }
    }
    return false;
}

namespace {

// Whether the window system stacks another window in front of the layer's window at the point;
// none where it cannot tell.
std::optional<bool> isCoveredInFrontOfLayer(CGPoint point) {
    if (!platform::SharedInstances::exists<BackgroundLayerController>()) {
        return std::nullopt;
    }
    const std::shared_ptr<BackgroundWindow> layer = BackgroundLayerController::shared().window;
    if (!layer || !layer->hostWindow().isVisible()) {
        return std::nullopt;
    }
    return platform::WindowCompositing::current().isCoveredAt(
        layer->hostWindow(), platform::QtScreenSpace::pointToQt(point));
}

} // namespace

bool DesktopOcclusion::isOccluded(CGPoint point) {
    if (isOverOwnWindow(point)) {
        return true;
    }
    if (const std::optional<bool> covered = isCoveredInFrontOfLayer(point)) {
        return *covered;
    }
    const auto ownPID = static_cast<int>(QCoreApplication::applicationPid());
    for (uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<unsigned int>(key);
        if (!WinInfo::doesExist(windowID)) {
            continue;
        }
        const WinInfo window = WinInfo::getWinInfo(windowID);
        if (window.getProcessID() == ownPID || !window.isOnScreen()) {
            continue;
        }
        if (yFlipped(window.getRect()).contains(point)) {
            return true;
        }
    }
    return false;
}
