// The panels' chrome of the real `quorvane` at the scales desktops pick (`Xft.dpi` 96, 100, 120,
// 144, 192), pressed with the real pointer where a person sees it on the screen's pixels:
// - the top bar's pop-out and thumbnail buttons take a press on the top of the boxes they draw
//   (their hit areas lay 4 points lower);
// - a press on the outer pixel of the line drawn along a panel's outline, beside the left column
//   and its dim strip, drags the panel's edge, not the dim level;
// - a window fitted into its panel stands on the screen's pixels, which at a fractional scale are
//   not whole points: no overlap marker stands along a panel whose window keeps inside it, and
//   the fit reports no mismatch.
// Screenshots go to build/screenshots/x11-scaled-chrome-*.png.

#include "x11/ScaledScreenX11Fixture.h"

#include "app/QuorvaneAppDelegate.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace scaledscreen {

namespace {

// The panel's window rectangle in points, read back from the frame of the window it holds
// (whose corners the program put on the pixels nearest to the panel's).
struct PanelInPoints {
    uint32_t window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The markers' orange, in the light and the dark appearance.
bool isMarkerColour(QRgb pixel) {
    return nearColour(pixel, 0xf58c00, 14) || nearColour(pixel, 0xff9b14, 14);
}

} // namespace

class ScaledChromeX11Test : public ScaledScreenX11Fixture,
                            public ::testing::WithParamInterface<int> {
protected:
    double scale() const { return GetParam() / 96.0; }

    // The first pixel whose corner lies at or after `points`.
    int pixelFrom(double points) const { return static_cast<int>(std::ceil(points * scale())); }

    // Two windows that fit any panel, taken into the panels; the first count of panels takes
    // both into the first one.
    void startWithWindowsInPanels() {
        clients.push_back(startClient("Left", "400x300+300+380", "c62828"));
        clients.push_back(startClient("Right", "360x420+1000+300", "2e7d32"));
        before = clientRects();
        ASSERT_EQ(before.size(), 2u);
        startProgram(Scaling::resources, /*startupChoice*/ false, /*adapterDialog*/ false,
                     GetParam());
        ASSERT_TRUE(program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine))
            << program.logText().toStdString();
        ASSERT_TRUE(pressUntilAllMoved(before)) << program.logText().toStdString();
    }

    // The panels' windows, once they stay where they are for three readings in a row, left to
    // right and, in one panel, front to back.
    std::vector<PanelInPoints> settledPanels() {
        std::map<uint32_t, Rect> last;
        int same = 0;
        waitUntil(
            [&] {
                std::map<uint32_t, Rect> now;
                for (const auto& client : clients) {
                    if (probe.isViewable(client->window())) {
                        if (const auto frame = probe.frameRect(client->window())) {
                            now[client->window()] = *frame;
                        }
                    }
                }
                same = !now.empty() && now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            },
            15s, &probe);
        std::vector<PanelInPoints> panels;
        for (const auto& [window, frame] : last) {
            panels.push_back(PanelInPoints{window, static_cast<int>(std::lround(frame.x / scale())),
                                           static_cast<int>(std::lround(frame.y / scale())),
                                           static_cast<int>(std::lround(frame.width / scale())),
                                           static_cast<int>(std::lround(frame.height / scale()))});
        }
        std::sort(
            panels.begin(), panels.end(), [&](const PanelInPoints& a, const PanelInPoints& b) {
                return a.x != b.x
                           ? a.x < b.x
                           : probe.isInFront(probe.topLevel(a.window), probe.topLevel(b.window));
            });
        return panels;
    }

    // With the real pointer (XTest), as a person's mouse.
    void click(int x, int y) {
        probe.movePointer(x, y);
        probe.pressLeftButton();
        probe.releaseLeftButton();
    }

    int thumbnailLines() {
        return static_cast<int>(program.logText().count("[Thumbnail] PanelID="));
    }

    std::map<uint32_t, Rect> before;
};

