#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"

#include "PlacementTest.h"

namespace quorvane::placement {
namespace {

constexpr int32_t kPid = 4400;

class ScreenChangeTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        startApp(kPid, "com.example.editor");
        PanelResizeMonitor::shared();
    }

    static uint32_t windowIn(uint64_t panel) {
        const uint32_t window = trackWindow(kPid, CGRect(20, 30, 300, 200));
        PanInfo::setWindowID(panel, window);
        return window;
    }

    // The new main screen: 1512 x 982 with 32 points of menu bar.
    void changeScreen() {
        setScreen(CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950));
        runUntilIdle();
    }

    // What the relayout asks of the old and the new background window.
    void expectBackgroundReplaced() {
        ASSERT_EQ(backgroundWindows().size(), 2u);
        const std::vector<std::string> teardown = {
            "cleanupAllPanels", "removeFeedbackAndPanelLayers", "destroyBackgroundLayer"};
        EXPECT_EQ(backgroundWindows().front()->calls, teardown);
        const std::vector<std::string> build = {"orderFrontRegardless", "createBackgroundLayer",
                                                "createPanelLayer", "requestFullRedraw(true)"};
        EXPECT_EQ(backgroundWindows().back()->calls, build);
    }
};

TEST_F(ScreenChangeTest, TwoPanelsTakeTheStandardRowOfTheNewScreen) {
    makeArrangement({Rect(100, 100, 500, 500), Rect(622, 100, 500, 500)});
    const uint32_t left = windowIn(slot(1));
    const uint32_t right = windowIn(slot(2));
    SystemLogCapture systemLog;

    changeScreen();

    // Top 982 x 15 % = 147, height 982 x 60 % = 589, width 1512 x 30 % = 453.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(292, 147, 453, 589));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(767, 147, 453, 589));
    EXPECT_EQ(liveFrame(left), CGRect(292, 147, 453, 589));
    EXPECT_EQ(liveFrame(right), CGRect(767, 147, 453, 589));
    EXPECT_EQ(PanelResizeMonitor::arrangement().getAdjusted(),
              (std::vector<Rect>{Rect(292, 147, 453, 589), Rect(767, 147, 453, 589)}));
    expectBackgroundReplaced();
    EXPECT_EQ(systemLog.lines, std::vector<std::string>{"[PRM] Change Screen Parameters 1512x982"});
}

TEST_F(ScreenChangeTest, PanelsBeyondTheThirdKeepTheirPlace) {
    const Rect fourth(1300, 100, 100, 500);
    makeArrangement(
        {Rect(10, 100, 300, 500), Rect(332, 100, 300, 500), Rect(654, 100, 300, 500), fourth});
    const uint32_t last = windowIn(slot(4));

    changeScreen();

    // Width 1512 / 4 = 378, first x (1512 - 1134 - 44) / 2 = 167.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(167, 147, 378, 589));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(567, 147, 378, 589));
    EXPECT_EQ(PanInfo::getWindowRect(slot(3)), Rect(967, 147, 378, 589));
    EXPECT_EQ(PanInfo::getWindowRect(slot(4)), fourth);
    EXPECT_EQ(liveFrame(last), CGRect(20, 30, 300, 200));
}

TEST_F(ScreenChangeTest, WithoutPanelsOnlyTheDesktopLayerIsRebuilt) {
    PanelResizeMonitor::arrangement().append(Rect(1, 2, 3, 4));
    changeScreen();
    EXPECT_TRUE(PanelResizeMonitor::arrangement().getAdjusted().empty());
    expectBackgroundReplaced();
}

TEST_F(ScreenChangeTest, LosingTheMainScreen) {
    makeArrangement({Rect(100, 100, 500, 500)});
    SystemLogCapture systemLog;
    desktop().setDisplays({});
    runUntilIdle();
    expectBackgroundReplaced();
    EXPECT_EQ(systemLog.lines, std::vector<std::string>{"[PRM] Change Screen Parameters 0x0"});
}

TEST_F(ScreenChangeTest, WithoutABackgroundWindowNothingIsReplaced) {
    BackgroundLayerController::shared().setWindowFactory(nullptr);
    BackgroundLayerController::shared().window.reset();
    changeScreen();
    EXPECT_EQ(BackgroundLayerController::shared().window, nullptr);
    ASSERT_EQ(backgroundWindows().size(), 1u);
    EXPECT_TRUE(backgroundWindows().front()->calls.empty());
}

TEST_F(ScreenChangeTest, ArrangementPlanIsMadeForTheScreenOfItsFirstUse) {
    const auto& plan = PanelResizeMonitor::arrangement();
    ASSERT_EQ(plan.standard1.size(), 1u);
    EXPECT_EQ(plan.standard1.front(), Rect(288, 135, 864, 540));

    makeArrangement({Rect(100, 100, 500, 500), Rect(622, 100, 500, 500)});
    PanInfo::setArrangementCount(3); // slot 3 is not registered
    PanelResizeMonitor::shared().rebuildArrangement();
    EXPECT_EQ(PanelResizeMonitor::arrangement().getAdjusted(),
              (std::vector<Rect>{Rect(100, 100, 500, 500), Rect(622, 100, 500, 500)}));
}

} // namespace
} // namespace quorvane::placement
