// The desktop layer on a real X server: real client windows in three panels with the rest of
// the screen dimmed (with a compositing manager), and only the chrome, never a black cover,
// without one, also when a real compositor is killed. What the screen shows is captured into
// build/screenshots/.

#include "support/PanelRegistration.h"
#include "support/QuorvaneTest.h"
#include "support/X11RootEvents.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/LayerHostWindow.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11WindowCompositing.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>

#include <xcb/xcb.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::CGRect;
using platform::x11::X11Backends;
using qvnshared::PanInfo;

constexpr int kWallpaper = 0x3a6ea5;

// Plays a compositing manager's part as the program sees it: owns the _NET_WM_CM_S0 selection
// (it blends nothing) until it goes.
class CompositorSelectionOwner {
public:
    CompositorSelectionOwner() {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof(name) - 1, name), nullptr);
        xcb_set_selection_owner(connection_, window, atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE},
                                XCB_CURRENT_TIME);
        std::free(atom);
        // A round trip: the server has taken the ownership when the constructor returns.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~CompositorSelectionOwner() { xcb_disconnect(connection_); }
    CompositorSelectionOwner(const CompositorSelectionOwner&) = delete;
    CompositorSelectionOwner& operator=(const CompositorSelectionOwner&) = delete;

private:
    xcb_connection_t* connection_ = nullptr;
};

const int kClientColours[] = {0xf2c14e, 0x5fad56, 0xe76f51};

// Corners of the screen the tests run on that no panel reaches: the bottom left one, and the top
// right one.
QPoint bottomLeftCorner() {
    return QPoint(30, screenRect().height - 30);
}
QPoint topRightCorner() {
    return QPoint(screenRect().width - 20, 20);
}

