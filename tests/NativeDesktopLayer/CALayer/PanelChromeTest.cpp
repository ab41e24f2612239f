#include "DesktopLayerTest.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "NativeDesktopLayer/CALayer/LayerRegistry.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "platform/NSScreen.h"
#include "platform/sim/SimulatedInput.h"
#include "qvncore/WorkspaceManager.h"

namespace quorvane::layer {
namespace {

using qvnshared::TrackingAreas;
using Corners = NeighborCornerRoundingSnapshot;

class PanelChromeTest : public DesktopLayerTest {
protected:
    static std::string button(uint64_t panel, ViewTag::ViewType type, TrackingAreas area) {
        return ViewTag::makeIdentifier(static_cast<int64_t>(panel), type, area);
    }
    static std::shared_ptr<platform::NSImageView> icon(uint64_t panel, TrackingAreas area) {
        return std::dynamic_pointer_cast<platform::NSImageView>(
            view(button(panel, ViewTag::ViewType::buttonIcon, area)));
    }
    static std::shared_ptr<CALayer> shape(uint64_t panel, TrackingAreas area) {
        return containerLayer(panel, "buttonShape_" + id(panel) + "_" +
                                         std::to_string(static_cast<int>(area)));
    }
    // Points at the left column, which shows every button of every panel.
    void showAllButtons() {
        pass();
        pointAt(slot(1), TrackingAreas::leftColumn);
        pass(true);
    }
};

PanelLayout layoutAt(double x, double y, double width, double height) {
    PanelLayout layout;
    static int64_t next = 100;
    layout.panelID = next++;
    layout.arrangementID = 1;
    layout.panelRect = CGRect(x, y, width, height);
    return layout;
}

TEST(NeighborCornersTest, TouchingPanelsSquareTheirSharedCorners) {
    struct Case {
        const char* name;
        CGRect left;
        CGRect right;
        Corners leftCorners;
        Corners rightCorners;
    };
    const std::vector<Case> cases = {
        {"level, 2 apart", CGRect(0, 0, 100, 300), CGRect(102, 0, 100, 300),
         Corners{true, false, true, false}, Corners{false, true, false, true}},
        {"right one 5 higher", CGRect(0, 0, 100, 300), CGRect(102, 0, 100, 305),
         Corners{true, true, true, false}, Corners{true, true, false, true}},
        {"3 apart", CGRect(0, 0, 100, 300), CGRect(103, 0, 100, 300), Corners{}, Corners{}},
        {"overlapping by 2", CGRect(0, 0, 100, 300), CGRect(98, 0, 100, 300),
         Corners{true, false, true, false}, Corners{false, true, false, true}},
    };
    for (const Case& c : cases) {
        const PanelLayout left =
            layoutAt(c.left.minX(), c.left.minY(), c.left.width(), c.left.height());
        PanelLayout right =
            layoutAt(c.right.minX(), c.right.minY(), c.right.width(), c.right.height());
        right.arrangementID = 2;
        const auto corners = BackgroundWindow::computeNeighborRoundedCorners({left, right});
        EXPECT_EQ(corners.at(left.panelID), c.leftCorners) << c.name;
        EXPECT_EQ(corners.at(right.panelID), c.rightCorners) << c.name;
    }
}

TEST_F(PanelChromeTest, FrameCornersFollowNeighboursAndOpenFlyouts) {
    standardArrangement(2);
    pass();
    auto states = window().buildPanelRenderStates(false);
    ASSERT_EQ(states.size(), 2u);
    using RC = BackgroundWindow::RoundedCorners;
    EXPECT_EQ(window().determineRoundedCorners(states[0], false), (RC{true, false, true, false}));
    EXPECT_EQ(window().determineRoundedCorners(states[1], false), (RC{false, true, false, true}));
    // The left flyout squares the left corners, the top group the top-right one and the
    // add/remove flyout the bottom-right one of the rightmost panel.
    EXPECT_EQ(window().determineRoundedCorners(states[0], true), (RC{false, false, false, false}));
    states[1].hover.topButtonsVisible = true;
    states[1].hover.addRemoveVisible = true;
    EXPECT_EQ(window().determineRoundedCorners(states[1], false), (RC{false, false, false, false}));
}

TEST_F(PanelChromeTest, ASinglePanelHasItsFrameRingAndOutline) {
    standardArrangement(1);
    windowInPanel(slot(1), 700, "Editor");
    pass();
    const auto glass = view("panelFrameGlass_" + id(slot(1)));
    ASSERT_TRUE(glass);
    EXPECT_FALSE(glass->isHidden());
    const CGRect panelRect = flipped(PanInfo::getPanInfo(slot(1)).getPanelCGRect());
    const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(1)).getWindowCGRect());
    EXPECT_EQ(glass->frame(), panelRect);
    EXPECT_EQ(glass->toolTip, BackgroundWindow::panelFrameTooltipText());
    // The glass shows only in the ring: its mask leaves the window area out.
    const auto mask = std::dynamic_pointer_cast<platform::CAShapeLayer>(glass->layer()->mask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->fillRule, platform::CAFillRule::evenOdd);
    QPainterPath ring = mask->path;
    ring.setFillRule(Qt::OddEvenFill);
    EXPECT_TRUE(ring.contains(QPointF(5, panelRect.height() / 2)));
    EXPECT_FALSE(ring.contains(QPointF(panelRect.width() / 2, panelRect.height() / 2)));
    // All four outer corners rounded: the very corner is outside.
    EXPECT_FALSE(ring.contains(QPointF(1, 1)));

