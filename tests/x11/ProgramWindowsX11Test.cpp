// The program's own windows on a real X server, with the whole placement chain running over the
// X11 desktop (accessibility observer, puller, fitter) and the real desktop layer shown: the
// desktop layer's window and the program's dialogs are never arranged like other programs'
// windows, and the chrome the layer draws frames the real windows where they were placed.

#include "support/QuorvaneTest.h"
#include "support/X11RootEvents.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/CALayer.h"
#include "platform/Desktop.h"
#include "platform/LayerHostWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace names = qvnshared::notifications;

const char* const kClientColours[] = {"f2c14e", "5fad56", "e76f51"};
// A corner of the screen that no panel reaches.
std::pair<int, int> bareCorner() {
    return {30, screenRect().height - 30};
}

class ProgramWindowsX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe_.hasWindowManager());
        x11_ = openDesktopWithPlacement(X11Backends::kDesktop | X11Backends::kCompositing);
        ASSERT_TRUE(x11_);
        desktop_ = x11_->desktop();
        // The bare desktop in a corner no panel reaches, before the layer dims it.
        const QImage bare = saveScreenshot("x11-program-bare-desktop");
        ASSERT_FALSE(bare.isNull());
        bareCorner_ = bare.pixel(bareCorner().first, bareCorner().second);
        // Shown after the desktop was read, as at start-up. No window manager takes the layer's
        // window, so the desktop never lists it among the windows to arrange.
        layer_ = BackgroundLayerController::shared().window.get();
        ASSERT_NE(layer_, nullptr);
        layerWindow_ = static_cast<uint32_t>(layer_->hostWindow().winId());
        ASSERT_TRUE(waitFor([&] { return probe_.isViewable(layerWindow_); }));
        EXPECT_FALSE(isListed(layerWindow_));
    }
    void TearDown() override {
        clients_.clear();
        dialog_.reset();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // Takes in X events and lets the program's queue and delays run until the condition holds.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return waitForDesktop(
            *desktop_,
            [&] {
                advance(0.05);
                return condition();
            },
            &probe_, timeout);
    }

    bool isListed(uint32_t window) const {
        const std::vector<uint32_t> listed = desktop_->clientWindows();
        return std::find(listed.begin(), listed.end(), window) != listed.end();
    }

    // The standard three-panel row; nothing in it yet.
    static std::vector<Rect> makeThreePanels() {
        qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
        plan.fill3();
        std::vector<Rect> row;
        const std::vector<qvnshared::Rect> rects = plan.getAdjusted();
        PanInfo::setArrangementCount(static_cast<int>(rects.size()));
        for (size_t i = 0; i < rects.size(); ++i) {
            PanInfo(0, 0, i + 1, true, true, rects[i]);
            row.push_back(Rect{static_cast<int>(rects[i].x), static_cast<int>(rects[i].y),
                               static_cast<int>(rects[i].width),
                               static_cast<int>(rects[i].height)});
        }
        return row;
    }
    static uint64_t slot(uint64_t n) { return PanInfo::panelIDFromArrangementID(n); }

    // A client of its own process, mostly over `panel`.
    TestClient& startClientOver(const Rect& panel, const QString& title, const char* colour) {
        auto client = std::make_unique<TestClient>(QStringList{"--title", title, "--geometry",
                                                               QString("%1x%2+%3+%4")
                                                                   .arg(panel.width - 120)
                                                                   .arg(panel.height - 200)
                                                                   .arg(panel.x + 60)
                                                                   .arg(panel.y + 100),
                                                               "--color", colour});
        EXPECT_TRUE(client->start());
        clients_.push_back(std::move(client));
        return *clients_.back();
    }

    // A dialog of the program, shown over `panel`; answers its window.
    uint32_t showDialogOver(const Rect& panel) {
        dialog_ = std::make_unique<QWidget>();
        dialog_->setWindowTitle("Quorvane");
        dialog_->setGeometry(panel.x + 40, panel.y + 120, panel.width - 80, 300);
        dialog_->show();
        return static_cast<uint32_t>(dialog_->winId());
    }

    // Whether any panel holds the window, shown or in its tray.
    static bool inAnyPanel(uint32_t window) {
        for (uint64_t panel : PanInfo::getAllArrangementKeys()) {
            const auto tray = PanInfo::getTray(panel);
            if (PanInfo::getWindowID(panel) == window ||
                std::find(tray.begin(), tray.end(), window) != tray.end()) {
                return true;
            }
        }
        return false;
    }

    // Where on the screen the layer draws the inner edge of a panel's frame ring (the edge the
    // panel's window should fill): the ring's inner outline, from the layer's bottom-left space
    // through the layer window's real place on the server.
    std::optional<Rect> drawnWindowEdge(uint64_t panel) {
        const auto container = layer_->panelContainers.find(static_cast<int64_t>(panel));
        if (container == layer_->panelContainers.end()) {
            return std::nullopt;
        }
        const auto stroke = std::dynamic_pointer_cast<platform::CAShapeLayer>(
            container->second->sublayerNamed("frameStroke_" + std::to_string(panel)));
        const auto host = probe_.clientRect(layerWindow_);
        if (!stroke || stroke->isHidden || !host) {
            return std::nullopt;
        }
        // The ring's two outlines; the inner one is the smaller.
        std::optional<QRectF> inner;
        for (const QPolygonF& outline : stroke->path.toSubpathPolygons()) {
            const QRectF bounds = outline.boundingRect();
            if (!inner || bounds.width() * bounds.height() < inner->width() * inner->height()) {
                inner = bounds;
            }
        }
        if (!inner) {
            return std::nullopt;
        }
        const platform::CGRect frame = container->second->frame;
        const double left = host->x + frame.minX() + inner->left();
        const double top = host->y + host->height - (frame.minY() + inner->bottom());
        return Rect{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                    static_cast<int>(std::lround(inner->width())),
                    static_cast<int>(std::lround(inner->height()))};
    }

    static std::string hex(QRgb pixel) { return QColor(pixel).name().toStdString(); }
    static bool near(QRgb pixel, const char* colour, int tolerance = 8) {
        const QColor wanted(QString("#") + colour);
        return std::abs(qRed(pixel) - wanted.red()) <= tolerance &&
               std::abs(qGreen(pixel) - wanted.green()) <= tolerance &&
               std::abs(qBlue(pixel) - wanted.blue()) <= tolerance;
    }

    X11Probe probe_;
    // From before the first window of the test.
    RootEventLog rootEvents_;
    std::unique_ptr<X11Backends> x11_;
    X11Desktop* desktop_ = nullptr;
    BackgroundWindow* layer_ = nullptr;
    uint32_t layerWindow_ = 0;
    QRgb bareCorner_ = 0;
    std::unique_ptr<QWidget> dialog_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(ProgramWindowsX11Test, AProgramDialogOpenWhilePanelsFillNeverGoesIntoAPanel) {
    const std::vector<Rect> row = makeThreePanels();
    ASSERT_EQ(row.size(), 3u);
    // The dialog opens over the first panel while other programs' windows fill the panels.
    const uint32_t dialog = showDialogOver(row[0]);
    ASSERT_TRUE(waitFor([&] { return isListed(dialog) && probe_.frameRect(dialog); }));
    const Rect dialogFrame = *probe_.frameRect(dialog);
    TestClient& second = startClientOver(row[1], "Second", kClientColours[1]);
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(2)) == second.window(); }));

    // A new arrangement pulls every known loose window in.
    platform::NotificationCenter::workspaceCenter().post(names::panelArrangementNotification);
    // The first panel stayed free: a window opened over it later is the one that takes it.
    TestClient& first = startClientOver(row[0], "First", kClientColours[0]);
    ASSERT_TRUE(waitFor([&] { return PanInfo::getWindowID(slot(1)) == first.window(); }))
        << "panel 1 holds " << PanInfo::getWindowID(slot(1));

    for (const uint32_t own : {dialog, layerWindow_}) {
        EXPECT_FALSE(WinInfo::doesExist(own)) << own;
        EXPECT_FALSE(inAnyPanel(own)) << own;
    }
    EXPECT_EQ(*probe_.frameRect(dialog), dialogFrame) << "the dialog stays where it was shown";
    EXPECT_EQ(probe_.clientRect(layerWindow_), screenRect()) << "the layer still covers the screen";
}

