// Fixture for the mouse handlers: the placement fixture (one 1440 x 900 screen, a recording
// background window) with the simulated pointer, the tap, the panel-button handler and the
// panel-resize monitor (registered in the program's order), and a
// planted overlap marker that shows whether the markers were hidden since. Points given to the
// helpers are in the model's top-left space and converted to pointer positions.
#pragma once

#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelMouseHandlers.h"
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
        if (withoutTap_) {
            input().setTapCreationFails(true);
        }
        PanelMouseHandlers::registerInProgramOrder();
        runUntilIdle();
    }

    // Set by a fixture's constructor: the program runs without a tap, as when another client
    // holds the button grab.
    bool withoutTap_ = false;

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

    // A marker as a recomputation would store it; hiding the markers removes it.
    static void plantOverlapMarker() {
        ForegroundFeedbackState::overlapIndicators() = {
            Overlap{static_cast<int64_t>(slot(1)), TrackingAreas::leftEdge}};
    }
    static bool overlapMarkersHidden() {
        return ForegroundFeedbackState::overlapIndicators().empty();
    }
};

} // namespace quorvane::mouse
