// The program's layer windows never take a click, whatever the window manager does: real presses
// (XTest) go through the desktop layer and the foreground overlay, stacked in front, into
// managed windows that were open before the layer and that opened after it, in a panel and away
// from the panels, with no overlap marker, with one, and at full dimming.

#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"
#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/LayerHostWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11WindowCompositing.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::CGRect;
using qvnshared::PanInfo;
namespace bus = qvnshared::notifications;

// The tests share one simulated display and one real compositing backend, and run other programs'
// windows as TestClient processes. The static helpers reach the layers through their shared
// controllers, so a layer comes into being when a test first calls shared(), and the tests choose
// that moment to decide which clients are older than the layer.
class LayerClickThroughX11Test : public quorvane::testing::QuorvaneTest {
protected:
    // The backend is installed and the display set before a test body can touch a controller, so
    // layers made there find both in place.
    void SetUp() override {
        QuorvaneTest::SetUp();
        compositing_ = std::make_shared<platform::x11::X11WindowCompositing>();
        platform::WindowCompositing::install(compositing_);
        platform::sim::SimulatedDesktop::shared().setDisplays(
            {platform::sim::SimDisplay{1, CGRect(0, 0, 1920, 1080), CGRect(0, 0, 1920, 1050)}});
    }
    void TearDown() override {
        // Clients go first, then the shared instances, while the compositing backend is still
        // installed; it is taken out only after them, so their teardown can still use it.
        clients_.clear();
        platform::SharedInstances::resetAll();
        platform::WindowCompositing::install(nullptr);
        QuorvaneTest::TearDown();
    }

    // The returned reference stays good until TearDown: clients_ holds pointers, so a growing
    // vector moves those and not the clients. A failed start is recorded as a test failure, but
    // the client is still returned.
    TestClient& startClient(const QString& title, const Rect& rect) {
        // The size comes before the position, as in X geometry strings: {250, 250, 500, 400}
        // becomes "500x400+250+250".
        auto client = std::make_unique<TestClient>(QStringList{
            "--title", title, "--geometry",
            QString("%1x%2+%3+%4").arg(rect.width).arg(rect.height).arg(rect.x).arg(rect.y)});
        EXPECT_TRUE(client->start()) << title.toStdString();
        clients_.push_back(std::move(client));
        return *clients_.back();
    }

    static BackgroundWindow& layer() { return *BackgroundLayerController::shared().window; }
    // Read afresh on each call, since Qt can give a widget a new native window; X window ids fit
    // in 32 bits.
    static uint32_t layerWindow() { return static_cast<uint32_t>(layer().hostWindow().winId()); }
    static uint32_t overlayWindow() {
        return static_cast<uint32_t>(ForegroundLayerController::shared().window().winId());
    }

    // The dim step is set before the redraw is requested, and the pending work runs before the
    // layer is ordered to the front, so the stacking request comes last.
    static void showLayer(int dim) {
        BackgroundLayerController::shared().dimStepper.setCurrentStep(dim);
        layer().requestFullRedraw(true);
        advance(0.05);
        runUntilIdle();
        layer().orderFrontRegardless();
    }
    // The indicator set is written before the notifications go out, so whoever handles them reads
    // the new state. It holds one overlap, the right edge of the panel with arrangement id 1, or
    // nothing when off, so that panel must be set up first.
    static void showMarker(bool on) {
        ForegroundFeedbackState::overlapIndicators() =
            on ? std::set<Overlap>{{static_cast<int64_t>(PanInfo::panelIDFromArrangementID(1)),
                                    qvnshared::TrackingAreas::rightEdge}}
               : std::set<Overlap>{};
        auto& center = platform::NotificationCenter::workspaceCenter();
        center.post(bus::showFGFeedbackNotification, {}, QVariantMap{{bus::keys::on, on}});
        center.post(bus::redrawFGFeedbackNotification);
        runUntilIdle();
    }

