#include "MouseTest.h"

#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"

namespace quorvane::mouse {
namespace {

const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);

class PanelHoverTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        PanelButtonHandler::shared();
        runUntilIdle();
    }

    static PanelButtonHandler& buttons() { return PanelButtonHandler::shared(); }

    // Moves the pointer and lets the throttled dispatch run; answers the hover redraws asked
    // for by that move.
    int moveTo(CGPoint point) {
        const int before = background().count("requestHoverRedraw");
        input().movePointer(point);
        advance(0.05);
        return background().count("requestHoverRedraw") - before;
    }
};

TEST_F(PanelHoverTest, RedrawsOnlyWhenTheHoveredThingsChange) {
    makeArrangement({kLeft, kRight});
    const CGPoint button = middleOf(slot(2), TrackingAreas::restoreButton);

    EXPECT_EQ(moveTo(button), 1) << "entering the button";
    EXPECT_TRUE(buttons().isButtonHovered(slot(2), TrackingAreas::restoreButton));
    EXPECT_FALSE(buttons().isButtonHovered(slot(1), TrackingAreas::restoreButton))
        << "the same area of another panel";
    EXPECT_EQ(buttons().hoveredButtonTracking(slot(2)), TrackingAreas::restoreButton);
    EXPECT_EQ(buttons().hoveredButtonTracking(slot(1)), std::nullopt);

    EXPECT_EQ(moveTo(CGPoint(button.x + 3, button.y - 2)), 0) << "moving inside it";
    EXPECT_EQ(buttons().currentHoverLocation(), CGPoint(button.x + 3, button.y - 2));

    // Out of the button but still in its group, above the buttons.
    EXPECT_EQ(moveTo(at(731 + 432 - 100, 135 - 46)), 1) << "leaving it";
    EXPECT_FALSE(buttons().hoveredButton.has_value());
    EXPECT_EQ(buttons().hoverRegions.winGroupPanelID, slot(2));
}

TEST_F(PanelHoverTest, MovingIntoAWindowClearsOnce) {
    makeArrangement({kLeft, kRight});
    moveTo(middleOf(slot(1), TrackingAreas::restoreButton));
    ASSERT_TRUE(buttons().hoveredButton.has_value());

    EXPECT_EQ(moveTo(at(400, 400)), 1);
    EXPECT_FALSE(buttons().currentHoverLocation().has_value());
    EXPECT_FALSE(buttons().hoveredButton.has_value());
    EXPECT_EQ(buttons().hoverRegions, HoverRegions());
    EXPECT_EQ(moveTo(at(410, 400)), 0);
    EXPECT_EQ(moveTo(at(5, 5)), 0) << "off the arrangement, already clear";
}

TEST_F(PanelHoverTest, ChromeUnderAnotherWindowClearsOnce) {
    makeArrangement({kLeft, kRight});
    const CGPoint button = middleOf(slot(2), TrackingAreas::pinButton);
    moveTo(button);
    ASSERT_TRUE(buttons().hoveredButton.has_value());
    startApp(4600, "com.example.other");
    trackWindow(4600, CGRect(1000, 50, 300, 300));

    EXPECT_EQ(moveTo(button), 1);
    EXPECT_FALSE(buttons().hoveredButton.has_value());
    EXPECT_EQ(moveTo(CGPoint(button.x + 1, button.y)), 0);
}

TEST_F(PanelHoverTest, RegionsBelongToTheirOwnSlot) {
    makeArrangement({kLeft, kRight});
    moveTo(middleOf(slot(1), TrackingAreas::dimmerSlider));
    EXPECT_EQ(buttons().hoverRegions, (HoverRegions{slot(1), std::nullopt, std::nullopt}));

    moveTo(middleOf(slot(2), TrackingAreas::buttonGroup));
    EXPECT_EQ(buttons().hoverRegions, (HoverRegions{std::nullopt, slot(2), std::nullopt}));

    moveTo(middleOf(slot(2), TrackingAreas::removePanelButton));
    EXPECT_EQ(buttons().hoverRegions, (HoverRegions{std::nullopt, std::nullopt, slot(2)}));
    EXPECT_TRUE(buttons().isButtonHovered(slot(2), TrackingAreas::removePanelButton));
}

