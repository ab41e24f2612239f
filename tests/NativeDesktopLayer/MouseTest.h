// Fixture for the mouse handlers: the placement fixture (one 1440 x 900 screen, a recording
// background window) with the simulated pointer, the tap and the panel-resize monitor, and a
// count of how often the overlap markers were hidden. Points given to the helpers are in the
// model's top-left space and converted to pointer positions.
#pragma once

#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "platform/sim/SimulatedInput.h"
#include "qvncore/AudioPlayer.h"

#include "PlacementTest.h"

namespace quorvane::mouse {

using namespace quorvane::placement;
using platform::sim::SimulatedInput;
using qvnshared::TrackingAreas;

class MouseTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        ForegroundOverlapIndicator::shared().setHideAction([this] { ++overlapHides; });
        PanelResizeMonitor::shared();
        runUntilIdle();
    }

    static SimulatedInput& input() { return SimulatedInput::shared(); }
    static PanelResizeMonitor& monitor() { return PanelResizeMonitor::shared(); }

    // A model point (top-left space) as a pointer position.
    static CGPoint at(double x, double y) { return CGPoint(x, 900 - y); }

    // The middle of a panel's tracking area, as a pointer position.
    static CGPoint middleOf(uint64_t panelID, TrackingAreas area) {
        const CGRect rect = PanInfo::getPanInfo(panelID).getTrackingArea(area);
        return at(rect.midX(), rect.midY());
    }

    static int soundsPlayed(int sound) {
        int count = 0;
        for (const auto& request : qvncore::AudioPlayer::playedSounds()) {
            count += request.sound == sound ? 1 : 0;
        }
        return count;
    }

    int overlapHides = 0;
};

} // namespace quorvane::mouse
