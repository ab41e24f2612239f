#include "NativeDesktopLayer/DesktopControl/PanelWindowFitter.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "NativeDesktopLayer/DesktopControl/WindowMove.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "Utilities/AppIdentifier.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/NumericConversion.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <cmath>
#include <string>
#include <vector>

using platform::AXError;
using platform::CGRect;
using platform::CGSize;
using platform::formatRect;
using platform::formatWindowNumber;
using qvnshared::AppInfo;
using qvnshared::PanInfo;
using qvnshared::WinInfo;

struct PanelWindowFitter::ArrangementSnapshot {
    PanInfo panel;
    CGRect windowRect;
    std::vector<unsigned int> tray;
};

namespace {

std::vector<PanelWindowFitter::ArrangementSnapshot> snapshotArrangement() {
    std::vector<PanelWindowFitter::ArrangementSnapshot> snapshot;
    for (uint64_t panelID : PanInfo::getRegisteredArrangementKeys()) {
        const PanInfo panel = PanInfo::getPanInfo(panelID);
        snapshot.push_back({panel, panel.getWindowCGRect(), panel.getTray()});
    }
    return snapshot;
}

// A window that cannot be moved keeps its old frame; the caller must not go on as if it had
// moved (and so must not learn from its frame either). One that took part of the move (the
// position but not the size) did move: its real frame is what the caller verifies and learns.
bool moveWindow(uint32_t windowID, const CGRect& rect) {
    const WindowMoveResult result = moveWindowReadingBack(windowID, rect, true, true);
    if (result.succeeded()) {
        return true;
    }
    qvncore::Logger::warn("[resizeWindowsToPanel] Failed to move window " +
                          formatWindowNumber(windowID) + " to " + formatRect(rect) + ": error " +
                          std::to_string(platform::toInt(result.error)));
    return result.moved;
}

bool isFittable(uint32_t windowID) {
    return WinInfo::doesExist(windowID) && !DetachedWindowManager::shared().isDetached(windowID);
}

std::string applicationIdentifier(uint32_t windowID) {
    const int processID = WinInfo::getProcessID(windowID);
    if (windowID == 0 || processID == 0) {
        return {};
    }
    return GetAppIdentifier(AppInfo::getBundle(processID), true);
}

// The horizontal strip the arrangement row must stay within: the visible frame less the screen
// margin and the panel chrome. Only its horizontal extent is used.
struct Strip {
    double minX = 0;
    double width = 0;
    double maxX() const { return minX + width; }
};

Strip usableStrip() {
    CGRect margined = Screen::visible().insetBy(8, 8);
    if (margined.isNull()) {
        margined = CGRect::zero();
    }
    const qvnshared::Rect offsets = PanInfo::getSupersetOffsets();
    return Strip{margined.minX() + offsets.x, margined.width() - offsets.width};
}

// Moves every arrangement panel (the registered slots, in order) right by the same amount so
// the row is centred in the strip; false, with nothing stored after the first offending panel,
// when a panel would leave the strip or lose its exact gap to its left neighbour.
bool centreArrangement(const std::vector<uint64_t>& panels) {
    if (panels.empty()) {
        return true;
    }
    const Strip strip = usableStrip();
    const CGRect first = PanInfo::getPanInfo(panels.front()).getPanelCGRect();
    const CGRect last = PanInfo::getPanInfo(panels.back()).getPanelCGRect();
    const double shift =
        std::ceil((strip.minX - first.minX()) + (strip.width - (last.maxX() - first.minX())) * 0.5);
    const auto gap = static_cast<double>(PanInfo::getGapSize());

    double previousMaxX = 0;
    for (size_t index = 0; index < panels.size(); ++index) {
        PanInfo panel = PanInfo::getPanInfo(panels[index]);
        const CGRect moved = panel.getWindowCGRect().offsetBy(shift, 0);
        const bool inside = moved.minX() >= strip.minX && moved.maxX() <= strip.maxX();
        const bool packed = index == 0 || moved.minX() - previousMaxX == gap;
        if (!inside || !packed) {
            return false;
        }
        panel.setWindowCGRect(moved);
        previousMaxX = moved.maxX();
    }
    return true;
}

} // namespace

RWTP_ReturnCode PanelWindowFitter::resizeWindowsToPanel(uint64_t panelID, bool verify) {
    const std::vector<ArrangementSnapshot> snapshot = snapshotArrangement();

    const std::vector<unsigned int> tray = PanInfo::getTray(panelID);
    if (tray.empty()) {
        return RWTP_ReturnCode::windowsFitted;
    }

    PanInfo panel = PanInfo::getPanInfo(panelID);
    panel.calcTrackingAreas();
    const CGRect target = panel.getTrackingArea(qvnshared::TrackingAreas::windowArea);
    const std::optional<CGRect> refused = fitTray(tray, target, verify);

    RWTP_ReturnCode result = RWTP_ReturnCode::windowsFitted;
    if (refused) {
        growAround(panelID, snapshot, *refused, refused->width() - target.width());
        result = RWTP_ReturnCode::arrangementResized;
    }
    finishFitting(verify);
    return result;
}