TEST_F(PanelHoverTest, TrayItemsAreHoveredByIndex) {
    makeArrangement({kLeft, kRight});
    startApp(4601, "com.example.tray");
    PanInfo::addWindowID(slot(1), trackWindow(4601, CGRect(kLeft)));
    PanInfo panel = PanInfo::getPanInfo(slot(1));
    panel.addWindowInTray(CGRect(300, 700, 40, 40));
    panel.addWindowInTray(CGRect(350, 700, 40, 40));

    EXPECT_EQ(moveTo(at(370, 720)), 1);
    EXPECT_TRUE(buttons().isTrayItemHovered(slot(1), 1));
    EXPECT_FALSE(buttons().isTrayItemHovered(slot(1), 0));
    EXPECT_EQ(buttons().hoveredTrayIndex(slot(1)), 1);
    EXPECT_EQ(moveTo(at(320, 720)), 1);
    EXPECT_EQ(buttons().hoveredTrayIndex(slot(1)), 0);
}

TEST_F(PanelHoverTest, WithoutPanelsEveryMoveClearsOnceThenNothing) {
    makeArrangement({kLeft});
    moveTo(middleOf(slot(1), TrackingAreas::restoreButton));
    ASSERT_TRUE(buttons().hoveredButton.has_value());
    PanInfo::getPanInfo(slot(1)).eraseContainerEntry();
    PanInfo::setArrangementCount(0);

    EXPECT_EQ(moveTo(at(300, 300)), 1);
    EXPECT_EQ(moveTo(at(310, 300)), 0);
    EXPECT_FALSE(buttons().currentHoverLocation().has_value());
}

TEST_F(PanelHoverTest, AnEdgePressClearsTheHoverState) {
    makeArrangement({kLeft, kRight});
    moveTo(middleOf(slot(2), TrackingAreas::restoreButton));
    ASSERT_TRUE(buttons().hoveredButton.has_value());
    input().pressLeft(middleOf(slot(1), TrackingAreas::rightEdge));
    EXPECT_FALSE(buttons().hoveredButton.has_value());
    EXPECT_FALSE(buttons().currentHoverLocation().has_value());
    input().releaseLeft(middleOf(slot(1), TrackingAreas::rightEdge));
}

// The layer's window takes no input, so its help texts come from the hover path: after Qt's
// pause, for what is under the pointer, gone when the pointer leaves the chrome.
TEST_F(PanelHoverTest, TheChromesHelpTextShowsAfterAPauseAndGoesWithThePointer) {
    makeArrangement({kLeft, kRight});
    DimmerSliderHandler::shared();
    auto shown = [] {
        return buttons().shownTooltip();
    };

    moveTo(middleOf(slot(2), TrackingAreas::restoreButton));
    EXPECT_EQ(shown(), "") << "not at once";
    advance(0.7);
    const std::string popOut = shown();
    EXPECT_NE(popOut, "");
    EXPECT_EQ(popOut, background().panelButtonTooltipText(TrackingAreas::restoreButton,
                                                          PanInfo::getPanInfo(slot(2))));

    moveTo(middleOf(slot(1), TrackingAreas::dimmerSlider));
    EXPECT_EQ(shown(), "") << "another text waits its own pause";
    advance(0.7);
    EXPECT_EQ(shown(), BackgroundWindow::desktopDimSliderTooltipText());

    moveTo(at(400, 400)); // into the panel's window
    EXPECT_EQ(shown(), "") << "at once";

    // Leaving before the pause is over shows nothing.
    moveTo(middleOf(slot(2), TrackingAreas::restoreButton));
    moveTo(at(5, 5));
    advance(1);
    EXPECT_EQ(shown(), "");
}

