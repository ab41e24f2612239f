// The core's picture of the desktop on a real X server: the windows' own pixels where they
// stand, and none of the program's own windows (the desktop layer would cover everything).

#include "support/QuorvaneTest.h"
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

    const QSize screen(1920, 1080);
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

    const QSize screen(1920, 1080);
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

} // namespace
