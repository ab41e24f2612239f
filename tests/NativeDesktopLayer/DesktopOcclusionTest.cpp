#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"

#include "PlacementTest.h"

#include <QCoreApplication>
#include <QWidget>

namespace quorvane::placement {
namespace {

constexpr int32_t kOtherPid = 4100;

class DesktopOcclusionTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        startApp(kOtherPid, "com.example.viewer");
    }
};

TEST_F(DesktopOcclusionTest, WindowsOfOtherApplications) {
    // Model (100, 100, 400, 300) is (100, 500, 400, 300) in the bottom-left space.
    const uint32_t window = trackWindow(kOtherPid, CGRect(100, 100, 400, 300));
    struct Case {
        CGPoint point;
        bool occluded;
        const char* where;
    };
    const Case cases[] = {
        {{300, 650}, true, "inside"},
        {{100, 500}, true, "on the minimum corner"},
        {{500, 650}, false, "on the right edge line"},
        {{300, 800}, false, "on the top edge line"},
        {{300, 499}, false, "below"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopOcclusion::isOccluded(c.point), c.occluded) << c.where;
        EXPECT_EQ(DesktopOcclusion::isBackgroundVisible(c.point), !c.occluded) << c.where;
    }

    // A minimised window's stored frame covers nothing.
    desktop().setMinimized(window, true);
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(300, 650)));
}

TEST_F(DesktopOcclusionTest, RegisteredWindowsOfThisProcessAreLeftToTheirOwnTest) {
    const auto ownPid = static_cast<int32_t>(QCoreApplication::applicationPid());
    startApp(ownPid, "org.quorvane.Quorvane");
    trackWindow(ownPid, CGRect(100, 100, 400, 300));
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(300, 650)));
}

TEST_F(DesktopOcclusionTest, WindowsOfThisProgram) {
    QWidget card;
    card.setGeometry(200, 150, 300, 200); // top-left space: (200, 550, 300, 200) bottom-left
    const CGPoint over(350, 650);

    EXPECT_FALSE(DesktopOcclusion::isOccluded(over)) << "not shown yet";
    card.show();
    EXPECT_TRUE(DesktopOcclusion::isOccluded(over));
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(350, 540)));

    card.hide();
    EXPECT_FALSE(DesktopOcclusion::isOccluded(over)) << "a hidden window covers nothing";

    // The desktop layer's own window lets the mouse through and so never covers its chrome.
    QWidget background;
    background.setWindowFlag(Qt::WindowTransparentForInput);
    background.setGeometry(0, 0, 1440, 900);
    background.show();
    EXPECT_FALSE(DesktopOcclusion::isOccluded(over));
}

TEST_F(DesktopOcclusionTest, WithoutAMainScreenFramesFlipBelowTheOrigin) {
    trackWindow(kOtherPid, CGRect(0, 0, 100, 100));
    desktop().setMainDisplay(std::nullopt);
    EXPECT_TRUE(DesktopOcclusion::isOccluded(CGPoint(50, -50)));
    EXPECT_FALSE(DesktopOcclusion::isOccluded(CGPoint(50, 850)));
}

} // namespace
} // namespace quorvane::placement