void PanelWindowFitter::takeRefusal(uint64_t panelID, uint32_t windowID) {
    if (!isFittable(windowID)) {
        return;
    }
    PanInfo panel = PanInfo::getPanInfo(panelID);
    panel.calcTrackingAreas();
    const CGRect target = panel.getTrackingArea(qvnshared::TrackingAreas::windowArea);
    // Only a window the fitter put into this very panel, standing where it put it: the program
    // moves windows out of panels too (back to their own places at quit).
    const auto fitted = fitTargets.find(windowID);
    if (fitted == fitTargets.end() || !(fitted->second == target)) {
        return;
    }
    const CGRect actual = WinInfo::getAXUIRect(windowID);
    const bool inPlace = std::abs(actual.minX() - target.minX()) <= 2 &&
                         std::abs(actual.minY() - target.minY()) <= 2;
    if (!inPlace || !refusesPanel(actual, target)) {
        return;
    }
    // An application that keeps its own minimum grows back after each fitting: once the row
    // could not widen for it, fitting it again would fight it for good, and the window stays
    // standing out of its panel.
    const auto unwidened = unwidenedRefusals.find(windowID);
    if (unwidened != unwidenedRefusals.end() && unwidened->second.first == target &&
        unwidened->second.second == actual) {
        return;
    }
    if (!noteRefusal(windowID, target, actual)) {
        return;
    }
    if (growAround(panelID, snapshotArrangement(), actual, actual.width() - target.width())) {
        unwidenedRefusals.erase(windowID);
    } else {
        unwidenedRefusals[windowID] = {target, actual};
    }
    finishFitting(true);
}

bool PanelWindowFitter::fitAtSharedEdge(uint64_t panelID, uint64_t neighborID,
                                        bool sharedEdgeIsRight) {
    const std::vector<unsigned int> tray = PanInfo::getTray(panelID);
    if (tray.empty() || !PanInfo::doesExist(neighborID)) {
        resizeWindowsToPanel(panelID, true);
        return false;
    }
    PanInfo panel = PanInfo::getPanInfo(panelID);
    panel.calcTrackingAreas();
    const CGRect target = panel.getTrackingArea(qvnshared::TrackingAreas::windowArea);
    // The window stops the edge whether or not its application is known.
    const std::optional<CGRect> refused = fitTray(tray, target, true, true);
    if (!refused) {
        finishFitting(true);
        return false;
    }
    // The shared edge goes back as far as the window would not follow it; the neighbour gives
    // up that much and keeps its outer edge.
    const double growth = refused->width() - target.width();
    PanInfo neighbor = PanInfo::getPanInfo(neighborID);
    CGRect own = panel.getWindowCGRect();
    CGRect other = neighbor.getWindowCGRect();
    own.size.width += growth;
    other.size.width -= growth;
    if (sharedEdgeIsRight) {
        other.origin.x += growth;
    } else {
        own.origin.x -= growth;
    }
    if (other.width() < Panels::minWidth()) {
        // The neighbour cannot give that much: the arrangement widens as for any refusal.
        growAround(panelID, snapshotArrangement(), *refused, growth);
        finishFitting(true);
        return true;
    }
    qvncore::Logger::info("[resizeWindowsToPanel] The shared edge stops at the window's width");
    panel.setWindowCGRect(own);
    neighbor.setWindowCGRect(other);
    const double now = platform::dispatch::now();
    for (const unsigned int windowID : tray) {
        if (isFittable(windowID)) {
            fitWindow(windowID, own, now);
        }
    }
    panel.calcTrackingAreas();
    neighbor.calcTrackingAreas();
    finishFitting(true);
    return true;
}

std::optional<CGRect> PanelWindowFitter::fitTray(const std::vector<unsigned int>& tray,
                                                 CGRect target, bool verify,
                                                 bool evenOfUnknownApplications) {
    const double now = platform::dispatch::now();
    std::optional<CGRect> refused;
    for (const unsigned int windowID : tray) {
        if (!isFittable(windowID)) {
            continue;
        }
        if (!fitWindow(windowID, target, now)) {
            // No move, so no resize notification to ignore.
            programmaticResizeWindows.erase(windowID);
            continue;
        }
        if (!verify) {
            continue;
        }
        const CGRect actual = WinInfo::getAXUIRect(windowID);
        if (!refusesPanel(actual, target) ||
            (!noteRefusal(windowID, target, actual) && !evenOfUnknownApplications)) {
            continue;
        }
        // The panel grows to the last refusing window's frame, so its neighbours move by all of
        // its growth, not only by what this window asked beyond the previous refusal; otherwise
        // a second refusal would always break the gap and undo the widening.
        refused = actual;
        target = actual;
    }
    return refused;
}

bool PanelWindowFitter::fitWindow(uint32_t windowID, const CGRect& rect, double now) {
    programmaticResizeWindows[windowID] = now;
    fitTargets[windowID] = rect;
    return moveWindow(windowID, rect);
}

