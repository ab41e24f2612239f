#pragma once

// The mouse handler of the dim strip in the left flyout of the first arrangement panel. The
// desktop layer draws the strip but ignores the mouse, so this handler turns a press on the
// strip and the drag that follows into the dim level: the top of the strip is no dimming, the
// bottom full dimming. Only the pointer's height counts, so a drag that wanders sideways off the
// strip still moves the level, and one that leaves it above or below holds it at the end.
//
// The level itself is the background layer's dim stepper; setting it redraws the dimming and
// the drawn slider.

#include "NativeDesktopLayer/DesktopControl/MouseEventHandler.h"
#include "platform/Geometry.h"

#include <optional>

class DimmerSliderHandler final : public MouseEventHandler {
public:
    static DimmerSliderHandler& shared();

    DimmerSliderHandler();
    ~DimmerSliderHandler() override;
    DimmerSliderHandler(const DimmerSliderHandler&) = delete;
    DimmerSliderHandler& operator=(const DimmerSliderHandler&) = delete;

    // MouseEventHandler.
    int priority() const override { return 100; }
    // On the strip, nothing covering it, and the flyout that holds it laid out.
    bool canHandle(platform::CGPoint point) override;
    std::vector<platform::CGRect> pressRegions() override;
    bool handleMouseDown(platform::CGPoint point) override;
    bool handleMouseDragged(platform::CGPoint point) override;
    bool handleMouseUp(platform::CGPoint point) override;
    bool handleLostMouseUp(platform::CGPoint lastSeen) override;

    // The dim step for a pointer height on a strip (bottom-left space): 0 at its top edge, the
    // maximum at its bottom edge, halves rounded away from zero. None for a strip without height.
    static std::optional<int> stepForHeight(double y, const platform::CGRect& strip, int maximum);

    bool isTrackingDrag = false;

private:
    // The strip of slot 1 in the bottom-left space; none without a registered slot 1 or with an
    // empty strip.
    static std::optional<platform::CGRect> dimmerSliderRegion();
    static bool isDimmerSliderRegion(platform::CGPoint point);
    static bool isFlyoutVisible();
    static void updateDimmer(platform::CGPoint point);
};
