// An empty panel on a real X server, with a compositing manager: another program's window that
// lies behind the desktop layer where a panel holds no window is hidden there by the desktop's
// picture, undimmed, with the panel's logo over it, while the rest of that window shows dimmed
// around the panels; windows in front of the layer (a panel's window, one raised over the empty
// panel) show as they are. What the screen shows is captured into build/screenshots/.

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/PanInfo.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "support/ClientInPanel.h"
#include "support/PanelRegistration.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using qvnshared::PanInfo;

constexpr int kWallpaper = 0x3a6ea5;
constexpr int kBehind = 0xe76f51;
constexpr int kInFront = 0x9b5de5;
constexpr int kPanelClient = 0x5fad56;
// The layer lets 60 % of what lies behind it through outside the panels.
constexpr int kDimStep = 40;

QRgb colourOf(int rgb) {
    return qRgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

QRgb dimmed(int rgb) {
    const auto channel = [&](int shift) {
        return static_cast<int>(std::lround(((rgb >> shift) & 0xff) * (100 - kDimStep) / 100.0));
    };
    return qRgb(channel(16), channel(8), channel(0));
}

bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string hex(QRgb pixel) {
    return QColor(pixel).name().toStdString();
}

QRect toQRect(const Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

QRect toQRect(const qvnshared::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

class EmptyPanelX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing);
        ASSERT_TRUE(x11_ && x11_->desktop() && x11_->compositing());
    }
    void TearDown() override {
        clients_.clear();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // A client of one colour at `geometry`, once the window manager has raised it and given it
    // the keyboard (a layer put in front of it before that would end up behind it). Its client
    // area on the screen.
    std::optional<Rect> startClient(X11Probe& probe, const QString& title, const QRect& geometry,
                                    int colour) {
        auto client = std::make_unique<TestClient>(
            QStringList{"--title", title, "--geometry",
                        QString("%1x%2+%3+%4")
                            .arg(geometry.width())
                            .arg(geometry.height())
                            .arg(geometry.x())
                            .arg(geometry.y()),
                        "--color", QString::number(colour, 16).rightJustified(6, '0')});
        if (!client->start()) {
            return std::nullopt;
        }
        const uint32_t window = client->window();
        clients_.push_back(std::move(client));
        if (!waitUntil([&] { return probe.inputFocus() == window; }, 10s, &probe)) {
            return std::nullopt;
        }
        return probe.clientRect(window);
    }

    std::unique_ptr<X11Backends> x11_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

// A point of the screen, what lies there (for a failure's message) and the colour it should show.
struct Sample {
    const char* what;
    QPoint point;
    QRgb expected;
};

TEST_F(EmptyPanelX11Test, AWindowBehindAnEmptyPanelIsHiddenByTheUndimmedDesktopPicture) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    if (!waitUntil([&] { return probe.hasCompositor(); }, 5s, &probe)) {
        GTEST_SKIP() << "this session runs no compositing manager";
    }
    probe.setRootBackground(static_cast<uint32_t>(kWallpaper));

    // Two panels within the smallest screen the tests run on; the right one stays empty.
    quorvane::testing::registerPanels(
        {qvnshared::Rect(100, 100, 640, 720), qvnshared::Rect(800, 100, 640, 720)});
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    const QRect area = toQRect(PanInfo::getWindowRect(right));

    // Across the lower right of the empty panel and past its lower edge, opened before the
    // layer, which goes in front of it.
    const auto behind = startClient(
        probe, "Behind",
        QRect(area.center().x(), area.y() + area.height() * 2 / 3, area.width() / 2 - 40, 320),
        kBehind);
    ASSERT_TRUE(behind) << "the window behind came\n" << probe.describeStacking();
    BackgroundLayerController& controller = BackgroundLayerController::shared();

    // Opened after the layer, so in front of it: a panel's own window, and a window over the
    // upper left of the empty panel.
    ASSERT_NE(startClientInPanel(clients_, probe, *x11_->desktop(), left, "Panel client",
                                 QString::number(kPanelClient, 16).toUtf8().constData()),
              0u);
    const auto inFront =
        startClient(probe, "In front", QRect(area.x() + 30, area.y() + 40, 220, 140), kInFront);
    ASSERT_TRUE(inFront) << "the window in front came\n" << probe.describeStacking();

    controller.dimStepper.setCurrentStep(kDimStep);
    controller.window->requestFullRedraw(true);
    advance(0.05);
    runUntilIdle();

    // Points well inside each part, clear of the edges the compositor may blend.
    const QRect behindShown = toQRect(*behind).adjusted(20, 20, -20, -20);
    const QRect behindInPanel = behindShown.intersected(area.adjusted(20, 20, -20, -20));
    ASSERT_FALSE(behindInPanel.isEmpty()) << "the window behind lies under the empty panel";
    const QRect panelRect = toQRect(PanInfo::getPanInfo(right).getPanelRect());
    const QRect behindOutside(behindShown.x(), panelRect.bottom() + 20, behindShown.width(),
                              behindShown.bottom() - panelRect.bottom() - 20);
    ASSERT_FALSE(behindOutside.isEmpty()) << "the window behind reaches past the panel";
    const QRect inFrontInPanel = toQRect(*inFront).adjusted(10, 10, -10, -10).intersected(area);
    ASSERT_FALSE(inFrontInPanel.isEmpty()) << "the window in front lies over the empty panel";
    const QRect leftArea = toQRect(PanInfo::getWindowRect(left));

    const std::vector<Sample> samples{
        {"the empty panel over the window behind", behindInPanel.center(), colourOf(kWallpaper)},
        {"the empty panel beside the window behind",
         QPoint(area.right() - 20, area.y() + area.height() / 2 - 120), colourOf(kWallpaper)},
        {"the window behind, outside the panels", behindOutside.center(), dimmed(kBehind)},
        {"the desktop outside the panels", QPoint(30, 30), dimmed(kWallpaper)},
        {"the window in front, over the empty panel", inFrontInPanel.center(), colourOf(kInFront)},
        {"the other panel's window",
         QPoint(leftArea.center().x(), leftArea.y() + leftArea.height() / 4),
         colourOf(kPanelClient)},
    };
    const auto matches = [&](const QImage& shot) {
        for (const Sample& sample : samples) {
            if (!near(shot.pixel(sample.point), sample.expected)) {
                return false;
            }
        }
        return true;
    };
    ScreenWatch screen("x11-empty-panel-over-a-window-behind");
    waitUntil([&] { return screen.take() && matches(screen.picture()); }, 30s, &probe);
    const QImage& shot = screen.picture();
    ASSERT_FALSE(shot.isNull());
    for (const Sample& sample : samples) {
        const QRgb seen = shot.pixel(sample.point);
        EXPECT_TRUE(near(seen, sample.expected))
            << sample.what << " at (" << sample.point.x() << ", " << sample.point.y() << ") shows "
            << hex(seen) << ", not " << hex(sample.expected) << "\n"
            << probe.describeStacking();
    }

    // The logo over the picture, in the middle of the panel between the two windows: white at
    // 70 % over the wallpaper.
    const QRect logoBand(area.x(), inFront->y + inFront->height + 30, area.width(),
                         behind->y - 30 - (inFront->y + inFront->height + 30));
    ASSERT_GT(logoBand.height(), 100) << "room for the logo between the windows";
    int logoPixels = 0;
    for (int y = logoBand.top(); y <= logoBand.bottom(); y += 2) {
        for (int x = logoBand.left(); x <= logoBand.right(); x += 2) {
            const QRgb seen = shot.pixel(x, y);
            logoPixels += qRed(seen) > 180 && qGreen(seen) > 180 && qBlue(seen) > 180 ? 1 : 0;
        }
    }
    EXPECT_GT(logoPixels, 200) << "the empty panel's logo shows in its middle";

    // A new wallpaper (the person's, or the one a workspace sets as it opens) shows in the empty
    // panel at once: the panel kept the picture it had read before, bright amid the new one.
    constexpr int kNewWallpaper = 0xf4a261;
    probe.setRootBackground(static_cast<uint32_t>(kNewWallpaper));
    const std::vector<Sample> renewed{
        {"the empty panel over the window behind", behindInPanel.center(), colourOf(kNewWallpaper)},
        {"the desktop outside the panels", QPoint(30, 30), dimmed(kNewWallpaper)},
    };
    ScreenWatch newScreen("x11-empty-panel-after-a-new-wallpaper");
    const auto shows = [&](const Sample& sample) {
        return near(newScreen.picture().pixel(sample.point), sample.expected);
    };
    waitForDesktop(
        *x11_->desktop(),
        [&] { return newScreen.take() && std::all_of(renewed.begin(), renewed.end(), shows); },
        &probe, 30s);
    ASSERT_FALSE(newScreen.picture().isNull());
    for (const Sample& sample : renewed) {
        const QRgb seen = newScreen.picture().pixel(sample.point);
        EXPECT_TRUE(shows(sample))
            << sample.what << " shows " << hex(seen) << ", not " << hex(sample.expected);
    }
}

} // namespace