class DesktopLayerX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        x11_ = X11Backends::install(X11Backends::kCompositing);
        ASSERT_TRUE(x11_ && x11_->compositing());
        compositing_ = x11_->compositing();
        auto& desktop = platform::sim::SimulatedDesktop::shared();
        desktop.setDisplays({platform::sim::SimDisplay{
            1, CGRect(0, 0, screenRect().width, screenRect().height),
            CGRect(0, 0, screenRect().width, screenRect().height - 30)}});
    }
    void TearDown() override {
        clients_.clear();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }

    // What the screen shows of the client in panel `n`, half-way between the middle and the
    // top of its place.
    static int clientPixel(const QImage& shot, int n) {
        const CGRect r = PanInfo::getPanInfo(slot(static_cast<uint64_t>(n))).getWindowCGRect();
        return pixel(shot, r.midX(), r.midY() - r.height() / 4);
    }

    // A screen-sized window of one colour without a frame (a title bar would lie across the top
    // of the screen, as tall as the machine's fonts make it), the stand-in for a desktop
    // wallpaper, once the window manager is done taking it. The window shows (and the client hears
    // of its map) before the window manager raises and focuses it: a layer put in front of it
    // meanwhile ends up behind it, as the layer lets any window the window manager raises later
    // come in front. The window manager sends the focus after the raise, so once the server gives
    // the wallpaper the focus it stands where it stays.
    bool startWallpaper(X11Probe& probe) {
        auto wallpaper = std::make_unique<TestClient>(
            QStringList{"--title", "Wallpaper", "--geometry",
                        QString("%1x%2+0+0").arg(screenRect().width).arg(screenRect().height),
                        "--undecorated", "--color", QString::number(kWallpaper, 16)});
        const bool started = wallpaper->start();
        const uint32_t window = started ? wallpaper->window() : 0;
        clients_.push_back(std::move(wallpaper));
        return started && waitUntil([&] { return probe.inputFocus() == window; }, 10s, &probe);
    }

    // Three standard panels, each holding a real client window laid exactly on it.
    bool threePanelsWithClients(X11Probe& probe) {
        qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
        plan.fill3();
        const std::vector<qvnshared::Rect> rects = plan.getAdjusted();
        PanInfo::setArrangementCount(3);
        for (size_t i = 0; i < rects.size(); ++i) {
            PanInfo(0, 0, i + 1, true, true, rects[i]);
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            const qvnshared::Rect& r = rects[i];
            auto client = std::make_unique<TestClient>(
                QStringList{"--title", QString("Panel client %1").arg(i + 1), "--geometry",
                            QString("%1x%2+%3+%4").arg(r.width).arg(r.height).arg(r.x).arg(r.y),
                            "--color", QString::number(kClientColours[i], 16)});
            if (!client->start()) {
                return false;
            }
            const uint32_t window = client->window();
            const Rect target{r.x, r.y, r.width, r.height};
            // The window manager may put its frame where the client asked; move the client
            // area onto the panel.
            waitUntil([&] { return probe.clientRect(window).has_value(); }, 5s, &probe);
            if (const auto placed = probe.clientRect(window);
                placed && !nearlyEqual(*placed, target)) {
                client->send("move 0 " + std::to_string(2 * r.x - placed->x) + " " +
                             std::to_string(2 * r.y - placed->y));
            }
            if (!waitUntil(
                    [&] {
                        const auto now = probe.clientRect(window);
                        return now && nearlyEqual(*now, target);
                    },
                    5s, &probe)) {
                return false;
            }
            // The panel's window as far as the program knows: an empty panel would cover the
            // client with the desktop's picture.
            qvnshared::WinInfo(window, "Panel client", 0, static_cast<int>(client->pid()),
                               "com.example.panel", "Panel client", CGRect(r));
            quorvane::testing::putWindowInPanel(slot(i + 1), window);
            clients_.push_back(std::move(client));
        }
        return true;
    }

    // Shows the desktop layer (below the panel clients, above the wallpaper) and draws it.
    static BackgroundWindow& showLayer(int dim) {
        auto& controller = BackgroundLayerController::shared();
        controller.dimStepper.setCurrentStep(dim);
        controller.window->requestFullRedraw(true);
        advance(0.05);
        runUntilIdle();
        return *controller.window;
    }

    static QRgb pixel(const QImage& screen, double x, double y) {
        return screen.pixel(static_cast<int>(x), static_cast<int>(y));
    }
    static QRgb pixel(const QImage& screen, const QPoint& point) { return screen.pixel(point); }
    static std::string hex(QRgb pixel) { return QColor(pixel).name().toStdString(); }
    static bool near(QRgb a, int rgb, int tolerance = 6) {
        return std::abs(qRed(a) - ((rgb >> 16) & 0xff)) <= tolerance &&
               std::abs(qGreen(a) - ((rgb >> 8) & 0xff)) <= tolerance &&
               std::abs(qBlue(a) - (rgb & 0xff)) <= tolerance;
    }
    static int scaled(int rgb, double factor) {
        auto channel = [&](int shift) {
            return static_cast<int>(std::lround(((rgb >> shift) & 0xff) * factor)) << shift;
        };
        return channel(16) | channel(8) | channel(0);
    }
    // Takes the screen until `good` holds for it (the compositor draws a moment after us), and
    // saves the last picture into build/screenshots/.
    static QImage captureUntil(const std::string& name,
                               const std::function<bool(const QImage&)>& good, X11Probe& probe) {
        ScreenWatch screen(name);
        waitUntil([&] { return screen.take() && good(screen.picture()); }, 30s, &probe);
        return screen.picture();
    }

    // From before the first window of the test.
    RootEventLog rootEvents_;
    std::unique_ptr<X11Backends> x11_;
    platform::x11::X11WindowCompositing* compositing_ = nullptr;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(DesktopLayerX11Test, RealWindowsInThreePanelsAndTheRestDimmed) {
    X11Probe probe;
    if (!waitUntil([&] { return probe.hasCompositor(); }, 5s, &probe)) {
        GTEST_SKIP() << "this session runs no compositing manager";
    }
    ASSERT_TRUE(startWallpaper(probe));
    BackgroundLayerController::shared();
    ASSERT_TRUE(threePanelsWithClients(probe));
    BackgroundWindow& window = showLayer(50);
    const auto id = static_cast<uint32_t>(window.hostWindow().winId());

    // A click-through, sticky window kept out of taskbars, that took no focus.
    EXPECT_EQ(compositing_->inputShapeRectangles(id), 0);
    const auto states = probe.netWmState(id);
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    }
    // On every desktop (the window manager may keep stickiness in the desktop number alone).
    const auto desktop =
        runCommand("xprop", {"-id", QString::number(id), "_NET_WM_DESKTOP"}).output;
    EXPECT_NE(desktop.find("4294967295"), std::string::npos) << desktop;
    EXPECT_NE(probe.activeWindow(), id);

    const int dimmed = scaled(kWallpaper, 0.5);

    // The compositor paints the windows' last moves in its own time: the picture counts once
    // the whole of it is settled, not only its first corner.
    const auto settled = [&](const QImage& shot) {
        bool clientsShown = true;
        for (int n = 1; n <= 3; ++n) {
            clientsShown = clientsShown && near(clientPixel(shot, n), kClientColours[n - 1]);
        }
        return near(pixel(shot, bottomLeftCorner()), dimmed, 10) && clientsShown;
    };
    const QImage screen = captureUntil("x11-layer-three-panels-dimmed", settled, probe);
    ASSERT_FALSE(screen.isNull());
    if (!settled(screen)) {
        std::vector<std::pair<uint32_t, QPoint>> points{
            {clients_[0]->window(), bottomLeftCorner()}};
        for (int n = 1; n <= 3; ++n) {
            const CGRect r = PanInfo::getPanInfo(slot(static_cast<uint64_t>(n))).getWindowCGRect();
            points.emplace_back(clients_[static_cast<size_t>(n)]->window(),
                                QPoint(static_cast<int>(r.midX()), static_cast<int>(r.midY())));
        }
        const std::string pixels =
            describeScreenAgainstWindows(probe, screen, points, id, rootEvents_);
        // Whether the compositor had left a window out until it drew again.
        for (int n = 1; n <= 3; ++n) {
            clients_[static_cast<size_t>(n)]->send(
                "color 0 " +
                QString::number(kClientColours[n - 1], 16).rightJustified(6, '0').toStdString());
        }
        clients_[0]->send("color 0 " + QString::number(kWallpaper, 16).toStdString());
        const QImage again =
            captureUntil("x11-layer-three-panels-dimmed-drawn-again", settled, probe);
        ADD_FAILURE() << pixels << "once every window drew itself again, the screen was "
                      << (settled(again) ? "right" : "still wrong");
    }
    EXPECT_TRUE(near(pixel(screen, bottomLeftCorner()), dimmed, 10))
        << "the corner shows " << hex(pixel(screen, bottomLeftCorner())) << "; the layer is 0x"
        << std::hex << id << std::dec << ", the windows front first:\n"
        << probe.describeStacking();
    for (int n = 1; n <= 3; ++n) {
        // The client shows undimmed in its panel's cut-out.
        EXPECT_TRUE(near(clientPixel(screen, n), kClientColours[n - 1]))
            << "panel " << n << " shows " << hex(clientPixel(screen, n)) << "; the layer is 0x"
            << std::hex << id << std::dec << ", the windows front first:\n"
            << probe.describeStacking();
    }
}

