#include "QvnShared/WinInfo.h"

#include "ModelTest.h"
#include "platform/AXConstants.h"
#include "platform/Desktop.h"
#include "platform/RunningApplication.h"
#include "platform/WindowList.h"

#include <QImage>

namespace qvnshared {
namespace {

using testing::ModelTest;

constexpr int kPid = 700;
constexpr int kOtherPid = 701;

class WindowOperationsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        startApp(kPid, "com.example.editor", "Editor");
        startApp(kOtherPid, "com.example.viewer", "Viewer");
    }

    static bool isFrontmost(uint32_t window) {
        const auto numbers = desktop().windowNumbers();
        return !numbers.empty() && numbers.front() == window;
    }
};

TEST_F(WindowOperationsTest, FindElementSearchesTheRegisteredProcessThenEveryApplication) {
    const uint32_t window = openWindow(kOtherPid, CGRect(0, 0, 100, 100), 100);
    // Registered with a stale process id: the window belongs to the other application.
    WinInfo(window, "t", 0, kPid, "b", "n", CGRect(0, 0, 100, 100));
    const auto element = desktop().windowElement(window);

    EXPECT_EQ(WinInfo::findAXElement(window, std::nullopt, true), element);
    EXPECT_EQ(WinInfo::findAXElement(window, std::nullopt, false), std::nullopt);
    EXPECT_EQ(WinInfo::findAXElement(window, kOtherPid, false), element);
    EXPECT_EQ(WinInfo::findAXElement(0, kOtherPid, true), std::nullopt);
    // Unregistered: no process id to start from, found only through the fallback.
    const uint32_t loose = openWindow(kPid, CGRect(0, 0, 10, 10));
    EXPECT_EQ(WinInfo::findAXElement(loose, std::nullopt, false), std::nullopt);
    EXPECT_EQ(WinInfo::findAXElement(loose, std::nullopt, true), desktop().windowElement(loose));
    desktop().closeWindow(loose);
    EXPECT_EQ(WinInfo::findAXElement(loose, std::nullopt, true), std::nullopt);
}

TEST_F(WindowOperationsTest, MinimizedState) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100), 100);
    EXPECT_FALSE(WinInfo::isMinimized(window));

    EXPECT_TRUE(WinInfo::minimize(window));
    EXPECT_TRUE(desktop().window(window)->minimized);
    EXPECT_TRUE(WinInfo::isMinimized(window));
    EXPECT_TRUE(log().contains("Successfully set minimized=true for window 0x64"));

    EXPECT_TRUE(WinInfo::unminimize(window));
    EXPECT_FALSE(WinInfo::isMinimized(window));
    EXPECT_TRUE(log().contains("Successfully set minimized=false for window 0x64"));
}

TEST_F(WindowOperationsTest, MinimizeFailures) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100), 100);
    const uint32_t unregistered = openWindow(kPid, CGRect(0, 0, 100, 100), 101);

    log().clear();
    EXPECT_FALSE(WinInfo::setMinimized(unregistered, true));
    EXPECT_FALSE(desktop().window(unregistered)->minimized);
    EXPECT_FALSE(WinInfo::isMinimized(unregistered));
    EXPECT_TRUE(log().texts().empty());

    // Without the permission the element cannot even be found.
    desktop().setAccessibilityTrusted(false);
    log().clear();
    EXPECT_FALSE(WinInfo::setMinimized(window, true));
    EXPECT_FALSE(WinInfo::isMinimized(window));
    EXPECT_TRUE(log().texts().empty());
    desktop().setAccessibilityTrusted(true);

    // A registered window that is gone from the desktop has no element.
    desktop().closeWindow(window);
    EXPECT_FALSE(WinInfo::setMinimized(window, true));
    EXPECT_TRUE(log().texts().empty());
}

// A desktop whose windows find their elements but refuse to be minimized or raised.
class RefusingDesktop : public platform::sim::SimulatedDesktop {
public:
    platform::AXError setAttributeValue(const platform::AXUIElement& element,
                                        const std::string& attribute,
                                        const platform::AXAttributeValue& value) override {
        if (attribute == platform::kAXMinimizedAttribute) {
            return platform::AXError::cannotComplete;
        }
        return SimulatedDesktop::setAttributeValue(element, attribute, value);
    }
    platform::AXError performAction(const platform::AXUIElement&, const std::string&) override {
        return platform::AXError::cannotComplete;
    }
};

TEST_F(WindowOperationsTest, RefusedRequestsAreLoggedAsErrors) {
    RefusingDesktop refusing;
    platform::Desktop::setBackend(&refusing);
    refusing.addApplication({kPid, "com.example.editor", "Editor"});
    const uint32_t window = refusing.addWindow(kPid, {100, "t", CGRect(0, 0, 100, 100)});
    WinInfo(window, "t", 0, kPid, "b", "n", CGRect(0, 0, 100, 100));

    EXPECT_FALSE(WinInfo::minimize(window));
    EXPECT_FALSE(WinInfo::open(window));
    platform::Desktop::setBackend(nullptr);

    EXPECT_TRUE(log().contains("Failed to set minimized=true for window 0x64 (AXError=-25204)"));
    EXPECT_TRUE(log().contains("Failed to open/activate window 0x64"));
}