TEST_F(ProgramWindowsX11Test, TheChromeFramesTheRealWindowsWhereTheyWerePlaced) {
    const std::vector<Rect> row = makeThreePanels();
    ASSERT_EQ(row.size(), 3u);
    std::vector<uint32_t> windows;
    for (size_t i = 0; i < row.size(); ++i) {
        windows.push_back(
            startClientOver(row[i], QString("Client %1").arg(i + 1), kClientColours[i]).window());
    }
    // Each window is placed into the panel it lies over, its frame on the panel's window
    // rectangle.
    const auto placed = [&] {
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto frame = probe_.frameRect(windows[i]);
            const qvnshared::Rect target = PanInfo::getWindowRect(slot(i + 1));
            if (PanInfo::getWindowID(slot(i + 1)) != windows[i] || !frame ||
                !nearlyEqual(*frame, Rect{static_cast<int>(target.x), static_cast<int>(target.y),
                                          static_cast<int>(target.width),
                                          static_cast<int>(target.height)})) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitFor(placed));

    // The ring's inner edge lies on each real window's frame, within two pixels.
    BackgroundLayerController::shared().dimStepper.setCurrentStep(50);
    layer_->requestFullRedraw(true);
    const auto framed = [&] {
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto drawn = drawnWindowEdge(slot(i + 1));
            const auto frame = probe_.frameRect(windows[i]);
            if (!drawn || !frame || !nearlyEqual(*drawn, *frame)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitFor(framed));
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto drawn = drawnWindowEdge(slot(i + 1));
        ASSERT_TRUE(drawn) << i;
        EXPECT_TRUE(nearlyEqual(*drawn, *probe_.frameRect(windows[i])))
            << "panel " << i + 1 << ": ring " << *drawn << ", window "
            << *probe_.frameRect(windows[i]);
    }
    EXPECT_EQ(probe_.clientRect(layerWindow_), screenRect());

    // On screen the desktop is dimmed and the dimming's cut-outs reach each window's edges:
    // just inside the client area, left, right and bottom, the client shows undimmed.
    if (!probe_.hasCompositor()) {
        saveScreenshot("x11-program-chrome-three-panels");
        return;
    }
    // What is wrong with the picture; nothing once it is right.
    const auto whatIsWrong = [&](const QImage& screen) -> std::string {
        const QRgb corner = screen.pixel(bareCorner().first, bareCorner().second);
        if (qGray(corner) > qGray(bareCorner_) * 3 / 4) {
            return "the corner shows " + hex(corner) + ", the bare desktop was " + hex(bareCorner_);
        }
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto client = probe_.clientRect(windows[i]);
            if (!client) {
                return "window " + std::to_string(i + 1) + " is gone";
            }
            const int midX = client->x + client->width / 2;
            const int midY = client->y + client->height / 2;
            const int right = client->x + client->width - 1;
            const int bottom = client->y + client->height - 1;
            for (const auto& [x, y] : {std::pair{client->x + 3, midY}, std::pair{right - 3, midY},
                                       std::pair{midX, bottom - 3}}) {
                if (!near(screen.pixel(x, y), kClientColours[i])) {
                    return "window " + std::to_string(i + 1) + " shows " + hex(screen.pixel(x, y)) +
                           " at " + std::to_string(x) + "," + std::to_string(y) + " instead of #" +
                           kClientColours[i];
                }
            }
        }
        return {};
    };
    ScreenWatch screen("x11-program-chrome-three-panels");
    std::string wrong = "no picture";
    const auto shownRight = [&] {
        return waitFor(
            [&] {
                if (screen.take()) {
                    wrong = whatIsWrong(screen.picture());
                }
                return wrong.empty();
            },
            std::chrono::seconds(20));
    };
    if (shownRight()) {
        return;
    }
    std::vector<std::pair<uint32_t, QPoint>> points;
    for (const uint32_t window : windows) {
        if (const auto client = probe_.clientRect(window)) {
            points.emplace_back(window, QPoint(client->x + 3, client->y + client->height / 2));
        }
    }
    const std::string found = wrong;
    const std::string pixels =
        describeScreenAgainstWindows(probe_, screen.picture(), points, layerWindow_, rootEvents_);
    // Whether the compositor had left a window out until it drew again.
    for (size_t i = 0; i < clients_.size(); ++i) {
        clients_[i]->send(std::string("color 0 ") + kClientColours[i]);
    }
    const bool afterDrawing = shownRight();
    ADD_FAILURE() << found << "; the layer is 0x" << std::hex << layerWindow_ << std::dec
                  << ", the windows front first:\n"
                  << probe_.describeStacking() << pixels << "once every window drew itself again: "
                  << (afterDrawing ? "the screen was right" : wrong);
}

} // namespace