    const auto stroke = std::dynamic_pointer_cast<platform::CAShapeLayer>(
        containerLayer(slot(1), "frameStroke_" + id(slot(1))));
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->zPosition, -10);
    EXPECT_FALSE(stroke->fillColor.has_value());
    EXPECT_EQ(stroke->strokeColor, DesignSystem::Colors::Panel::border());
    EXPECT_TRUE(stroke->path.boundingRect().contains(
        QRectF(windowRect.minX(), windowRect.minY(), windowRect.width(), windowRect.height())));
    // A panel with a visible window shows no logo.
    const auto logo = containerLayer(slot(1), "logoLayer_" + id(slot(1)));
    EXPECT_TRUE(!logo || logo->isHidden);
}

TEST_F(PanelChromeTest, TheLogoShowsInAPanelWithoutAVisibleWindowScaledToItsWidth) {
    struct Case {
        int width;
        double logoWidth;
    };
    for (const Case c : {Case{280, 224}, Case{980, 320}}) {
        // A panel rectangle c.width + 20 wide, holding only a minimized window.
        makeArrangement({Rect(200, 150, c.width - 20, 500)});
        const uint32_t minimized = windowInPanel(slot(1), 700, "Editor");
        desktop().setMinimized(minimized, true);
        pass();
        const auto logo = containerLayer(slot(1), "logoLayer_" + id(slot(1)));
        ASSERT_TRUE(logo) << c.width;
        EXPECT_FALSE(logo->isHidden);
        EXPECT_NEAR(logo->frame.width(), c.logoWidth, 1.0) << c.width;
        EXPECT_FLOAT_EQ(logo->opacity, 0.7f);
        const CGRect panel = flipped(PanInfo::getPanInfo(slot(1)).getPanelCGRect());
        EXPECT_NEAR(logo->frame.midX(), panel.midX(), 1.0);
        EXPECT_NEAR(logo->frame.midY(), panel.midY(), 1.0);

        desktop().setMinimized(minimized, false);
        window().cleanupAllPanels();
        pass();
        EXPECT_TRUE(containerLayer(slot(1), "logoLayer_" + id(slot(1))) == nullptr ||
                    containerLayer(slot(1), "logoLayer_" + id(slot(1)))->isHidden);
        PanInfo::eraseContainerEntry(slot(1));
        window().cleanupAllPanels();
    }
}

