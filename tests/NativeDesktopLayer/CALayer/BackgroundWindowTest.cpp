#include "DesktopLayerTest.h"

#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowCompositing.h"
#include "platform/Workspace.h"
#include "platform/sim/SimulatedInput.h"

#include <QCoreApplication>

namespace quorvane::layer {
namespace {

namespace bus = qvnshared::notifications;
using Mode = BackgroundWindow::BackgroundLayerMode;

class BackgroundWindowTest : public DesktopLayerTest {
protected:
    void SetUp() override {
        DesktopLayerTest::SetUp();
        compositing_ = std::make_shared<platform::ScriptedWindowCompositing>();
        platform::WindowCompositing::install(compositing_);
    }
    void TearDown() override {
        platform::WindowCompositing::install(nullptr);
        DesktopLayerTest::TearDown();
    }

    static void setDim(int step) {
        BackgroundLayerController::shared().dimStepper.setCurrentStep(step);
        runUntilIdle();
    }
    static void post(const char* name, QVariantMap userInfo = {}) {
        platform::NotificationCenter::workspaceCenter().post(name, {}, std::move(userInfo));
        runUntilIdle();
    }
    // Alpha of the dimming bitmap at a point of the bottom-left space.
    static int dimAlpha(double x, double y) {
        const QImage& bitmap = window().backgroundLayer->contents;
        return qAlpha(bitmap.pixel(static_cast<int>(x), bitmap.height() - 1 - static_cast<int>(y)));
    }
    int raises() const { return compositing_->raises; }

