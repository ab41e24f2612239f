// The real `quorvane` on a screen that Qt scales by 2, as on a HiDPI desktop: with
// QT_SCALE_FACTOR=2, or with `Xft.dpi: 192` in the X resources as a desktop set to scale 2 writes
// it. Qt then draws the program's windows and its layer at twice their size, while the X server
// keeps telling every place in its own pixels. A window taken into a panel stands in the panel's
// window place as a person sees it (its corners show undimmed, none under the panel's chrome),
// quitting puts it back where it was, and the program's own windows (the start-up choice, the
// Explorer) fit on the screen.

#include "x11/ScaledScreenX11Fixture.h"

#include "app/QuorvaneAppDelegate.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvane::testing::x11;

// Named, so that its helpers cannot meet their namesakes of other tests in a unity batch.
namespace scaledscreen {

class ScaledScreenX11Test : public ScaledScreenX11Fixture {};

std::string describe(const std::map<uint32_t, Rect>& rects) {
    std::ostringstream out;
    for (const auto& [window, rect] : rects) {
        out << "window " << window << " at " << rect << "\n";
    }
    return out.str();
}

// Where a person looks at a window in a panel: near its four corners (off the panel's rounded
// corners) and in its middle.
std::vector<QPoint> lookedAt(const Rect& rect) {
    constexpr int inset = 32;
    return {QPoint(rect.x + inset, rect.y + inset),
            QPoint(rect.x + rect.width - 1 - inset, rect.y + inset),
            QPoint(rect.x + inset, rect.y + rect.height - 1 - inset),
            QPoint(rect.x + rect.width - 1 - inset, rect.y + rect.height - 1 - inset),
            QPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)};
}

// Where a window does not show its own colour in the picture, as lines; empty when it shows all
// over.
std::string notShowing(const QImage& picture, const Rect& rect, QRgb colour) {
    std::ostringstream out;
    for (const QPoint& point : lookedAt(rect)) {
        const QRgb pixel = picture.pixel(point);
        if (!nearColour(pixel, colour, 8)) {
            out << "window " << rect << " at " << point.x() << "," << point.y() << " shows "
                << std::hex << (pixel & 0xffffff) << std::dec << "\n";
        }
    }
    return out.str();
}

TEST_F(ScaledScreenX11Test, WindowsStandInTheirPanelsAndGoBackToTheirPlacesAtQuit) {
    clients.push_back(startClient("Left", "400x300+300+380", "c62828"));
    clients.push_back(startClient("Right", "360x420+1100+300", "2e7d32"));
    const auto before = clientRects();
    ASSERT_EQ(before.size(), 2u);
    const std::map<uint32_t, uint32_t> colourOf{{clients[0]->window(), 0xc62828},
                                                {clients[1]->window(), 0x2e7d32}};

    startProgram(Scaling::scaleFactor, /*startupChoice*/ false);
    ASSERT_TRUE(program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine))
        << program.logText().toStdString();
    ASSERT_TRUE(pressUntilAllMoved(before))
        << describe(clientRects()) << program.logText().toStdString();
    // A window behind another one of its panel is not looked at.
    const auto hidden = [&](uint32_t window, const Rect& rect) {
        for (const auto& [other, otherRect] : clientRects()) {
            if (other != window &&
                QRect(rect.x, rect.y, rect.width, rect.height)
                    .intersects(
                        QRect(otherRect.x, otherRect.y, otherRect.width, otherRect.height)) &&
                probe.isInFront(probe.topLevel(other), probe.topLevel(window))) {
                return true;
            }
        }
        return false;
    };

    // Each window shows undimmed all over: it stands in its panel's window place, not beside
    // it under the dimming or the panel's chrome.
    std::string wrong;
    ScreenWatch panels("x11-scaled-screen-panels");
    const bool shown = waitUntil(
        [&] {
            if (!panels.take()) {
                return false;
            }
            wrong.clear();
            for (const auto& [window, rect] : clientRects()) {
                if (!hidden(window, rect)) {
                    wrong += notShowing(panels.picture(), rect, colourOf.at(window));
                }
            }
            return wrong.empty();
        },
        10s, &probe);
    EXPECT_TRUE(shown) << wrong;

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20s, &probe));
    const auto after = clientRects();
    for (const auto& [window, rect] : before) {
        ASSERT_TRUE(after.count(window));
        EXPECT_TRUE(nearlyEqual(after.at(window), rect))
            << "back at " << after.at(window) << ", it was at " << rect;
    }
}