// Where a panel shows no window, the desktop's own picture covers the panel's hole in the
// dimming, as the picture lies on the screen there and at any pixel density of the picture:
// through the hole a window lying behind the layer would show instead of the logo. A panel that
// shows a window leaves it seen through its hole, as the empty panel does once a window came.
TEST_F(PanelChromeTest, AnEmptyPanelShowsTheDesktopsPictureWhereItsWindowWouldBe) {
    // Each point of the screen in its own colour.
    const auto colourAt = [](int x, int y) {
        return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8));
    };
    // The dimming with its holes, and the chrome.
    const auto draw = [] {
        window().requestFullRedraw(true);
        advance(0.05);
        runUntilIdle();
    };
    int32_t pid = 700;
    for (const int density : {1, 2}) {
        const CGRect screen = platform::NSScreen::main()->frame;
        QImage picture(static_cast<int>(screen.width()) * density,
                       static_cast<int>(screen.height()) * density, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, colourAt(x / density, y / density));
            }
        }
        desktop().setDesktopBackground(picture);
        standardArrangement(2);
        windowInPanel(slot(1), pid++, "Editor");
        draw();

        // Near the corners of the empty panel's window area (top-left based, as the layer's
        // picture is).
        const CGRect empty = PanInfo::getPanInfo(slot(2)).getWindowCGRect();
        const std::vector<QPoint> inEmpty{
            QPoint(static_cast<int>(empty.minX()) + 20, static_cast<int>(empty.minY()) + 20),
            QPoint(static_cast<int>(empty.maxX()) - 20, static_cast<int>(empty.maxY()) - 20)};
        const CGRect shown = PanInfo::getPanInfo(slot(1)).getWindowCGRect();
        QImage layer = window().snapshot();
        for (const QPoint& point : inEmpty) {
            EXPECT_EQ(layer.pixel(point), colourAt(point.x(), point.y()))
                << "density " << density << " at " << point.x() << ", " << point.y();
        }
        EXPECT_EQ(
            qAlpha(layer.pixel(static_cast<int>(shown.midX()), static_cast<int>(shown.midY()))), 0)
            << "density " << density;

        windowInPanel(slot(2), pid++, "Mail");
        draw();
        layer = window().snapshot();
        for (const QPoint& point : inEmpty) {
            EXPECT_EQ(qAlpha(layer.pixel(point)), 0) << "density " << density << " with a window";
        }

        PanInfo::eraseContainerEntry(slot(2));
        PanInfo::eraseContainerEntry(slot(1));
        window().cleanupAllPanels();
    }
}

// A new desktop picture (a wallpaper set by the person, or by the program as a workspace opens)
// shows in an empty panel at once: the panel, whose windows did not change, kept showing the
// picture it had read before, the old wallpaper undimmed amid the new one.
TEST_F(PanelChromeTest, AnEmptyPanelShowsANewDesktopPictureAtOnce) {
    const CGRect screen = platform::NSScreen::main()->frame;
    const auto plainPicture = [&](QRgb colour) {
        QImage picture(static_cast<int>(screen.width()), static_cast<int>(screen.height()),
                       QImage::Format_RGB32);
        picture.fill(colour);
        return picture;
    };
    const QRgb before = qRgb(0x3a, 0x6e, 0xa5);
    const QRgb after = qRgb(0xe7, 0x6f, 0x51);
    desktop().setDesktopBackground(plainPicture(before));
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    window().requestFullRedraw(true);
    advance(0.05);
    runUntilIdle();
    const CGRect empty = PanInfo::getPanInfo(slot(2)).getWindowCGRect();
    const QPoint inEmpty(static_cast<int>(empty.midX()), static_cast<int>(empty.minY()) + 20);
    ASSERT_EQ(window().snapshot().pixel(inEmpty), before);

    desktop().setDesktopBackground(plainPicture(after));
    advance(0.05);
    runUntilIdle();
    EXPECT_EQ(window().snapshot().pixel(inEmpty), after);
}

TEST_F(PanelChromeTest, TheTitleIsOnSlotOneOnlyAndShowsWithTheLeftFlyout) {
    standardArrangement(2);
    pass();
    const std::string title =
        ViewTag::makeIdentifier(static_cast<int64_t>(slot(1)), ViewTag::ViewType::title);
    auto field = std::dynamic_pointer_cast<platform::NSTextField>(view(title));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->stringValue(), "Untitled");
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(
        view(ViewTag::makeIdentifier(static_cast<int64_t>(slot(2)), ViewTag::ViewType::title)),
        nullptr);
    EXPECT_EQ(field->frame(),
              flipped(PanInfo::getPanInfo(slot(1)).getTrackingArea(TrackingAreas::topBarLabel)));
    EXPECT_EQ(field->font().pixelSize(), 14);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::CAGradientLayer>(field->layer()->mask));

    // The name of the core's current workspace, as opening or saving a workspace leaves it.
    qvncore::WorkspaceManager::updateCurrentWorkspace(
        [](qvncore::Workspace& w) { w.name = "Thesis \xff chapter 2"; });
    pointAt(slot(1), TrackingAreas::topBar);
    pass(true);
    EXPECT_FALSE(field->isHidden());
    // An invalid byte is repaired, not passed on.
    EXPECT_EQ(field->stringValue(), "Thesis \xef\xbf\xbd chapter 2");
}

