// The core's picture of the desktop on a real X server: the windows' own pixels where they
// stand, and none of the program's own windows (the desktop layer would cover everything).

#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "platform/Desktop.h"
#include "platform/x11/X11Desktop.h"
#include "qvncore/Screenshot.h"

#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace quorvane::testing::x11;
using platform::x11::X11Desktop;

namespace {

class DesktopPictureX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        desktop_ = X11Desktop::open({});
        ASSERT_TRUE(desktop_);
        platform::Desktop::setBackend(desktop_.get());
    }
    void TearDown() override {
        platform::Desktop::setBackend(nullptr);
        desktop_.reset();
        QuorvaneTest::TearDown();
    }
    bool isListed(uint32_t window) {
        const auto ids = desktop_->clientWindows();
        return std::find(ids.begin(), ids.end(), window) != ids.end();
    }
    void start(TestClient& client) {
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(waitForDesktop(
            *desktop_, [&] { return isListed(client.window()); }, probe_.get()));
    }

    std::unique_ptr<X11Probe> probe_ = std::make_unique<X11Probe>();
    std::unique_ptr<X11Desktop> desktop_;
};

// The test display's screen, which the picture shows whole.
QSize screenSize() {
    const Rect screen = screenRect();
    return QSize(screen.width, screen.height);
}

// The colour of the picture at a point of the screen (top-left based, in screen points).
QColor colourAt(const QImage& picture, QSize screen, int x, int y) {
    const double scale = double(picture.width()) / screen.width();
    return picture.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

TEST_F(DesktopPictureX11Test, ThePictureShowsTheWindowsColoursWhereTheyStandWithoutOurOwn) {
    TestClient red({"--geometry", "400x300+100+150", "--color", "d02020"});
    start(red);
    TestClient blue({"--geometry", "400x300+900+500", "--color", "2040d0"});
    start(blue);
    // A window of this program over both, as the full-screen desktop layer is.
    QWidget own(nullptr, Qt::Window | Qt::FramelessWindowHint);
    own.setAutoFillBackground(true);
    QPalette palette = own.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    own.setPalette(palette);
    own.setGeometry(0, 0, 1600, 1000);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return probe_->hasCompositor(); }, 5s, probe_.get()));
    ASSERT_TRUE(waitForDesktop(
        *desktop_, [&] { return own.windowHandle() && own.windowHandle()->isExposed(); },
        probe_.get()));

    qvncore::Screenshot screenshot;
    ASSERT_TRUE(screenshot.grab());
    const auto& bytes = screenshot.encoded();
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    picture.save(QString(QUORVANE_SCREENSHOT_DIR) + "/desktop-picture.png");

    const QSize screen = screenSize();
    // The middle of each client area (below the title bar).
    EXPECT_TRUE(near(colourAt(picture, screen, 300, 330), QColor(0xd0, 0x20, 0x20)))
        << colourAt(picture, screen, 300, 330).name().toStdString();
    EXPECT_TRUE(near(colourAt(picture, screen, 1100, 680), QColor(0x20, 0x40, 0xd0)))
        << colourAt(picture, screen, 1100, 680).name().toStdString();
    EXPECT_FALSE(near(colourAt(picture, screen, 700, 100), QColor(0, 200, 0)))
        << "the program's own window is left out";
}

TEST_F(DesktopPictureX11Test, TheWallpaperShowsBehindTheWindows) {
    probe_->setRootBackground(0x30a0a0);
    TestClient red({"--geometry", "400x300+100+150", "--color", "d02020"});
    start(red);

    qvncore::Screenshot screenshot;
    ASSERT_TRUE(screenshot.grab());
    const auto& bytes = screenshot.encoded();
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    picture.save(QString(QUORVANE_SCREENSHOT_DIR) + "/desktop-picture-wallpaper.png");

    const QSize screen = screenSize();
    EXPECT_TRUE(near(colourAt(picture, screen, 1400, 900), QColor(0x30, 0xa0, 0xa0)))
        << colourAt(picture, screen, 1400, 900).name().toStdString();
    EXPECT_TRUE(near(colourAt(picture, screen, 300, 330), QColor(0xd0, 0x20, 0x20)))
        << "the window stays in front of the wallpaper";

    // Without a wallpaper the ground is the plain one again.
    probe_->clearRootBackground();
    ASSERT_TRUE(screenshot.grab());
    ASSERT_TRUE(picture.loadFromData(screenshot.encoded().data(),
                                     static_cast<int>(screenshot.encoded().size()), "PNG"));
    EXPECT_FALSE(near(colourAt(picture, screen, 1400, 900), QColor(0x30, 0xa0, 0xa0)));
}

// The colour of a grabbed picture at a point of the screen.
QColor grabbedColourAt(const qvncore::Screenshot& screenshot, QSize screen, int x, int y) {
    const QImage* picture = screenshot.grabbedImage();
    return picture ? colourAt(*picture, screen, x, y) : QColor();
}

