// Window operations that act on a registered window through the platform: finding its
// accessibility element (with a fallback over every running application), minimizing,
// unhiding, raising, and the full-screen and focus queries.
#include "QvnShared/WinInfo.h"

#include "platform/AXConstants.h"
#include "platform/LogFormat.h"
#include "platform/NSScreen.h"
#include "platform/RunningApplication.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "qvncore/Logger.h"

#include <cmath>
#include <set>
#include <string>

namespace qvnshared {

namespace {

using platform::AXError;
using platform::NSScreen;
using platform::RunningApplication;

std::optional<AXUIElementRef> findAXElementIn(uint32_t windowID, int32_t processID) {
    const AXUIElementRef window =
        getWindowAXUIElementRef(platform::AXUIElementCreateApplication(processID), windowID);
    if (!window) {
        return std::nullopt;
    }
    return window;
}

std::optional<AXUIElementRef> findElement(uint32_t windowID) {
    return WinInfo::findAXElement(windowID, std::nullopt, true);
}

std::string windowText(uint32_t windowID) {
    return platform::formatWindowNumber(windowID);
}

// The screen whose frame overlaps the rectangle most (the earlier one on equal areas), else the
// first whose frame holds the rectangle's centre, else the main screen, else the first screen.
std::optional<NSScreen> screenForWindowRect(const CGRect& rect) {
    const std::vector<NSScreen> screens = NSScreen::screens();
    if (screens.empty()) {
        return std::nullopt;
    }
    const NSScreen* best = nullptr;
    double bestArea = 0.0;
    for (const NSScreen& screen : screens) {
        const CGRect overlap = rect.intersection(screen.frame);
        const double area = overlap.isNull() ? 0.0 : overlap.width() * overlap.height();
        if (best == nullptr || area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (bestArea > 0.0) {
        return *best;
    }
    const CGPoint centre(rect.midX(), rect.midY());
    for (const NSScreen& screen : screens) {
        if (screen.frame.contains(centre)) {
            return screen;
        }
    }
    if (auto main = NSScreen::main()) {
        return main;
    }
    return screens.front();
}

// The stored frame is compared number for number with the screen frame, without converting
// between the two coordinate spaces: a full-screen window covers its screen in both.
bool isFullscreenBySize(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID)) {
        return false;
    }
    const WinInfo window = WinInfo::getWinInfo(windowID);
    const CGRect r = window.getRect();
    const auto screen = screenForWindowRect(r);
    if (!screen) {
        return false;
    }
    if (window.getWindowLayer() >
        platform::CGWindowLevelForKey(platform::CGWindowLevelKey::normalWindow)) {
        return true;
    }
    const CGRect& f = screen->frame;
    if (r.width() / f.width() >= 0.95 && r.height() / f.height() >= 0.95) {
        return true;
    }
    return std::fabs(r.origin.x - f.origin.x) < 50 && std::fabs(r.origin.y - f.origin.y) < 50 &&
           std::fabs(r.width() - f.width()) < 50 && std::fabs(r.height() - f.height()) < 50;
}

} // namespace

std::optional<AXUIElementRef>
WinInfo::findAXElement(uint32_t windowID, std::optional<int32_t> processID, bool allowFallback) {
    if (windowID == 0) {
        return std::nullopt;
    }
    const int32_t pid = processID ? *processID : getProcessID(windowID);
    std::set<int32_t> tried;
    if (pid != 0) {
        if (auto element = findAXElementIn(windowID, pid)) {
            return element;
        }
        tried.insert(pid);
    }
    if (!allowFallback) {
        return std::nullopt;
    }
    for (const RunningApplication& application : platform::Workspace::runningApplications()) {
        const int32_t candidate = application.processIdentifier();
        if (!tried.insert(candidate).second) {
            continue;
        }
        if (auto element = findAXElementIn(windowID, candidate)) {
            return element;
        }
    }
    return std::nullopt;
}

bool WinInfo::isMinimized(uint32_t windowID) {
    if (!doesExist(windowID)) {
        return false;
    }
    const auto element = findElement(windowID);
    if (!element) {
        return false;
    }
    return platform::valueAs<bool>(
               platform::AXUIElementCopyAttributeValue(*element, platform::kAXMinimizedAttribute))
        .value_or(false);
}

bool WinInfo::setMinimized(uint32_t windowID, bool minimized) {
    if (!doesExist(windowID)) {
        return false;
    }
    const auto element = findElement(windowID);
    if (!element) {
        return false;
    }
    const AXError result = platform::AXUIElementSetAttributeValue(
        *element, platform::kAXMinimizedAttribute, minimized);
    const std::string flag = platform::formatBool(minimized);
    if (result == AXError::success) {
        qvncore::Logger::info("Successfully set minimized=" + flag + " for window " +
                              windowText(windowID));
        return true;
    }
    qvncore::Logger::error("Failed to set minimized=" + flag + " for window " +
                           windowText(windowID) +
                           " (AXError=" + std::to_string(platform::toInt(result)) + ")");
    return false;
}

bool WinInfo::isHidden(uint32_t windowID) {
    if (!doesExist(windowID)) {
        return false;
    }
    const auto application = RunningApplication::withProcessIdentifier(getProcessID(windowID));
    return application && application->isHidden();
}

bool WinInfo::unhide(uint32_t windowID) {
    if (!doesExist(windowID)) {
        return false;
    }
    const int32_t pid = getProcessID(windowID);
    const auto application = RunningApplication::withProcessIdentifier(pid);
    if (!application) {
        qvncore::Logger::error("Failed to get NSRunningApplication for window " +
                               windowText(windowID) + " pid " + std::to_string(pid));
        return false;
    }
    if (application->unhide()) {
        qvncore::Logger::info("Successfully unhid application for window " + windowText(windowID));
        return true;
    }
    qvncore::Logger::error("Failed to unhide application for window " + windowText(windowID));
    return false;
}

bool WinInfo::open(uint32_t windowID) {
    if (!doesExist(windowID)) {
        return false;
    }
    const auto element = findElement(windowID);
    if (!element) {
        return false;
    }
    const int32_t pid = getProcessID(windowID);
    if (pid != 0) {
        if (const auto application = RunningApplication::withProcessIdentifier(pid)) {
            if (application->isHidden()) {
                application->unhide();
            }
            application->activate(RunningApplication::ActivationOption::activateAllWindows);
        }
    }
    if (platform::AXUIElementPerformAction(*element, platform::kAXRaiseAction) ==
        AXError::success) {
        qvncore::Logger::info("Successfully opened/activated window " + windowText(windowID));
        // Its application may have been the active one already, and then no activation tells
        // the registry that the window came forward.
        bringToFront(windowID);
        return true;
    }
    qvncore::Logger::error("Failed to open/activate window " + windowText(windowID));
    return false;
}

bool WinInfo::setMaximized(uint32_t windowID, bool maximized) {
    const auto element = doesExist(windowID) ? findElement(windowID) : std::nullopt;
    if (!element) {
        return false;
    }
    const AXError result = platform::AXUIElementSetAttributeValue(
        *element, platform::kAXMaximizedAttribute, maximized);
    if (result != AXError::success) {
        qvncore::Logger::error("Failed to set maximized=" + platform::formatBool(maximized) +
                               " for window " + windowText(windowID) +
                               " (AXError=" + std::to_string(platform::toInt(result)) + ")");
        return false;
    }
    return true;
}

bool WinInfo::isFullscreen(uint32_t windowID) {
    if (!doesExist(windowID)) {
        return false;
    }
    if (isFullscreenBySize(windowID)) {
        return true;
    }
    const auto element = findElement(windowID);
    if (!element) {
        return false;
    }
    return platform::valueAs<bool>(
               platform::AXUIElementCopyAttributeValue(*element, platform::kAXFullScreenAttribute))
        .value_or(false);
}

bool WinInfo::isFocused(uint32_t windowID) {
    if (!findElement(windowID)) {
        return false;
    }
    const auto focused = platform::valueAs<AXUIElementRef>(platform::AXUIElementCopyAttributeValue(
        platform::AXUIElementCreateSystemWide(), platform::kAXFocusedWindowAttribute));
    if (!focused) {
        return false;
    }
    const auto number = platform::AXUIElementGetWindow(*focused);
    return number.ok() && number.value == windowID;
}

std::optional<QImage> WinInfo::getAppIcon(unsigned int windowID) {
    return getAppIcon(getProcessID(windowID));
}

std::optional<QImage> WinInfo::getAppIcon(int processID) {
    const auto application = RunningApplication::withProcessIdentifier(processID);
    return application ? application->icon() : std::nullopt;
}

} // namespace qvnshared