TEST_F(PanelChromeTest, TheEightButtonsWithIconsTooltipsAndEnabledRules) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    showAllButtons();
    struct Case {
        uint64_t panel;
        TrackingAreas area;
        bool enabled;
        bool hasTooltip;
    };
    const std::vector<Case> cases = {
        // No Explorer window is connected to open.
        {slot(1), TrackingAreas::workspacesButton, false, true},
        {slot(1), TrackingAreas::saveButton, true, true},
        {slot(1), TrackingAreas::settingsButton, false, false},
        {slot(1), TrackingAreas::thumbnailButton, true, true},
        {slot(1), TrackingAreas::restoreButton, true, true},
        // Not a browser window.
        {slot(1), TrackingAreas::pinButton, false, true},
        // The empty panel.
        {slot(2), TrackingAreas::thumbnailButton, false, true},
        {slot(2), TrackingAreas::restoreButton, false, true},
        {slot(2), TrackingAreas::pinButton, false, true},
        // The standard row leaves no room at the right for another panel: the tooltip says so.
        {slot(2), TrackingAreas::splitButton, false, true},
        {slot(2), TrackingAreas::removePanelButton, true, true},
    };
    for (const Case& c : cases) {
        const int area = static_cast<int>(c.area);
        const auto image = icon(c.panel, c.area);
        ASSERT_TRUE(image) << area;
        EXPECT_FALSE(image->isHidden()) << area;
        EXPECT_FALSE(image->image().isNull()) << area;
        EXPECT_FLOAT_EQ(static_cast<float>(image->alphaValue()), c.enabled ? 1.0f : 0.4f) << area;
        EXPECT_EQ(image->contentTintColor(), QColor(Qt::white)) << area;
        EXPECT_EQ(!image->toolTip.empty(), c.hasTooltip) << area;
        const auto square = shape(c.panel, c.area);
        ASSERT_TRUE(square) << area;
        EXPECT_FLOAT_EQ(square->opacity, c.enabled ? 1.0f : 0.3f) << area;
        EXPECT_EQ(window().isButtonEnabled(PanInfo::getPanInfo(c.panel), c.area), c.enabled)
            << area;
        EXPECT_EQ(image->frame().width(), 32) << area;
    }
    // The add/remove flyout belongs to the rightmost panel only.
    EXPECT_EQ(icon(slot(1), TrackingAreas::splitButton), nullptr);
    // The left column belongs to slot 1 only.
    EXPECT_EQ(icon(slot(2), TrackingAreas::saveButton), nullptr);
}

TEST_F(PanelChromeTest, HoverHighlightsOnlyAnEnabledButton) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    showAllButtons();
    for (const uint64_t panel : {slot(1), slot(2)}) {
        hover().button = PanelButtonRef{static_cast<int64_t>(panel), TrackingAreas::restoreButton};
        pass(true);
        const bool enabled = panel == slot(1);
        EXPECT_EQ(
            shows(button(panel, ViewTag::ViewType::buttonHighlight, TrackingAreas::restoreButton)),
            enabled)
            << panel;
    }
    hover().button.reset();
    pass(true);
    EXPECT_FALSE(
        shows(button(slot(1), ViewTag::ViewType::buttonHighlight, TrackingAreas::restoreButton)));
}

// The real pointer this time: the panel-button handler's hover state is what the chrome shows.
TEST_F(PanelChromeTest, ThePointerOverAButtonHighlightsItThroughTheButtonHandler) {
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    pass();
    PanelButtonHandler::shared(); // takes the scripted pointer's place
    runUntilIdle();
    const std::string highlight =
        button(slot(1), ViewTag::ViewType::buttonHighlight, TrackingAreas::restoreButton);
    auto moveTo = [](CGPoint point) {
        platform::sim::SimulatedInput::shared().movePointer(point);
        advance(0.05);
    };
    auto middle = [](uint64_t panel, TrackingAreas area) {
        const CGRect r =
            PanInfo::getPanInfo(panel).getTrackingArea(area).yFlipped(mainScreenHeight());
        return CGPoint(r.midX(), r.midY());
    };

    moveTo(middle(slot(1), TrackingAreas::restoreButton));
    EXPECT_TRUE(PanelHoverQueries::current().isButtonHovered(static_cast<int64_t>(slot(1)),
                                                             TrackingAreas::restoreButton));
    EXPECT_TRUE(shows(highlight));
    EXPECT_TRUE(shows(button(slot(1), ViewTag::ViewType::buttonIcon, TrackingAreas::pinButton)))
        << "the button group's flyout is open";
    saveScreenshot(composedScreen(), "pointer_over_restore_button");

    // Into the panel's window: nothing is hovered and the flyout closes.
    moveTo(middle(slot(1), TrackingAreas::windowInnerArea));
    EXPECT_FALSE(PanelHoverQueries::current().currentHoverLocation().has_value());
    EXPECT_FALSE(shows(highlight));
    EXPECT_FALSE(shows(button(slot(1), ViewTag::ViewType::buttonIcon, TrackingAreas::pinButton)));
}

