// Arrangement changes on a real X server: real client windows in two panels, then a new panel
// count from the desktop-layer bus; the windows end up in the one remaining panel, moved and
// sized through the window manager.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/Desktop.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"
#include "support/BusRecorder.h"
#include "support/ClientInPanel.h"
#include "support/PanelRegistration.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <memory>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
namespace bus = qvnshared::notifications;

// Puts real client windows into registered panels and checks their frames through the X server
// after the panel count changes. The X11 backends are installed first, because the desktop pointer
// that the helpers use is borrowed from them and is valid only while they live. Each test then
// registers panels, starts clients in them and posts on the workspace bus.
class ArrangementX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        std::string error;
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing, &error);
        ASSERT_TRUE(x11_) << error;
        desktop_ = x11_->desktop();
    }
    void TearDown() override {
        // The order matters: the clients go first, then the shared instances, and the backends
        // last, so that whatever is torn down earlier still finds the desktop in place.
        clients_.clear();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }

    bool waitFor(X11Probe& probe, const std::function<bool()>& condition) {
        return waitForDesktop(*desktop_, condition, &probe);
    }

    uint32_t clientInPanel(X11Probe& probe, uint64_t panel, const char* title, const char* color) {
        return startClientInPanel(clients_, probe, *desktop_, panel, title, color);
    }

    std::unique_ptr<X11Backends> x11_;
    platform::x11::X11Desktop* desktop_ = nullptr;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(ArrangementX11Test, FewerPanelsGatherTheRealWindowsInTheFirst) {
    X11Probe probe;
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    plan.fill2();
    // Copied, since the same plan is refilled for one panel just below and its rectangles then
    // change.
    const std::vector<qvnshared::Rect> two = plan.getAdjusted();
    plan.fill1();
    const qvnshared::Rect one = plan.getAdjusted().front();
    ASSERT_EQ(two.size(), 2u);
    quorvane::testing::registerPanels(two);
    // The desktop layer whose bus handler carries out the change.
    BackgroundLayerController::shared();
    runUntilIdle();

    const uint32_t left = clientInPanel(probe, slot(1), "Left client", "f2c14e");
    const uint32_t right = clientInPanel(probe, slot(2), "Right client", "5fad56");
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    // A window with no frame yet counts as not in place, so a wait goes on instead of failing.
    // Each frame may differ from its panel by a tolerance of 4.
    const auto at = [&](uint32_t window, const qvnshared::Rect& r) {
        const auto frame = probe.frameRect(window);
        return frame && nearlyEqual(*frame, Rect{r.x, r.y, r.width, r.height}, 4);
    };
    // Both windows must first stand in their own panels, or the final check would not prove that
    // the right one moved.
    ASSERT_TRUE(waitFor(probe, [&] { return at(left, two[0]) && at(right, two[1]); }));
    saveScreenshot("arrangement-x11-two-panels");

    // Created only now, so that the changes made while setting up the two panels are not counted.
    quorvane::testing::BusRecorder recorder;
    platform::NotificationCenter::workspaceCenter().post(bus::panelArrangementNotification, {},
                                                         {{bus::keys::panels, 1}});
    // Lets pending work finish, because the three checks that follow read the state once, without
    // waiting.
    runUntilIdle();

    EXPECT_EQ(PanInfo::getArrangementCount(), 1);
    EXPECT_FALSE(PanInfo::doesExist(slot(2)));
    EXPECT_EQ(recorder.count(bus::panelChangedNotification), 1);
    // Polled, unlike the counts above, because the window manager applies moves in its own time.
    EXPECT_TRUE(waitFor(probe, [&] { return at(left, one) && at(right, one); }))
        << "left " << *probe.frameRect(left) << ", right " << *probe.frameRect(right);
    saveScreenshot("arrangement-x11-one-panel");
}

} // namespace