// The picture is taken again each time the Explorer is shown, and an unchanged window is not
// read from the server again: whatever changed in between is in the next picture all the same.
TEST_F(DesktopPictureX11Test, APictureTakenAgainShowsWhatChangedSinceTheLastOne) {
    TestClient first({"--geometry", "400x300+100+150", "--color", "d02020"});
    start(first);
    const QSize screen = screenSize();
    qvncore::Screenshot screenshot;
    // As the Explorer's preview takes it: the picture shown is held while the next is taken, so
    // only what changed is painted anew.
    auto grabAgain = [&] {
        const qvncore::Screenshot shown = screenshot;
        return screenshot.grab();
    };
    auto showsAt = [&](int x, int y, QColor colour) {
        return waitForDesktop(
            *desktop_,
            [&] { return grabAgain() && near(grabbedColourAt(screenshot, screen, x, y), colour); },
            probe_.get());
    };
    ASSERT_TRUE(showsAt(300, 330, QColor(0xd0, 0x20, 0x20)));

    // Drawn into: the window's new contents.
    first.send("color 0 20a040");
    EXPECT_TRUE(showsAt(300, 330, QColor(0x20, 0xa0, 0x40))) << "a window drawn into";

    // Opened: a window that was not there before.
    TestClient opened({"--geometry", "300x200+1200+600", "--color", "2040d0"});
    start(opened);
    EXPECT_TRUE(showsAt(1350, 720, QColor(0x20, 0x40, 0xd0))) << "a window opened";

    // Resized: the window over its new size.
    first.send("resize 0 700 300");
    EXPECT_TRUE(showsAt(700, 330, QColor(0x20, 0xa0, 0x40))) << "a window grown";

    // Moved: at its new place, and no longer at the old one.
    first.send("move 0 100 650");
    EXPECT_TRUE(showsAt(300, 800, QColor(0x20, 0xa0, 0x40))) << "a window moved";
    EXPECT_FALSE(near(grabbedColourAt(screenshot, screen, 300, 330), QColor(0x20, 0xa0, 0x40)));

    // Closed: gone from the picture.
    opened.quit();
    EXPECT_TRUE(waitForDesktop(
        *desktop_,
        [&] {
            return grabAgain() &&
                   !near(grabbedColourAt(screenshot, screen, 1350, 720), QColor(0x20, 0x40, 0xd0));
        },
        probe_.get()))
        << "a window closed";

    // A wallpaper set, then replaced by another.
    probe_->setRootBackground(0x30a0a0);
    EXPECT_TRUE(showsAt(1400, 300, QColor(0x30, 0xa0, 0xa0))) << "a wallpaper set";
    probe_->setRootBackground(0xa0a030);
    EXPECT_TRUE(showsAt(1400, 300, QColor(0xa0, 0xa0, 0x30))) << "a wallpaper replaced";
    if (const QImage* picture = screenshot.grabbedImage()) {
        picture->save(QString(QUORVANE_SCREENSHOT_DIR) + "/desktop-picture-taken-again.png");
    }
}

// A desktop where nothing changed since the last picture gives that picture again: nothing is
// read, painted or encoded anew.
TEST_F(DesktopPictureX11Test, APictureOfAnUnchangedDesktopIsTheLastOneAgain) {
    TestClient red({"--geometry", "400x300+100+150", "--color", "d02020"});
    start(red);
    TestClient blue({"--geometry", "400x300+900+500", "--color", "2040d0"});
    start(blue);
    ASSERT_TRUE(waitUntil([&] { return probe_->hasCompositor(); }, 5s, probe_.get()));
    // The window manager draws the red window's frame anew when the focus leaves it for the
    // blue one, and a loaded machine can let that come after both windows are listed: a change
    // the next picture rightly shows. Only a desktop at rest is unchanged.
    ASSERT_TRUE(
        waitUntil([&] { return probe_->activeWindow() == blue.window(); }, 5s, probe_.get()));

    qvncore::Screenshot before;
    ASSERT_TRUE(before.grab());
    qvncore::Screenshot again;
    ASSERT_TRUE(again.grab());
    EXPECT_TRUE(again.isSameCapture(before));

    // Drawn into and back to what it showed, as a frame is when the focus leaves and comes
    // back: the same picture still.
    auto screenShows = [&](QColor colour) {
        return waitUntil(
            [&] {
                const QImage spot = grabScreen(Rect{290, 320, 20, 20});
                return !spot.isNull() && near(spot.pixelColor(10, 10), colour);
            },
            5s, probe_.get());
    };
    red.send("color 0 20a040");
    ASSERT_TRUE(screenShows(QColor(0x20, 0xa0, 0x40)));
    red.send("color 0 d02020");
    ASSERT_TRUE(screenShows(QColor(0xd0, 0x20, 0x20)));
    ASSERT_TRUE(again.grab());
    EXPECT_TRUE(again.isSameCapture(before)) << "a window drawn anew the same";

    // One window drawn into: a new picture.
    red.send("color 0 20a040");
    ASSERT_TRUE(waitForDesktop(
        *desktop_,
        [&] {
            return again.grab() &&
                   near(grabbedColourAt(again, screenSize(), 300, 330), QColor(0x20, 0xa0, 0x40));
        },
        probe_.get()));
    EXPECT_FALSE(again.isSameCapture(before));
}

} // namespace