bool PanelWindowFitter::refusesPanel(const CGRect& actual, const CGRect& target) {
    // Measured on the screen's pixels, as the window was placed: at a fractional scale a window
    // that took the panel's size is part of a pixel off its whole points.
    const CGRect placed = platform::Desktop::backend().alignedFrame(target);
    return actual.width() > placed.width() || actual.height() > placed.height();
}

bool PanelWindowFitter::noteRefusal(uint32_t windowID, const CGRect& target, const CGRect& actual) {
    const std::string identifier = applicationIdentifier(windowID);
    if (identifier.empty()) {
        return false;
    }
    auto known = applicationMinimumSizes.find(identifier);
    if (known != applicationMinimumSizes.end()) {
        CGSize& minimum = known->second;
        if (target.width() < actual.width() &&
            (minimum.width == 0 || actual.width() < minimum.width)) {
            minimum.width = actual.width();
        }
        if (target.height() < actual.height() &&
            (minimum.height == 0 || actual.height() < minimum.height)) {
            minimum.height = actual.height();
        }
    }
    qvncore::Core::setApplicationMinimumSize(identifier, platform::saturatingInt32(actual.width()),
                                             platform::saturatingInt32(actual.height()));
    qvncore::Logger::info("[WinSizeMismatch] " + identifier + " requested: " + formatRect(target) +
                          " actual: " + formatRect(actual));
    return true;
}

bool PanelWindowFitter::growAround(uint64_t panelID,
                                   const std::vector<ArrangementSnapshot>& snapshot,
                                   const CGRect& refused, double overflow) {
    qvncore::Logger::info("[resizeWindowsToPanel] Automatically resizing arrangement");
    widenArrangement(panelID, refused, overflow);

    std::vector<uint64_t> panels;
    for (const ArrangementSnapshot& entry : snapshot) {
        panels.push_back(entry.panel.getPanelID());
    }
    const bool widened = centreArrangement(panels);
    if (!widened) {
        for (const ArrangementSnapshot& entry : snapshot) {
            PanInfo restored = entry.panel;
            restored.setWindowCGRect(entry.windowRect);
        }
        qvncore::Logger::info("[resizeWindowsToPanel] Automatic arrangement resize failed");
    }

    // Every panel's windows follow their panel's (possibly restored) rectangle.
    const double now = platform::dispatch::now();
    for (const ArrangementSnapshot& entry : snapshot) {
        const CGRect rect = PanInfo::getPanInfo(entry.panel.getPanelID()).getWindowCGRect();
        for (const unsigned int windowID : entry.tray) {
            if (isFittable(windowID)) {
                fitWindow(windowID, rect, now);
            }
        }
    }
    for (const ArrangementSnapshot& entry : snapshot) {
        PanInfo::getPanInfo(entry.panel.getPanelID()).calcTrackingAreas();
    }
    return widened;
}

void PanelWindowFitter::finishFitting(bool verify) {
    cleanupProgrammaticResizeTracking();
    if (verify) {
        if (const auto window = BackgroundLayerController::shared().window) {
            window->requestFullRedraw(true);
        }
    }
}

void PanelWindowFitter::widenArrangement(uint64_t panelID, const CGRect& panelRect,
                                         double overflow) {
    PanInfo panel = PanInfo::getPanInfo(panelID);
    panel.setWindowCGRect(panelRect);
    const uint64_t slot = panel.getArrangementID();
    for (uint64_t other : PanInfo::getRegisteredArrangementKeys()) {
        PanInfo right = PanInfo::getPanInfo(other);
        if (right.getArrangementID() > slot) {
            right.setWindowCGRect(right.getWindowCGRect().offsetBy(overflow, 0));
        }
    }
}

bool PanelWindowFitter::isWindowBeingProgrammaticallyResized(uint32_t windowID) {
    auto mark = programmaticResizeWindows.find(windowID);
    if (mark == programmaticResizeWindows.end()) {
        return false;
    }
    if (platform::dispatch::now() - mark->second < programmaticResizeIgnoreWindow) {
        return true;
    }
    programmaticResizeWindows.erase(mark);
    return false;
}

void PanelWindowFitter::cleanupProgrammaticResizeTracking() {
    const double now = platform::dispatch::now();
    std::erase_if(programmaticResizeWindows, [this, now](const auto& mark) {
        return !(now - mark.second < programmaticResizeIgnoreWindow);
    });
    std::erase_if(fitTargets, [this](const auto& fitted) {
        return !programmaticResizeWindows.contains(fitted.first);
    });
}

void PanelWindowFitter::learnApplicationMinimumSize(int32_t processID) {
    if (processID == 0) {
        return;
    }
    const std::string identifier = GetAppIdentifier(AppInfo::getBundle(processID), true);
    if (identifier.empty() || applicationMinimumSizes.count(identifier) > 0) {
        return;
    }
    const qvncore::Rectangle size = qvncore::Core::applicationMinimumSize(identifier);
    applicationMinimumSizes[identifier] = CGSize(size.width(), size.height());
}