// Runs in a session of its own without a compositor (see tests/CMakeLists.txt); skipped in the
// shared session, which has one.
TEST_F(DesktopLayerX11Test, WithoutACompositorOnlyTheChromeIsDrawn) {
    X11Probe probe;
    if (probe.hasCompositor()) {
        GTEST_SKIP() << "a compositing manager runs in this session";
    }
    ASSERT_TRUE(startWallpaper(probe));
    BackgroundLayerController::shared();
    ASSERT_TRUE(threePanelsWithClients(probe));
    BackgroundWindow& window = showLayer(50);
    EXPECT_TRUE(log().contains("BackgroundWindow: dimming needs a compositing manager; without one "
                               "only the panel chrome is drawn"));
    EXPECT_FALSE(window.hostWindow().isCompositing());

    const CGRect panel = PanInfo::getPanInfo(slot(1)).getPanelCGRect();
    const QImage screen = captureUntil(
        "x11-layer-three-panels-no-compositor",
        [&](const QImage& shot) {
            return !near(pixel(shot, panel.minX() + 4, panel.midY()), kWallpaper);
        },
        probe);
    ASSERT_FALSE(screen.isNull());
    // Around the panels the desktop shows as it is: no black cover, no dimming.
    EXPECT_TRUE(near(pixel(screen, bottomLeftCorner()), kWallpaper));
    EXPECT_TRUE(near(pixel(screen, topRightCorner()), kWallpaper));
    // The frame ring is drawn.
    EXPECT_FALSE(near(pixel(screen, panel.minX() + 4, panel.midY()), kWallpaper));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(near(clientPixel(screen, n), kClientColours[n - 1])) << n;
    }
}