TEST_F(PanelChromeTest, PinButtonOverADisconnectedBrowserIsRed) {
    standardArrangement(1);
    startApp(900, "org.mozilla.firefox");
    const uint32_t browser = windowInPanel(slot(1), 900, "Firefox");
    windowInPanel(slot(1), 901, "Notes");
    WinInfo::setZOrder(browser, 9);
    const PanInfo panel = PanInfo::getPanInfo(slot(1));
    EXPECT_EQ(window().getButtonStyle(panel, TrackingAreas::pinButton), ButtonStyle::disconnected);
    EXPECT_FALSE(window().isButtonEnabled(panel, TrackingAreas::pinButton));
    EXPECT_EQ(window().getButtonStyle(panel, TrackingAreas::restoreButton), ButtonStyle::normal);
    EXPECT_NE(iconColor(ButtonStyle::disconnected), QColor(Qt::white));
    // Two visible windows (three counted: the main window is in the tray too).
    EXPECT_EQ(window()
                  .panelButtonTooltipText(TrackingAreas::pinButton, panel)
                  .rfind("Keeps multiple browser windows", 0),
              0u);
    showAllButtons();
    EXPECT_EQ(icon(slot(1), TrackingAreas::pinButton)->contentTintColor(),
              iconColor(ButtonStyle::disconnected));
}

TEST_F(PanelChromeTest, TopFlyoutJoinsTheTopBarWhileTheLeftFlyoutIsOpen) {
    standardArrangement(1);
    pass();
    pointAt(slot(1), TrackingAreas::buttonGroup);
    pass(true);
    auto glass = view("topFlyoutGlass_" + id(slot(1)));
    ASSERT_TRUE(glass);
    EXPECT_FALSE(glass->isHidden());
    EXPECT_EQ(glass->layer()->maskedCorners,
              platform::kCALayerMaxXMaxYCorner | platform::kCALayerMinXMaxYCorner);
    EXPECT_EQ(glass->layer()->zPosition, 7);
    pointAt(slot(1), TrackingAreas::leftColumn);
    pass(true);
    EXPECT_EQ(glass->layer()->maskedCorners, platform::kCALayerMaxXMaxYCorner);
    // The joined outline starts at the group's left edge, on the top bar.
    const auto stroke = std::dynamic_pointer_cast<platform::CAShapeLayer>(
        containerLayer(slot(1), "topFlyoutStroke_" + id(slot(1))));
    ASSERT_TRUE(stroke);
    const CGRect group =
        flipped(PanInfo::getPanInfo(slot(1)).getTrackingArea(TrackingAreas::buttonGroup));
    EXPECT_EQ(stroke->path.elementAt(0).x, group.minX());
    EXPECT_EQ(stroke->path.elementAt(0).y, group.maxY());
}

TEST_F(PanelChromeTest, TheSliderShowsMinusTheDimStep) {
    standardArrangement(1);
    BackgroundLayerController::shared().dimStepper.setCurrentStep(30);
    showAllButtons();
    auto& slider = window().dimSlider;
    ASSERT_TRUE(slider);
    EXPECT_TRUE(slider->isVertical);
    EXPECT_EQ(slider->minValue, -100);
    EXPECT_EQ(slider->maxValue, 0);
    EXPECT_EQ(slider->intValue(), -30);
    EXPECT_FALSE(slider->isHidden());
    EXPECT_EQ(slider->frame(),
              flipped(PanInfo::getPanInfo(slot(1)).getTrackingArea(TrackingAreas::dimmerSlider)));

    struct Case {
        double value;
        int step;
        float opacity;
    };
    for (const Case c : {Case{0, 0, 0.0f}, Case{-100, 100, 1.0f}, Case{-45, 45, 0.45f}}) {
        slider->userSetValue(c.value);
        runUntilIdle();
        EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), c.step);
        EXPECT_FLOAT_EQ(window().backgroundLayer->opacity, c.opacity);
    }
    // Another writer of the dim level moves the knob.
    BackgroundLayerController::shared().dimStepper.setCurrentStep(80);
    runUntilIdle();
    EXPECT_EQ(slider->intValue(), -80);
    // Leaving the column hides the slider; without slot 1 it stays hidden.
    pointAway();
    pass(true);
    EXPECT_TRUE(slider->isHidden());
}

} // namespace
} // namespace quorvane::layer
