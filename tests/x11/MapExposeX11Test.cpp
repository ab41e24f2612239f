// A window of ours built of widgets sends the X server its picture once per showing, not once
// for Qt's own taking of the map and again for the server's exposures of the same map: each
// copy has the compositor draw the window's area again. What is exposed later (a larger size)
// is still drawn.

#include "support/X11CompositingTest.h"
#include "support/X11DamageCounter.h"
#include "support/X11ScreenCapture.h"

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QWidget>

using namespace quorvane::testing::x11;

namespace {

class MapExposeX11Test : public X11CompositingTest {
protected:
    // Whether the screen comes to show the widget's colour at `point` of the widget.
    bool showsColour(const QWidget& widget, QPoint point) {
        return waitUntil(
            [&] {
                runUntilIdle();
                const QPoint at = widget.mapToGlobal(point);
                return grabScreen(Rect{at.x(), at.y(), 1, 1}).pixelColor(0, 0) == kColour;
            },
            5s, &probe);
    }

    static inline const QColor kColour{20, 140, 90};
};

TEST_F(MapExposeX11Test, AWidgetWindowIsDrawnOncePerShowingAndWhatALaterSizeExposes) {
    ASSERT_TRUE(probe.hasWindowManager());
    QWidget widget(nullptr, Qt::Window);
    widget.setWindowTitle("Drawn once");
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, kColour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    widget.setGeometry(200, 200, 400, 300);
    widget.winId();
    X11DamageCounter drawn(static_cast<uint32_t>(widget.winId()));
    ASSERT_TRUE(drawn.ok());

    // Shown until drawn whole: the screen may still show the last showing's picture for a
    // moment, and a window hidden or grown before the window manager mapped it is never exposed.
    const auto showUntilDrawn = [&] {
        const double drawnBefore = drawn.windowsDrawn();
        widget.show();
        return waitUntil(
                   [&] {
                       runUntilIdle();
                       return drawn.windowsDrawn() >= drawnBefore + 0.99;
                   },
                   5s, &probe) &&
               showsColour(widget, {200, 150});
    };
    constexpr int kShowings = 3;
    for (int showing = 0; showing < kShowings; ++showing) {
        ASSERT_TRUE(showUntilDrawn()) << "showing " << showing;
        widget.hide();
        ASSERT_TRUE(waitUntil([&] { return !probe.isViewable(widget.winId()); }, 5s, &probe));
    }
    const double exposed = drawn.windowsExposed();
    EXPECT_GE(exposed, kShowings);
    // A partial repaint (a hover) may add a little, a second copy of the whole window a whole.
    EXPECT_LT(drawn.windowsDrawn(), exposed + 0.5)
        << "the window's picture was sent again for the exposures of its map";

    // Grown once shown: the new part is drawn too.
    ASSERT_TRUE(showUntilDrawn());
    widget.resize(700, 500);
    EXPECT_TRUE(showsColour(widget, {650, 450})) << "the grown part";
}

} // namespace