    std::shared_ptr<platform::x11::X11WindowCompositing> compositing_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(LayerClickThroughX11Test, ClicksGoThroughTheLayersIntoOldAndNewWindows) {
    X11Probe probe;
    if (!probe.hasWindowManager()) {
        GTEST_SKIP() << "the fault needs a window manager that frames windows";
    }
    PanInfo::setArrangementCount(2);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(200, 150, 700, 700));
    PanInfo(0, 0, 2, true, true, qvnshared::Rect(1000, 150, 700, 700));
    // Arrangement ids start at 1. The PanInfo objects above are temporaries, so the panels are
    // fetched again by id here.
    for (uint64_t n = 1; n <= 2; ++n) {
        PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(n)).calcTrackingAreas();
    }

    struct Target {
        const char* name;
        TestClient* client;
    };
    std::vector<Target> targets;
    // Panel 1 spans x 200 to 900 and y 150 to 850, so this window (250 to 750, 250 to 650) lies
    // wholly inside it, while the next one starts at y 880, below both panels.
    targets.push_back({"old, in a panel", &startClient("Old in panel", {250, 250, 500, 400})});
    targets.push_back({"old, outside", &startClient("Old outside", {20, 880, 300, 150})});
    BackgroundLayerController::shared();
    ForegroundLayerController::shared();
    showLayer(0);
    // Started only after showLayer(0), which makes these two the windows that open with the layer
    // already up.
    targets.push_back({"new, in a panel", &startClient("New in panel", {1050, 250, 500, 400})});
    targets.push_back({"new, outside", &startClient("New outside", {1500, 880, 300, 150})});

    struct Case {
        const char* name;
        int dim;
        bool marker;
    };
    const Case cases[] = {
        {"no marker", 0, false}, {"a marker", 50, true}, {"full dimming", 100, true}};
    for (const Case& c : cases) {
        showLayer(c.dim);
        showMarker(c.marker);
        if (c.marker) {
            // The overlay is checked only in the marker case; the other two cases assert nothing
            // about it.
            ASSERT_TRUE(waitUntil([&] { return probe.isViewable(overlayWindow()); }, 5s, &probe))
                << c.name;
        }
        for (const Target& target : targets) {
            // In front of the window, as when the program is activated.
            layer().orderFrontRegardless();
            const uint32_t window = target.client->window();
            // Stacking is compared between top-level windows. The window manager puts a client
            // inside its own frame, so the frame, not the client window, is the layer's sibling.
            const uint32_t frame = probe.topLevel(window);
            // Without this the click could arrive simply because the window was already in front,
            // and the test would prove nothing.
            ASSERT_TRUE(
                waitUntil([&] { return probe.isInFront(layerWindow(), frame); }, 5s, &probe))
                << c.name << ", " << target.name << ": the layer covers the window";
            if (c.marker) {
                ASSERT_TRUE(probe.isInFront(overlayWindow(), frame))
                    << c.name << ", " << target.name;
            }
            // Asked of the server rather than taken from the requested geometry, as the window
            // manager may place the window elsewhere.
            const auto rect = probe.clientRect(window);
            ASSERT_TRUE(rect);
            // Presses add up over the three cases, so the check is for exactly one more than
            // before.
            const int before = target.client->presses();
            probe.movePointer(rect->x + rect->width / 2, rect->y + rect->height / 2);
            probe.pressLeftButton();
            // X keeps the pointer grabbed by the window that got the press until the release, so
            // the next target needs this first.
            probe.releaseLeftButton();
            EXPECT_TRUE(
                waitUntil([&] { return target.client->presses() == before + 1; }, 5s, &probe))
                << c.name << ", " << target.name << ": the click reached the window";
        }
    }
    saveScreenshot("layer-click-through");
}