    std::shared_ptr<platform::ScriptedWindowCompositing> compositing_;
};

TEST_F(BackgroundWindowTest, LayersOfANewWindow) {
    const CALayer& root = *window().contentView().layer();
    ASSERT_TRUE(window().backgroundLayer);
    ASSERT_TRUE(window().panelLayer);
    EXPECT_EQ(root.sublayers().front(), window().backgroundLayer);
    EXPECT_EQ(window().backgroundLayer->zPosition, -1);
    EXPECT_EQ(window().panelLayer->zPosition, 2);
    EXPECT_EQ(window().backgroundLayer->frame, CGRect(0, 0, 1440, 900));
    EXPECT_EQ(window().panelLayer->frame, CGRect(0, 0, 1440, 900));
    EXPECT_FALSE(window().feedbackLayer);
    EXPECT_EQ(window().backgroundMode(), Mode::dim);
    EXPECT_TRUE(window().backgroundCutouts());
    EXPECT_FALSE(window().canBecomeKey());
    EXPECT_TRUE(window().hostWindow().flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window().hostWindow().flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(BackgroundWindowTest, DimmingIsCutOutAtTheWindowOfEverySlot) {
    standardArrangement(3);
    setDim(60);
    window().requestFullRedraw(true);
    advance(0.05);

    EXPECT_FLOAT_EQ(window().backgroundLayer->opacity, 0.6f);
    for (uint64_t n = 1; n <= 3; ++n) {
        const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(n)).getWindowCGRect());
        const CGRect panelRect = flipped(PanInfo::getPanInfo(slot(n)).getPanelCGRect());
        EXPECT_EQ(dimAlpha(windowRect.midX(), windowRect.midY()), 0) << n;
        EXPECT_EQ(dimAlpha(windowRect.minX() + 1, windowRect.minY() + 1), 0) << n;
        // The frame ring around the window stays dimmed.
        EXPECT_EQ(dimAlpha(panelRect.minX() + 2, panelRect.midY()), 255) << n;
    }
    EXPECT_EQ(dimAlpha(5, 5), 255);
}

TEST_F(BackgroundWindowTest, WithoutPanelsTheWholeScreenIsDimmed) {
    setDim(40);
    window().rebuildBackgroundLayer(Mode::dim, true);
    EXPECT_EQ(dimAlpha(720, 450), 255);
    EXPECT_EQ(dimAlpha(0, 0), 255);
}

TEST_F(BackgroundWindowTest, DimModeOffEmptiesTheLayerAndOnRestoresIt) {
    standardArrangement(1);
    setDim(50);
    post(bus::dimModeOffNotification);
    EXPECT_EQ(window().backgroundMode(), Mode::none);
    EXPECT_TRUE(window().backgroundLayer->contents.isNull());
    EXPECT_EQ(window().backgroundLayer->opacity, 0.0f);

    // A full redraw keeps the mode; a new dim level changes the opacity of an empty layer.
    window().requestFullRedraw(true);
    advance(0.05);
    EXPECT_TRUE(window().backgroundLayer->contents.isNull());
    setDim(70);
    EXPECT_TRUE(window().backgroundLayer->contents.isNull());

    post(bus::dimModeOnNotification);
    EXPECT_EQ(window().backgroundMode(), Mode::dim);
    EXPECT_TRUE(window().backgroundCutouts());
    EXPECT_FALSE(window().backgroundLayer->contents.isNull());
    EXPECT_FLOAT_EQ(window().backgroundLayer->opacity, 0.7f);
}

TEST_F(BackgroundWindowTest, ABurstOfFullRedrawsRunsOnceWithTheLastFlag) {
    standardArrangement(2);
    window().rebuildBackgroundLayer(Mode::dim, false);
    for (int i = 0; i < 5; ++i) {
        window().requestFullRedraw(false);
        advance(0.01);
    }
    window().requestFullRedraw(true);
    advance(0.049);
    EXPECT_TRUE(window().lastPassDecisions().empty());
    // The stored flag is reused: cut-outs stay off although the last request rebuilds.
    advance(0.001);
    const auto decisions = window().lastPassDecisions();
    ASSERT_EQ(decisions.size(), 2u);
    for (const auto& [panel, decision] : decisions) {
        // A second pass would have found nothing to draw.
        EXPECT_EQ(decision, PanelRedrawDecision::full) << panel;
    }
    const CGRect windowRect = flipped(PanInfo::getPanInfo(slot(1)).getWindowCGRect());
    EXPECT_EQ(dimAlpha(windowRect.midX(), windowRect.midY()), 255);
}

TEST_F(BackgroundWindowTest, DimLevelChangesOnlyTheOpacity) {
    standardArrangement(1);
    window().rebuildBackgroundLayer(Mode::dim, true);
    const qint64 bitmap = window().backgroundLayer->contents.cacheKey();
    setDim(25);
    EXPECT_FLOAT_EQ(window().backgroundLayer->opacity, 0.25f);
    EXPECT_EQ(window().backgroundLayer->contents.cacheKey(), bitmap);
}

TEST_F(BackgroundWindowTest, FeedbackLayerIsAddedOnceAndRemoved) {
    window().backgroundFeedback(false);
    EXPECT_FALSE(window().feedbackLayer);
    window().backgroundFeedback(true);
    const auto first = window().feedbackLayer;
    window().backgroundFeedback(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(window().feedbackLayer, first);
    EXPECT_EQ(window().contentView().layer()->sublayers().back(), first);
    post(bus::showBGFeedbackNotification, {{"on", false}});
    EXPECT_FALSE(window().feedbackLayer);
    EXPECT_EQ(first->superlayer(), nullptr);
    // Not a flag: ignored.
    post(bus::showBGFeedbackNotification, {{"on", 1}});
    EXPECT_FALSE(window().feedbackLayer);
}

TEST_F(BackgroundWindowTest, OnlyThisProgramsActivationBringsTheWindowFront) {
    const auto self = platform::RunningApplication(
        static_cast<int32_t>(QCoreApplication::applicationPid()), "org.quorvane", "Quorvane");
    const auto other = platform::RunningApplication(4711, "com.example.other", "Other");
    struct Case {
        int dim;
        const platform::RunningApplication* app;
        int raises;
    };
    for (const Case c : {Case{30, &other, 0}, Case{0, &self, 0}, Case{30, &self, 1}}) {
        setDim(c.dim);
        compositing_->raises = 0;
        post(platform::NSWorkspaceDidActivateApplicationNotification,
             platform::Workspace::userInfo(*c.app));
        EXPECT_EQ(raises(), c.raises) << c.dim << " " << c.app->processIdentifier();
    }
    setDim(30);
    post(bus::dimModeOffNotification);
    compositing_->raises = 0;
    post(platform::NSWorkspaceDidActivateApplicationNotification,
         platform::Workspace::userInfo(self));
    EXPECT_EQ(raises(), 0);
}

TEST_F(BackgroundWindowTest, AMouseDownOnTheChromeBringsTheWindowFront) {
    standardArrangement(1);
    setDim(30);
    const CGPoint point(100, 100);
    auto press = [&] {
        compositing_->raises = 0;
        platform::GlobalMouseDownMonitor::shared().report(point);
        runUntilIdle();
        return raises();
    };
    EXPECT_EQ(press(), 0);
    hover().buttonHit =
        PanelButtonRef{static_cast<int64_t>(slot(1)), qvnshared::TrackingAreas::saveButton};
    EXPECT_EQ(press(), 1);
    hover().buttonHit.reset();
    hover().edgeHit =
        PanelButtonRef{static_cast<int64_t>(slot(1)), qvnshared::TrackingAreas::leftEdge};
    EXPECT_EQ(press(), 1);
    hover().edgeHit.reset();
    hover().sliderHit = true;
    EXPECT_EQ(press(), 1);
    setDim(0);
    EXPECT_EQ(press(), 0);
}

// The real pointer and the real handlers' hit tests: a right-button press on a panel edge goes to
// the application underneath, and the desktop layer still comes forward for it.
TEST_F(BackgroundWindowTest, AnotherButtonsPressOnAPanelEdgeBringsTheWindowFront) {
    PanelResizeMonitor::shared();
    PanelButtonHandler::shared(); // takes the scripted pointer's place
    standardArrangement(1);
    setDim(30);
    const CGRect edge = PanInfo::getPanInfo(slot(1))
                            .getTrackingArea(qvnshared::TrackingAreas::leftEdge)
                            .yFlipped(mainScreenHeight());
    auto press = [&](CGPoint point) {
        compositing_->raises = 0;
        platform::sim::SimulatedInput::shared().pressOtherButton(point);
        runUntilIdle();
        return raises();
    };
    EXPECT_EQ(press(CGPoint(edge.midX(), edge.midY())), 1);
    EXPECT_EQ(press(CGPoint(5, 5)), 0) << "far from the chrome";
}

TEST_F(BackgroundWindowTest, WithoutAMainScreenNothingIsDrawn) {
    desktop().setDisplays({});
    runUntilIdle();
    log().clear();
    const auto lonely = BackgroundWindow::make();
    runUntilIdle();
    EXPECT_TRUE(log().contains("Failed to get screenFrame in BackgroundWindow()"));
    EXPECT_TRUE(log().contains("Failed to get screenFrame in createBackgroundLayer()"));
    EXPECT_TRUE(log().contains("Failed to get screenFrame in createPanelLayer()"));
    EXPECT_FALSE(lonely->backgroundLayer);
    EXPECT_FALSE(lonely->panelLayer);
    lonely->redrawPanelLayer(false);
    lonely->rebuildBackgroundLayer(Mode::dim, true);
    EXPECT_TRUE(lonely->panelContainers.empty());
}

TEST_F(BackgroundWindowTest, AScreenChangeReplacesTheWindowWithARealOne) {
    PanelResizeMonitor::shared();
    standardArrangement(2);
    windowInPanel(slot(1), 700, "Editor");
    const auto old = BackgroundLayerController::shared().window;
    setScreen(CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950));
    advance(0.05);

    const auto replacement = BackgroundLayerController::shared().window;
    ASSERT_TRUE(replacement);
    EXPECT_NE(replacement, old);
    EXPECT_FALSE(old->panelLayer);
    EXPECT_TRUE(old->panelContainers.empty());
    // The new window draws, so redraw requests after the change are not lost.
    EXPECT_EQ(replacement->panelContainers.size(), 2u);
    EXPECT_EQ(replacement->backgroundLayer->frame, CGRect(0, 0, 1512, 982));
    replacement->requestPanelRedraw();
    runUntilIdle();
    EXPECT_EQ(replacement->lastPassDecisions().size(), 2u);
}

struct DimLevelCase {
    const char* text;
    int level;
};

class DimLevelSettingTest : public DesktopLayerTest,
                            public ::testing::WithParamInterface<DimLevelCase> {};

TEST_P(DimLevelSettingTest, StartsFromTheSettingWithinZeroToHundred) {
    SettingsManager::shared()
        .getSetting(qvncore::CategoryType::visual, qvncore::SettingsGroupType::focalRegion,
                    qvncore::ApplicationSettingKey::dimLevel)
        .setValue(std::string(GetParam().text));
    platform::SharedInstances::resetAll();
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Texts, DimLevelSettingTest,
                         ::testing::Values(DimLevelCase{"40", 40}, DimLevelCase{"+40", 40},
                                           DimLevelCase{"-5", 0}, DimLevelCase{"250", 100},
                                           DimLevelCase{"40%", 0}, DimLevelCase{"4.5", 0},
                                           DimLevelCase{" 40", 0}, DimLevelCase{"", 0},
                                           DimLevelCase{"+-4", 0}, DimLevelCase{"99999999999", 0}));

} // namespace
} // namespace quorvane::layer