TEST_P(ScaledChromeX11Test, PressesLandWhereTheChromeIsDrawn) {
    startWithWindowsInPanels();
    std::vector<PanelInPoints> panels = settledPanels();
    ASSERT_EQ(panels.size(), 2u) << "both windows in the first panel";
    ASSERT_EQ(panels[0].x, panels[1].x) << "both windows in the first panel";
    saveScreenshot("x11-scaled-chrome-" + std::to_string(GetParam()) + "-panels");

    // The line along the panel's outline, ten points left of its window, a point wide: its
    // outer pixel lies over the left column's dim strip. Pressed there and dragged right, the
    // panel's edge follows and the window narrows.
    {
        const PanelInPoints& panel = panels[0];
        const double outline = panel.x - 10;
        const int x = static_cast<int>(std::floor((outline - 0.5) * scale()));
        const int y = pixelFrom(panel.y + panel.height / 2.0);
        const Rect was = probe.frameRect(panel.window).value_or(Rect{});
        probe.movePointer(x, y);
        probe.pressLeftButton();
        for (int step = 1; step <= 4; ++step) {
            probe.movePointer(x + 10 * step, y);
        }
        probe.releaseLeftButton();
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto now = probe.frameRect(panel.window);
                return now && now->x >= was.x + 15;
            },
            10s, &probe))
            << "pressed at " << x << "," << y << " on the outline at " << outline * scale()
            << " px; the window stays at " << probe.frameRect(panel.window).value_or(Rect{}) << "\n"
            << program.logText().toStdString();
        saveScreenshot("x11-scaled-chrome-" + std::to_string(GetParam()) + "-edge-dragged");
    }

    // The buttons over the panel's top-right corner draw their boxes from 46 to 14 points above
    // the window, the thumbnail button's 110 points left of its right edge, the pop-out button's
    // 70. A press on the top of the pop-out box sends the front window back to its own place;
    // one on the top of the thumbnail box makes the next a card (or, on a desktop too small for
    // one, says so).
    panels = settledPanels();
    ASSERT_EQ(panels.size(), 2u);
    const PanelInPoints front = panels[0];
    const auto boxMiddle = [&](int fromRight) {
        return pixelFrom(front.x + front.width - fromRight + 16);
    };
    const int top = pixelFrom(front.y - 45);
    click(boxMiddle(70), top);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto now = probe.clientRect(front.window);
            return now && nearlyEqual(*now, before.at(front.window));
        },
        10s, &probe))
        << "a press on the top of the pop-out box: the front window is at "
        << probe.clientRect(front.window).value_or(Rect{}) << ", its own place "
        << before.at(front.window) << "\n"
        << program.logText().toStdString();
    const int cardsBefore = thumbnailLines();
    click(boxMiddle(110), top);
    EXPECT_TRUE(waitUntil([&] { return thumbnailLines() > cardsBefore; }, 10s, &probe))
        << "a press on the top of the thumbnail box did nothing\n"
        << program.logText().toStdString();
    saveScreenshot("x11-scaled-chrome-" + std::to_string(GetParam()) + "-buttons");
}

INSTANTIATE_TEST_SUITE_P(EachScale, ScaledChromeX11Test, ::testing::Values(96, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Dpi" + std::to_string(info.param);
                         });

class FractionalScaleX11Test : public ScaledChromeX11Test {};

TEST_P(FractionalScaleX11Test, WindowsThatKeepInsideTheirPanelsShowNoMarkersAndNoMismatch) {
    startWithWindowsInPanels();
    const std::vector<PanelInPoints> panels = settledPanels();
    ASSERT_FALSE(panels.empty());
    // Whether the case shows anything: at least one edge of a panel falls between two pixels.
    const auto offGrid = [&](int points) {
        const double pixels = points * scale();
        return std::abs(pixels - std::round(pixels)) > 1e-6;
    };
    EXPECT_TRUE(std::any_of(panels.begin(), panels.end(), [&](const PanelInPoints& p) {
        return offGrid(p.x + p.width) || offGrid(p.y + p.height) || offGrid(p.x) || offGrid(p.y);
    })) << "every panel edge lies on a pixel at this scale";

    // Along each panel's frame, on three screenshots taken after the windows settled (the
    // markers follow a change a moment later).
    std::string found;
    ScreenWatch screen("x11-scaled-chrome-" + std::to_string(GetParam()) + "-markers");
    int looked = 0;
    waitUntil(
        [&] {
            if (!screen.take()) {
                return false;
            }
            const QImage& picture = screen.picture();
            for (const PanelInPoints& panel : panels) {
                const QRect frame(pixelFrom(panel.x - 14), pixelFrom(panel.y - 14),
                                  pixelFrom(panel.width + 28), pixelFrom(panel.height + 28));
                const QRect window(pixelFrom(panel.x), pixelFrom(panel.y), pixelFrom(panel.width),
                                   pixelFrom(panel.height));
                for (int x = frame.left(); x <= frame.right(); ++x) {
                    for (int y = frame.top(); y <= frame.bottom(); y += 2) {
                        if (!picture.rect().contains(x, y) || window.contains(x, y)) {
                            continue;
                        }
                        if (isMarkerColour(picture.pixel(x, y)) && found.empty()) {
                            std::ostringstream out;
                            out << "a marker at " << x << "," << y << " beside the panel at "
                                << panel.x << "," << panel.y << " " << panel.width << "x"
                                << panel.height << " pt";
                            found = out.str();
                        }
                    }
                }
            }
            return ++looked >= 3;
        },
        10s, &probe);
    EXPECT_GE(looked, 3);
    EXPECT_TRUE(found.empty()) << found;

    const QString log = program.logText();
    EXPECT_FALSE(log.contains("[WinSizeMismatch]")) << log.toStdString();
    EXPECT_FALSE(log.contains("Automatic arrangement resize failed")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachFractionalScale, FractionalScaleX11Test, ::testing::Values(100, 120),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Dpi" + std::to_string(info.param);
                         });

} // namespace scaledscreen