TEST_F(WindowOperationsTest, HiddenApplicationsAreUnhiddenAndWindowsOpened) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100), 100);
    const uint32_t other = trackWindow(kOtherPid, CGRect(0, 0, 100, 100), 200);
    ASSERT_TRUE(isFrontmost(other));
    desktop().hideApplication(kPid);
    EXPECT_TRUE(WinInfo::isHidden(window));
    EXPECT_FALSE(WinInfo::isHidden(other));

    EXPECT_TRUE(WinInfo::open(window));
    EXPECT_FALSE(WinInfo::isHidden(window));
    EXPECT_TRUE(isFrontmost(window));
    EXPECT_TRUE(platform::RunningApplication::withProcessIdentifier(kPid)->isActive());
    EXPECT_TRUE(log().contains("Successfully opened/activated window 0x64"));

    desktop().hideApplication(kPid);
    EXPECT_TRUE(WinInfo::unhide(window));
    EXPECT_FALSE(WinInfo::isHidden(window));
    EXPECT_TRUE(log().contains("Successfully unhid application for window 0x64"));
}

// A window brought forward by the program is the most recently brought forward one, also when
// its application was already the active one and no activation follows to say so.
TEST_F(WindowOperationsTest, AnOpenedWindowIsTheFrontOneOfTheRegistry) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100), 100);
    const uint32_t sibling = trackWindow(kPid, CGRect(0, 0, 100, 100), 101);
    WinInfo::bringToFront(window);
    WinInfo::bringToFront(sibling);
    ASSERT_TRUE(WinInfo::open(sibling));
    ASSERT_GT(WinInfo::getZOrder(sibling), WinInfo::getZOrder(window));

    EXPECT_TRUE(WinInfo::open(window));
    EXPECT_GT(WinInfo::getZOrder(window), WinInfo::getZOrder(sibling));
}

TEST_F(WindowOperationsTest, UnhideAndOpenOfWindowsWhoseApplicationIsGone) {
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100), 100);
    desktop().terminateApplication(kPid);
    EXPECT_FALSE(WinInfo::isHidden(window));
    EXPECT_FALSE(WinInfo::unhide(window));
    EXPECT_TRUE(log().contains("Failed to get NSRunningApplication for window 0x64 pid 700"));
    EXPECT_FALSE(WinInfo::open(window));

    log().clear();
    EXPECT_FALSE(WinInfo::unhide(4242));
    EXPECT_FALSE(WinInfo::open(4242));
    EXPECT_TRUE(log().texts().empty());
}

TEST_F(WindowOperationsTest, FullScreen) {
    struct Case {
        const char* name;
        CGRect frame;
        int layer;
        bool flag;
        bool expected;
    };
    const Case cases[] = {
        {"covers the screen", CGRect(0, 0, 1440, 900), 0, false, true},
        {"nearly covers it", CGRect(20, 40, 1395, 852), 0, false, true},
        {"nearly covers it, too far right", CGRect(60, 40, 1395, 852), 0, false, false},
        {"ratio test alone", CGRect(100, 100, 1370, 860), 0, false, true},
        {"small window", CGRect(100, 100, 400, 300), 0, false, false},
        {"above the normal level", CGRect(100, 100, 10, 10), 3, false, true},
        {"reports full screen itself", CGRect(100, 100, 400, 300), 0, true, true},
        {"off every screen", CGRect(5000, 5000, 400, 300), 0, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t window = openWindow(kPid, c.frame);
        desktop().setFullScreen(window, c.flag);
        WinInfo(window, "t", c.layer, kPid, "b", "n", c.frame);
        EXPECT_EQ(WinInfo::isFullscreen(window), c.expected) << c.name;
    }
    EXPECT_FALSE(WinInfo::isFullscreen(4242));

    desktop().setDisplays({});
    const uint32_t window = openWindow(kPid, CGRect(0, 0, 1440, 900));
    WinInfo(window, "t", 0, kPid, "b", "n", CGRect(0, 0, 1440, 900));
    EXPECT_FALSE(WinInfo::isFullscreen(window));
}

TEST_F(WindowOperationsTest, FocusFollowsTheActiveApplicationsFrontWindow) {
    const uint32_t back = trackWindow(kPid, CGRect(0, 0, 100, 100));
    const uint32_t front = openWindow(kPid, CGRect(0, 0, 100, 100));
    const uint32_t other = trackWindow(kOtherPid, CGRect(0, 0, 100, 100));
    desktop().activateApplication(kPid);

    // The window need not be registered.
    EXPECT_TRUE(WinInfo::isFocused(front));
    EXPECT_FALSE(WinInfo::isFocused(back));
    EXPECT_FALSE(WinInfo::isFocused(other));
    EXPECT_FALSE(WinInfo::isFocused(0));

    desktop().setMinimized(front, true);
    EXPECT_TRUE(WinInfo::isFocused(back));
    desktop().setAccessibilityTrusted(false);
    EXPECT_FALSE(WinInfo::isFocused(back));
}

TEST_F(WindowOperationsTest, ApplicationIcons) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    desktop().setIcon(kPid, icon);
    const uint32_t window = trackWindow(kPid, CGRect(0, 0, 100, 100));

    ASSERT_TRUE(WinInfo::getAppIcon(window).has_value());
    EXPECT_EQ(WinInfo::getAppIcon(window)->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(WinInfo::getAppIcon(kPid).has_value());
    EXPECT_FALSE(WinInfo::getAppIcon(4242u).has_value());
    EXPECT_FALSE(WinInfo::getAppIcon(9999).has_value());
}

} // namespace
} // namespace qvnshared
