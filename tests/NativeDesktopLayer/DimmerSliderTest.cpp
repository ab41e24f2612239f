// The dim strip of the first panel, pressed and dragged through the simulated pointer.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "QvnShared/ModelState.h"

#include "MouseTest.h"

namespace quorvane::mouse {
namespace {

const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);

class DimmerSliderTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        PanelButtonHandler::shared();
        DimmerSliderHandler::shared();
        runUntilIdle();
        level().setCurrentStep(30);
    }

    static DimmerSliderHandler& slider() { return DimmerSliderHandler::shared(); }
    static qvncore::utilities::Stepper& level() {
        return BackgroundLayerController::shared().dimStepper;
    }
    // The strip of slot 1 as the pointer sees it.
    static CGRect strip() {
        return PanInfo::getPanInfo(slot(1))
            .getTrackingArea(TrackingAreas::dimmerSlider)
            .yFlipped(900);
    }
    static void setArea(uint64_t panel, TrackingAreas area, Rect rect) {
        qvnshared::detail::modelState().panInfoMap.at(panel).trackingAreas[static_cast<size_t>(
            area)] = rect;
    }
};

TEST(DimmerSliderStepTest, PointerHeightMapsToTheDimStep) {
    const CGRect strip(10, 100, 8, 200);
    struct Case {
        double y;
        int step;
    };
    const std::vector<Case> cases = {
        {300, 0},   // top edge: no dimming
        {100, 100}, // bottom edge: full dimming
        {200, 50},  // halfway
        {199, 51},  // 99 above the bottom: 50.5, rounded away from zero
        {201, 50},  // 101 above the bottom: 49.5, rounded away from zero
        {500, 0},   // above the strip
        {-40, 100}, // below it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DimmerSliderHandler::stepForHeight(c.y, strip, 100), c.step) << c.y;
    }
    EXPECT_EQ(DimmerSliderHandler::stepForHeight(150, CGRect(10, 100, 8, 0), 100), std::nullopt);
}

TEST_F(DimmerSliderTest, APressAndItsDragSetTheLevelFromThePointersHeight) {
    makeArrangement({kLeft, kRight});
    const CGRect s = strip();
    ASSERT_FALSE(s.isEmpty());
    const double x = s.midX();
    EXPECT_TRUE(PanelHoverQueries::current().dimmerSliderCanHandle(CGPoint(x, s.midY())))
        << "the desktop layer's click test asks the strip's handler";

    EXPECT_FALSE(input().pressLeft(CGPoint(x, s.minY()))) << "the press is taken";
    EXPECT_EQ(level().currentStep(), 100);
    EXPECT_EQ(input().activationRequests, 1);
    EXPECT_FALSE(input().dragLeft(CGPoint(x, s.midY())));
    EXPECT_EQ(level().currentStep(), 50);
    input().dragLeft(CGPoint(x, s.maxY() + 60));
    EXPECT_EQ(level().currentStep(), 0) << "above the strip holds the top";
    input().dragLeft(CGPoint(x, s.minY() - 60));
    EXPECT_EQ(level().currentStep(), 100) << "below it holds the bottom";
    // Far off to the side only the height counts.
    input().dragLeft(CGPoint(x + 500, s.midY()));
    EXPECT_EQ(level().currentStep(), 50);
    EXPECT_FALSE(input().releaseLeft(CGPoint(x + 500, s.maxY())));
    EXPECT_EQ(level().currentStep(), 0) << "the release sets the level too";
    EXPECT_FALSE(slider().isTrackingDrag);

    // Dragging afterwards, without a press, leaves it alone.
    EXPECT_FALSE(slider().handleMouseDragged(CGPoint(x, s.minY())));
    EXPECT_FALSE(slider().handleMouseUp(CGPoint(x, s.minY())));
    EXPECT_EQ(level().currentStep(), 0);
}

TEST_F(DimmerSliderTest, ALostReleaseEndsTheDragWhereItWasLastSeen) {
    makeArrangement({kLeft, kRight});
    const CGRect s = strip();
    ASSERT_FALSE(input().pressLeft(CGPoint(s.midX(), s.minY()))) << "the press is taken";
    input().dragLeft(CGPoint(s.midX(), s.midY()));
    ASSERT_EQ(level().currentStep(), 50);
    input().loseRelease();
    // The next press, far above the strip's top, has nothing to do with the lost drag.
    input().pressLeft(CGPoint(s.midX() + 600, s.maxY() + 100));
    EXPECT_EQ(level().currentStep(), 50) << "the level stays where the drag left it";
    EXPECT_FALSE(slider().isTrackingDrag);
}

TEST_F(DimmerSliderTest, PressesTheStripCannotTakePassOn) {
    enum class Setup { noPanel, unregisteredSlot, emptyStrip, noLeftColumn, covered };
    for (const Setup setup : {Setup::noPanel, Setup::unregisteredSlot, Setup::emptyStrip,
                              Setup::noLeftColumn, Setup::covered}) {
        makeArrangement({kLeft});
        const CGPoint point(strip().midX(), strip().midY());
        switch (setup) {
        case Setup::noPanel:
            PanInfo::setArrangementCount(0);
            break;
        case Setup::unregisteredSlot:
            PanInfo::getPanInfo(slot(1)).eraseContainerEntry();
            break;
        case Setup::emptyStrip:
            setArea(slot(1), TrackingAreas::dimmerSlider, Rect());
            break;
        case Setup::noLeftColumn:
            setArea(slot(1), TrackingAreas::leftColumn, Rect(0, 135, 0, 540));
            break;
        case Setup::covered:
            startApp(6100, "com.example.cover");
            trackWindow(6100, CGRect(point.x - 50, 900 - point.y - 50, 100, 100));
            break;
        }
        EXPECT_FALSE(slider().canHandle(point)) << static_cast<int>(setup);
        EXPECT_TRUE(input().pressLeft(point)) << static_cast<int>(setup);
        EXPECT_TRUE(input().releaseLeft(point));
        EXPECT_EQ(level().currentStep(), 30) << static_cast<int>(setup);
        EXPECT_FALSE(slider().isTrackingDrag);
    }
}

TEST_F(DimmerSliderTest, TheTapAsksTheSliderAfterThePanelButtonsAndTheEdgeResize) {
    const auto& handlers = MouseEventTapManager::shared().handlers();
    ASSERT_EQ(handlers.size(), 3u);
    EXPECT_EQ(handlers[2], &slider());
    EXPECT_EQ(slider().priority(), 100);
}

} // namespace
} // namespace quorvane::mouse