// A terminal keeps its size in the X server's pixels when the desktop is scaled by its resources
// (its core fonts ignore Xft.dpi), so it covers half as much of the scaled screen as at scale 1.
// Over a panel it is taken in whatever its size increments (in the X server's pixels) allow;
// in the screen's corner, over no panel, it stays where it is, as it would at scale 1.
TEST_F(ScaledScreenX11Test, TerminalsAreTakenByWhereTheyStandAndKeepTheirIncrements) {
    // Cells of 6x13 pixels, as an xterm with its default font: 80x24 over a panel, 40x9 in the
    // corner.
    const QStringList terminal{"--increment", "6x13", "--min-size", "4x4"};
    clients.push_back(startClient("Over a panel", "484x316+700+300", "c62828", terminal));
    clients.push_back(startClient("In the corner", "244x121+0+0", "2e7d32", terminal));
    const uint32_t overPanel = clients[0]->window();
    const uint32_t inCorner = clients[1]->window();
    const auto before = clientRects();
    ASSERT_EQ(before.size(), 2u);

    startProgram(Scaling::resources, /*startupChoice*/ false);
    ASSERT_TRUE(program.waitForLog(QuorvaneAppDelegate::kStartupCompleteLogLine))
        << program.logText().toStdString();
    ASSERT_TRUE(pressUntil("ctrl+alt+p",
                           [&] {
                               const auto rects = clientRects();
                               return rects.count(overPanel) &&
                                      !nearlyEqual(rects.at(overPanel), before.at(overPanel));
                           }))
        << describe(clientRects()) << program.logText().toStdString();

    // It fills its panel's window place up to an increment: undimmed near its corners.
    std::string wrong;
    ScreenWatch panels("x11-scaled-screen-terminal-in-panel");
    const bool shown = waitUntil(
        [&] {
            if (!panels.take()) {
                return false;
            }
            wrong = notShowing(panels.picture(), clientRects().at(overPanel), 0xc62828);
            return wrong.empty();
        },
        10s, &probe);
    EXPECT_TRUE(shown) << wrong;
    const Rect inPanel = clientRects().at(overPanel);
    EXPECT_EQ((inPanel.width - 4) % 6, 0) << inPanel;
    EXPECT_EQ((inPanel.height - 4) % 13, 0) << inPanel;
    EXPECT_TRUE(nearlyEqual(clientRects().at(inCorner), before.at(inCorner), 0))
        << "the window over no panel went to " << clientRects().at(inCorner);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20s, &probe));
    const auto after = clientRects();
    for (const auto& [window, rect] : before) {
        ASSERT_TRUE(after.count(window));
        EXPECT_TRUE(nearlyEqual(after.at(window), rect))
            << "back at " << after.at(window) << ", it was at " << rect;
    }
}

TEST_F(ScaledScreenX11Test, TheStartupChoiceAndTheExplorerFitOnTheScreen) {
    startProgram(Scaling::resources, /*startupChoice*/ true);
    std::optional<uint32_t> choice;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = programWindows();
            if (!shown.empty()) {
                choice = shown.front();
            }
            return choice.has_value();
        },
        60s, &probe))
        << program.logText().toStdString();
    // Laid out at twice its size: more than the design's 620x580.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rect = probe.clientRect(*choice);
            return rect && rect->width > 620;
        },
        5s, &probe))
        << probe.clientRect(*choice).value_or(Rect{}) << "; is the screen scaled?";
    saveScreenshot("x11-scaled-screen-startup-choice");
    EXPECT_TRUE(fitsOnScreen(probe.frameRect(*choice))) << onScreen(probe.frameRect(*choice));

    // Return takes the highlighted card, "Proceed to the Desktop".
    ASSERT_TRUE(pressUntil("Return", [&] {
        return program.logged(QuorvaneAppDelegate::kStartupCompleteLogLine);
    })) << program.logText().toStdString();

    std::optional<uint32_t> explorer;
    ASSERT_TRUE(pressUntil("ctrl+alt+e", [&] {
        const auto shown = programWindows();
        if (!shown.empty()) {
            explorer = shown.front();
        }
        return explorer.has_value();
    })) << program.logText().toStdString();
    saveScreenshot("x11-scaled-screen-explorer");
    EXPECT_TRUE(fitsOnScreen(probe.frameRect(*explorer))) << onScreen(probe.frameRect(*explorer));
}

// The adapter dialog of the first start, taller than the scaled screen holds: it fits on it and
// scrolls, so that its buttons can be reached.
TEST_F(ScaledScreenX11Test, TheAdapterDialogFitsOnTheScreen) {
    startProgram(Scaling::resources, /*startupChoice*/ true, /*adapterDialog*/ true);
    std::optional<uint32_t> dialog;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = programWindows();
            if (!shown.empty()) {
                dialog = shown.front();
            }
            return dialog.has_value();
        },
        60s, &probe))
        << program.logText().toStdString();
    // Laid out at twice its size: wider than the design's 600.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rect = probe.clientRect(*dialog);
            return rect && rect->width > 600;
        },
        5s, &probe))
        << probe.clientRect(*dialog).value_or(Rect{}) << "; is the screen scaled?";
    saveScreenshot("x11-scaled-screen-adapter-dialog");
    EXPECT_TRUE(fitsOnScreen(probe.frameRect(*dialog))) << onScreen(probe.frameRect(*dialog));
}

} // namespace scaledscreen