// Runs in the session without a compositor, like the test above. The screen never stays black
// when the compositor ends: the layer takes its chrome-only shape at once, without waiting for
// anything else to paint it, and its full shape again when a compositor comes back.
TEST_F(DesktopLayerX11Test, LosingTheCompositorSwitchesToTheChromeAtOnce) {
    X11Probe probe;
    if (probe.hasCompositor()) {
        GTEST_SKIP() << "a compositing manager runs in this session";
    }
    ASSERT_TRUE(startWallpaper(probe));
    BackgroundLayerController::shared();
    ASSERT_TRUE(threePanelsWithClients(probe));
    auto owner = std::make_unique<CompositorSelectionOwner>();
    ASSERT_TRUE(probe.hasCompositor());
    BackgroundWindow& window = showLayer(50);
    ASSERT_TRUE(window.hostWindow().isCompositing());
    ASSERT_TRUE(window.hostWindow().mask().isEmpty()) << "the full window while one runs";

    owner.reset();
    // Nothing else happens meanwhile: the change alone makes the layer take its other shape.
    EXPECT_TRUE(waitUntil(
        [&] {
            runUntilIdle();
            return !window.hostWindow().isCompositing() && !window.hostWindow().mask().isEmpty();
        },
        5s, &probe));
    const QImage screen = captureUntil(
        "x11-layer-compositor-lost",
        [&](const QImage& shot) { return near(pixel(shot, bottomLeftCorner()), kWallpaper); },
        probe);
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(near(pixel(screen, bottomLeftCorner()), kWallpaper))
        << "the desktop shows, not black";
    EXPECT_TRUE(near(pixel(screen, topRightCorner()), kWallpaper));

    owner = std::make_unique<CompositorSelectionOwner>();
    EXPECT_TRUE(waitUntil(
        [&] {
            runUntilIdle();
            return window.hostWindow().isCompositing() && window.hostWindow().mask().isEmpty();
        },
        5s, &probe))
        << "the full window again once a compositor runs";
}

// Runs in the session without a compositor, where it starts a real one of its own. A real
// compositing manager that dies (kill -9) is not a selection owner going away: the server also
// stops redirecting every window at once, so whatever our window leaves translucent turns opaque
// black the moment it goes. The layer takes its chrome-only shape without anything else
// happening, and what a person sees around the panels is the desktop, not black.
TEST_F(DesktopLayerX11Test, AKilledCompositorLeavesTheDesktopShowingAroundThePanels) {
    X11Probe probe;
    if (probe.hasCompositor()) {
        GTEST_SKIP() << "a compositing manager runs in this session; this test starts its own";
    }
    ASSERT_TRUE(startWallpaper(probe));
    BackgroundLayerController::shared();
    ASSERT_TRUE(threePanelsWithClients(probe));
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return probe.hasCompositor(); }, 10s, &probe));
    BackgroundWindow& window = showLayer(50);
    ASSERT_TRUE(waitUntil(
        [&] {
            runUntilIdle();
            return window.hostWindow().isCompositing() && window.hostWindow().mask().isEmpty();
        },
        5s, &probe));

    const int dimmed = scaled(kWallpaper, 0.5);
    const auto clientsShown = [&](const QImage& shot) {
        for (int n = 1; n <= 3; ++n) {
            if (!near(clientPixel(shot, n), kClientColours[n - 1])) {
                return false;
            }
        }
        return true;
    };
    const QImage before = captureUntil(
        "x11-layer-real-compositor",
        [&](const QImage& shot) {
            return near(pixel(shot, bottomLeftCorner()), dimmed, 10) && clientsShown(shot);
        },
        probe);
    ASSERT_TRUE(near(pixel(before, bottomLeftCorner()), dimmed, 10))
        << "dimmed while the compositor runs";

    ASSERT_EQ(::kill(static_cast<pid_t>(compositor.processId()), SIGKILL), 0);
    ASSERT_TRUE(compositor.waitForFinished(5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            runUntilIdle();
            return !window.hostWindow().isCompositing() && !window.hostWindow().mask().isEmpty();
        },
        5s, &probe))
        << "the chrome-only shape once the compositor is gone";
    const auto desktopShows = [&](const QImage& shot) {
        return near(pixel(shot, bottomLeftCorner()), kWallpaper) &&
               near(pixel(shot, topRightCorner()), kWallpaper) && clientsShown(shot);
    };
    const QImage after = captureUntil("x11-layer-real-compositor-killed", desktopShows, probe);
    ASSERT_FALSE(after.isNull());
    EXPECT_TRUE(desktopShows(after));
    // Nowhere a black cover: count the near-black pixels on a grid over the whole screen.
    int black = 0;
    int samples = 0;
    for (int y = 5; y < after.height(); y += 20) {
        for (int x = 5; x < after.width(); x += 20) {
            ++samples;
            black += near(after.pixel(x, y), 0x000000, 24) ? 1 : 0;
        }
    }
    EXPECT_LT(black * 100, samples * 2) << black << " of " << samples << " samples near black";
}

} // namespace
