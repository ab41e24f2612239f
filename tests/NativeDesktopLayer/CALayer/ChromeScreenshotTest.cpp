// Renders the desktop layer as a person would see it, to build/screenshots/, and checks the
// pixels where a fault would show: the dimming stays out of the panels' windows.

#include "DesktopLayerTest.h"

#include "platform/NSScreen.h"
#include "qvncore/WorkspaceManager.h"

#include <QLinearGradient>
#include <QPainter>

namespace quorvane::layer {
namespace {

using qvnshared::TrackingAreas;

class ChromeScreenshotTest : public DesktopLayerTest {
protected:
    void SetUp() override {
        DesktopLayerTest::SetUp();
        qvncore::WorkspaceManager::updateCurrentWorkspace(
            [](qvncore::Workspace& w) { w.name = "Research sprint"; });
        BackgroundLayerController::shared().dimStepper.setCurrentStep(55);
        // The desktop's picture, which an empty panel shows.
        const CGRect screen = platform::NSScreen::main()->frame;
        QImage wallpaper(static_cast<int>(screen.width()), static_cast<int>(screen.height()),
                         QImage::Format_RGB32);
        QPainter painter(&wallpaper);
        QLinearGradient gradient(0, 0, wallpaper.width(), wallpaper.height());
        gradient.setColorAt(0, QColor(46, 112, 168));
        gradient.setColorAt(1, QColor(150, 86, 140));
        painter.fillRect(wallpaper.rect(), gradient);
        painter.end();
        desktop().setDesktopBackground(wallpaper);
    }

    // Fills each panel's tray with `perPanel` windows; the first stays visible.
    static void fillTrays(int panels, int perPanel) {
        const char* titles[] = {"Quarterly report.odt", "Inbox", "Terminal",
                                "Design notes — draft 3", "Build log"};
        for (int n = 1; n <= panels; ++n) {
            for (int i = 0; i < perPanel; ++i) {
                const int32_t pid = 800 + n * 10 + i;
                const uint32_t number =
                    windowInPanel(slot(static_cast<uint64_t>(n)), pid, titles[i % 5]);
                desktop().setIcon(pid, appIcon(i));
                if (i > 0) {
                    desktop().setMinimized(number, true);
                }
            }
        }
    }

    // A rounded square in one of five colours with a white letter, like an application icon.
    static QImage appIcon(int index) {
        const QColor colors[] = {QColor(52, 120, 246), QColor(255, 149, 0), QColor(40, 40, 40),
                                 QColor(175, 82, 222), QColor(52, 199, 89)};
        QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors[index % 5]);
        painter.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
        painter.setPen(Qt::white);
        QFont font;
        font.setPixelSize(34);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QString(QChar('A' + index)));
        return icon;
    }

    static void drawAndSave(const std::string& name) {
        window().requestFullRedraw(true);
        advance(0.05);
        runUntilIdle();
        const QImage screen = composedScreen();
        saveScreenshot(screen, name);
        // Inside every panel's window nothing of the layer shows: the window is seen as is.
        const QImage layer = window().snapshot();
        for (int n = 1; n <= PanInfo::getArrangementCount(); ++n) {
            const PanInfo panel = PanInfo::getPanInfo(slot(static_cast<uint64_t>(n)));
            if (window().countVisibleWindows(panel) == 0) {
                continue; // the logo shows there
            }
            const CGRect r = panel.getWindowCGRect();
            const QPoint middle(static_cast<int>(r.midX()), static_cast<int>(r.midY()));
            EXPECT_EQ(qAlpha(layer.pixel(middle)), 0) << name << " panel " << n;
        }
        // Outside the arrangement the desktop is dimmed at 55 %.
        EXPECT_NEAR(qAlpha(layer.pixel(5, 450)), 140, 2) << name;
    }
};

TEST_F(ChromeScreenshotTest, OnePanelWithItsTrayAndTheLeftColumnOpen) {
    standardArrangement(1);
    fillTrays(1, 3);
    pointAt(slot(1), TrackingAreas::leftColumn);
    drawAndSave("layer-one-panel-left-column");
}

TEST_F(ChromeScreenshotTest, TwoPanelsWithAHoveredButtonAndAnEmptyPanel) {
    standardArrangement(2);
    fillTrays(1, 2);
    pointAt(slot(1), TrackingAreas::restoreButton);
    hover().button = PanelButtonRef{static_cast<int64_t>(slot(1)), TrackingAreas::restoreButton};
    drawAndSave("layer-two-panels-hover");
}

TEST_F(ChromeScreenshotTest, ThreePanelsWithFullTraysAndDisabledButtons) {
    standardArrangement(3);
    fillTrays(3, 5);
    // Panel 3 keeps only minimized windows: its top buttons are disabled and its logo shows.
    desktop().setMinimized(PanInfo::getWindowID(slot(3)), true);
    pointAt(slot(3), TrackingAreas::buttonGroup);
    hover().button = PanelButtonRef{static_cast<int64_t>(slot(3)), TrackingAreas::pinButton};
    hover().trayItem = PanelTrayItemRef{static_cast<int64_t>(slot(2)), 1};
    drawAndSave("layer-three-panels-trays");
}

TEST_F(ChromeScreenshotTest, ThreePanelsWithEveryFlyoutOpen) {
    standardArrangement(3);
    fillTrays(3, 2);
    pointAt(slot(1), TrackingAreas::dimmerSlider);
    drawAndSave("layer-three-panels-flyouts");
}

} // namespace
} // namespace quorvane::layer