// A help text says what the thing under the pointer does: the frame's own text over the frame,
// and none over what does nothing on a press (the glass between and around buttons, an empty
// tray).
TEST_F(PanelHoverTest, OnlyTheFrameShowsTheFramesHelpText) {
    makeArrangement({kLeft, kRight});
    DimmerSliderHandler::shared();
    struct Case {
        const char* name;
        CGPoint point;
        std::string text;
    };
    const double rightOfRight = kRight.x + kRight.width;
    const double leftColumn = kLeft.x - 30;
    const Case cases[] = {
        {"between the thumbnail and pop-out buttons", at(rightOfRight - 74, kRight.y - 26), ""},
        {"above the top buttons, in their group", at(rightOfRight - 94, kRight.y - 48), ""},
        {"between the dim strip and the Save button", at(leftColumn, kLeft.y + kLeft.height - 74),
         ""},
        {"over the empty tray", at(kLeft.x + kLeft.width / 2, kLeft.y + kLeft.height + 42), ""},
        {"on the frame beside the window", at(kLeft.x + kLeft.width + 5, 400),
         BackgroundWindow::panelFrameTooltipText()},
        {"on the frame above the window", at(kLeft.x + 200, kLeft.y - 5),
         BackgroundWindow::panelFrameTooltipText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moveTo(at(5, 5));
        moveTo(c.point);
        advance(0.7);
        EXPECT_EQ(buttons().shownTooltip(), c.text);
    }
}

// A press on a control puts its help text away, also one still waiting for its pause: the
// control may go with the press ("−" takes its panel away) while the pointer rests.
TEST_F(PanelHoverTest, APressOnAControlPutsItsHelpTextAway) {
    makeArrangement({kLeft, kRight});
    auto shown = [] {
        return buttons().shownTooltip();
    };
    const CGPoint remove = middleOf(slot(2), TrackingAreas::removePanelButton);
    moveTo(remove);
    advance(0.7);
    ASSERT_EQ(shown(), background().panelButtonTooltipText(TrackingAreas::removePanelButton,
                                                           PanInfo::getPanInfo(slot(2))));
    input().pressLeft(remove);
    input().releaseLeft(remove);
    advance(0.05);
    EXPECT_EQ(shown(), "");
    advance(2);
    EXPECT_EQ(shown(), "") << "nor does it come back while the pointer rests";

    makeArrangement({kLeft, kRight});
    moveTo(at(5, 5));
    moveTo(remove);
    input().pressLeft(remove);
    input().releaseLeft(remove);
    advance(2);
    EXPECT_EQ(shown(), "") << "pressed before its pause was over";
}

// A press on the dim strip or a panel edge starts a drag of that control, which another handler
// than the buttons' takes: the help text goes at the press all the same, also one still waiting
// for its pause, and stays away while the control follows the pointer. After the release the
// next movement on the chrome brings it back after the pause, as any hover does.
TEST_F(PanelHoverTest, ADraggedControlsHelpTextGoesAtThePressUntilTheDragEnds) {
    struct Case {
        const char* name;
        TrackingAreas area;
        // One step of the drag, in the pointer's space.
        CGPoint step;
        std::string text;
    };
    const Case cases[] = {
        {"dim strip", TrackingAreas::dimmerSlider, CGPoint(0, -20),
         BackgroundWindow::desktopDimSliderTooltipText()},
        {"panel edge", TrackingAreas::rightEdge, CGPoint(-20, 0),
         BackgroundWindow::panelFrameTooltipText()},
    };
    DimmerSliderHandler::shared();
    auto shown = [] {
        return buttons().shownTooltip();
    };
    for (const Case& c : cases) {
        for (const bool shownBeforeThePress : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (shownBeforeThePress ? ", its text shown" : ", its text waiting"));
            makeArrangement({kLeft, kRight});
            moveTo(at(5, 5));
            const CGPoint press = middleOf(slot(1), c.area);
            moveTo(press);
            if (shownBeforeThePress) {
                advance(0.7);
                ASSERT_EQ(shown(), c.text);
            }

            input().pressLeft(press);
            MouseEventHandler* const dragged = MouseEventTapManager::shared().activeHandler();
            ASSERT_NE(dragged, nullptr);
            ASSERT_NE(dragged, &buttons()) << "the control's own handler took the press";
            EXPECT_EQ(shown(), "") << "at the press";
            CGPoint point = press;
            for (int step = 0; step < 3; ++step) {
                point = CGPoint(point.x + c.step.x, point.y + c.step.y);
                input().dragLeft(point);
                advance(0.7);
                EXPECT_EQ(shown(), "") << "through the drag, step " << step;
            }
            input().releaseLeft(point);
            ASSERT_EQ(MouseEventTapManager::shared().activeHandler(), nullptr);
            advance(1);
            EXPECT_EQ(shown(), "") << "the release alone, as after a click on a button";

            // Onto the control where it is now, with the areas the layer computes anew as it
            // draws the panels' new sizes.
            for (const uint64_t panel : PanInfo::getAllArrangementKeys()) {
                PanInfo::getPanInfo(panel).calcTrackingAreas();
            }
            moveTo(middleOf(slot(1), c.area));
            advance(0.7);
            EXPECT_EQ(shown(), c.text) << "a movement after the release";
            input().movePointer(at(5, 5));
            advance(0.05);
        }
    }
}

} // namespace
} // namespace quorvane::mouse