// A window the window manager raises (a click, an activation) comes in front of the desktop
// layer, and the overlay stays in front of it.
TEST_F(LayerClickThroughX11Test, ARaisedWindowComesInFrontOfTheLayerAndBehindTheOverlay) {
    X11Probe probe;
    if (!probe.hasWindowManager()) {
        GTEST_SKIP() << "needs a window manager";
    }
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(200, 150, 700, 700));
    PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(1)).calcTrackingAreas();
    TestClient& client = startClient("Raised", {1200, 300, 400, 300});
    BackgroundLayerController::shared();
    ForegroundLayerController::shared();
    showLayer(50);
    showMarker(true);
    // Looked up once, since the same frame is compared before and after the activation.
    const uint32_t frame = probe.topLevel(client.window());
    // Starting with the layer in front makes the later change of order the result of the
    // activation.
    ASSERT_TRUE(waitUntil(
        [&] { return probe.isViewable(overlayWindow()) && probe.isInFront(layerWindow(), frame); },
        5s, &probe));

    // The activation is a request that the window manager carries out in its own time, hence the
    // wait after it.
    runCommand("xdotool", {"windowactivate", QString::number(client.window())});
    EXPECT_TRUE(waitUntil([&] { return probe.isInFront(frame, layerWindow()); }, 5s, &probe));
    EXPECT_TRUE(probe.isInFront(overlayWindow(), frame));
}

// A dock (a panel or tray host) stays in front of the layer, as the window manager keeps it in
// front of every normal window: a layer in front of the dock would also cover a dialog of ours
// that the window manager puts just behind the dock.
TEST_F(LayerClickThroughX11Test, TheLayerStaysBehindADockAndOurWindowsBehindIt) {
    X11Probe probe;
    if (!probe.hasWindowManager()) {
        GTEST_SKIP() << "needs a window manager";
    }
    PanInfo::setArrangementCount(1);
    PanInfo(0, 0, 1, true, true, qvnshared::Rect(200, 150, 700, 700));
    PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(1)).calcTrackingAreas();
    TestClient& other = startClient("Other", {100, 100, 400, 300});
    // Built by hand because startClient passes no window type.
    auto dock = std::make_unique<TestClient>(
        QStringList{"--title", "Dock", "--type", "dock", "--geometry", "1920x30+0+0"});
    ASSERT_TRUE(dock->start());
    // Read before the move below, which leaves dock null.
    const uint32_t dockWindow = dock->window();
    clients_.push_back(std::move(dock));
    BackgroundLayerController::shared();
    showLayer(50);
    const uint32_t otherFrame = probe.topLevel(other.window());
    const uint32_t dockFrame = probe.topLevel(dockWindow);
    ASSERT_NE(dockFrame, 0u);
    ASSERT_TRUE(waitUntil([&] { return probe.isInFront(layerWindow(), otherFrame); }, 5s, &probe));
    EXPECT_TRUE(probe.isInFront(dockFrame, layerWindow()));

    // A dialog of ours shown after the layer, as the start-up's dialogs are.
    QWidget dialog(nullptr, Qt::Window);
    dialog.setWindowTitle("Our dialog");
    dialog.setGeometry(600, 300, 300, 200);
    dialog.show();
    const auto dialogWindow = static_cast<uint32_t>(dialog.winId());
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up on every poll, because the frame appears only once the window manager has
            // taken the dialog in; 0 means there is none yet.
            const uint32_t frame = probe.topLevel(dialogWindow);
            return frame != 0 && probe.isViewable(frame);
        },
        5s, &probe));
    // Asks for the front again with the dialog open. The layer must end up between the two: behind
    // the dialog, yet still in front of the other program's window.
    layer().orderFrontRegardless();
    EXPECT_TRUE(waitUntil(
        [&] { return probe.isInFront(probe.topLevel(dialogWindow), layerWindow()); }, 5s, &probe));
    EXPECT_TRUE(probe.isInFront(layerWindow(), otherFrame));
}

} // namespace
