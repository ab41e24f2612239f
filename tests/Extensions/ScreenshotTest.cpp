/*
 * Takes pictures of windows on the simulated desktop and checks the encoded bytes, the decoded
 * image and the refusals. Each test adds one window, passes its number to grabWindow(), then reads
 * the outcome through bufferInfo() or ScreenshotExtension::toImage(). Windows and the screen
 * recording permission are set on one shared desktop object, not on the screenshot.
 */
#include "qvncore/Screenshot.h"
#include "Extensions/ScreenshotExtension.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <QDir>

using quorvane::testing::QuorvaneTest;

namespace {

class ScreenshotTest : public QuorvaneTest {
protected:
    // The window is added under application 101, which is registered first. The returned number,
    // not the 0 passed in, identifies the window to grabWindow().
    uint32_t addWindow(const std::string& title, platform::CGRect frame) {
        auto& desktop = platform::sim::SimulatedDesktop::shared();
        desktop.addApplication(platform::sim::SimApplication(101, "org.example.Editor", "Editor"));
        return desktop.addWindow(101, platform::sim::SimWindow(0, title, frame));
    }
};

TEST_F(ScreenshotTest, WindowBecomesADecodableImageOfItsSize) {
    const uint32_t number = addWindow("Report.txt", platform::CGRect{{40, 60}, {320, 200}});
    ASSERT_NE(number, 0u);
    qvncore::Screenshot screenshot;
    EXPECT_EQ(screenshot.bufferInfo().second, 0);
    EXPECT_FALSE(ScreenshotExtension::toImage(screenshot).has_value());

    ASSERT_TRUE(screenshot.grabWindow(number));
    const auto [bytes, size] = screenshot.bufferInfo();
    // A PNG stream opens with an eight-byte signature whose bytes 1 to 3 spell PNG, so the size is
    // checked before they are read.
    ASSERT_GT(size, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1, 3), "PNG");

    const auto image = ScreenshotExtension::toImage(screenshot);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(320, 200));
    // A plain fill, with the title drawn somewhere near the top-left corner.
    const QRgb corner = image->pixel(315, 195);
    EXPECT_EQ(image->pixel(200, 150), corner);
    bool titleDrawn = false;
    // One pixel unlike the fill is enough, which keeps the check independent of the font.
    for (int y = 8; y < 30 && !titleDrawn; ++y) {
        for (int x = 8; x < 120 && !titleDrawn; ++x) {
            titleDrawn = image->pixel(x, y) != corner;
        }
    }
    EXPECT_TRUE(titleDrawn);
    // save() does not create missing folders.
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    image->save(QString(QUORVANE_SCREENSHOT_DIR) + "/window-screenshot.png");
}

TEST_F(ScreenshotTest, NoImageForAnUnknownWindowOrWithoutPermission) {
    const uint32_t number = addWindow("Notes", platform::CGRect{{0, 0}, {100, 80}});
    qvncore::Screenshot screenshot;
    ASSERT_TRUE(screenshot.grabWindow(number));
    EXPECT_FALSE(screenshot.grabWindow(number + 1000)) << "unknown window";
    EXPECT_EQ(screenshot.bufferInfo().second, 0) << "the old image is gone too";

    platform::sim::SimulatedDesktop::shared().setScreenRecordingAllowed(false);
    // The same number was grabbed above, so only the withdrawn permission can refuse it now.
    EXPECT_FALSE(screenshot.grabWindow(number));
    EXPECT_FALSE(ScreenshotExtension::toImage(screenshot).has_value());
}

TEST_F(ScreenshotTest, AbsurdFramesAreBoundedRatherThanAllocated) {
    // The width does not fit an int and the height is negative, yet the grab must succeed. Only
    // limits are checked, not exact dimensions.
    const uint32_t number = addWindow("Huge", platform::CGRect{{0, 0}, {1e12, -50}});
    qvncore::Screenshot screenshot;
    ASSERT_TRUE(screenshot.grabWindow(number));
    const auto image = ScreenshotExtension::toImage(screenshot);
    ASSERT_TRUE(image.has_value());
    EXPECT_LE(image->width(), 8192);
    EXPECT_GE(image->height(), 1);
}

} // namespace
