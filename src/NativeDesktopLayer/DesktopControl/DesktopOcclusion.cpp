#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"

#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "QvnShared/WinInfo.h"
#include "platform/QtScreenSpace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

using platform::CGPoint;
using platform::CGRect;
using qvnshared::WinInfo;

// The program's own shown windows that take mouse events (thumbnail cards, the Explorer, any
// dialog). The desktop layer's background window is transparent for input and so never counts.
bool DesktopOcclusion::isOverOwnWindow(CGPoint point) {
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput)) {
            continue;
        }
        if (platform::QtScreenSpace::fromQt(window->frameGeometry()).contains(point)) {
            return true;
        }
    }
    return false;
}

bool DesktopOcclusion::isOccluded(CGPoint point) {
    if (isOverOwnWindow(point)) {
        return true;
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
