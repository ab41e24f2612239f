/*
 * Puts the real background window over a simulated desktop and supplies it with panels, windows
 * and pointer answers. SetUp must run first, since it makes the window that the view, layer and
 * snapshot helpers reach through the shared controller. standardArrangement comes before
 * windowInPanel and pointAt, which take their rectangles from the panels it lays out. A window is
 * entered in the simulated desktop, in WinInfo and in its panel, and composedScreen joins the
 * first two by window number to paint what lies under the layer.
 */
#include "DesktopLayerTest.h"

#include "platform/sim/SimulatedDesktop.h"
#include "support/PanelRegistration.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace quorvane::layer {

// The scripted hover is installed before the window is made, so whatever the new window asks about
// the pointer is already answered by the script. Work queued by making it runs out before the test
// begins.
void DesktopLayerTest::SetUp() {
    PlacementTest::SetUp();
    hover_ = std::make_shared<ScriptedHover>();
    PanelHoverQueries::install(hover_);
    auto& controller = BackgroundLayerController::shared();
    controller.setWindowFactory(&BackgroundWindow::make);
    controller.window = controller.makeWindow();
    runUntilIdle();
}

// Every count other than 1 and 2 gets the three-panel plan.
void DesktopLayerTest::standardArrangement(int panels) {
    qvnshared::ArrangementRects plan = PanelResizeMonitor::arrangement();
    if (panels == 1) {
        plan.fill1();
    } else if (panels == 2) {
        plan.fill2();
    } else {
        plan.fill3();
    }
    makeArrangement(plan.getAdjusted());
}

uint32_t DesktopLayerTest::windowInPanel(uint64_t panel, int32_t pid, const std::string& title) {
    // Several windows may share a pid: the application is started for the first of them only.
    if (!platform::RunningApplication::withProcessIdentifier(pid)) {
        startApp(pid, "com.example.app" + std::to_string(pid));
    }
    const Rect rect = PanInfo::getWindowRect(panel);
    platform::sim::SimWindow simWindow;
    simWindow.title = title;
    simWindow.frame = CGRect(rect.x, rect.y, rect.width, rect.height);
    const uint32_t number = desktop().addWindow(pid, simWindow);
    // The object is dropped at once; it is built for the record it leaves under `number`, which
    // composedScreen() finds through getAllKeys().
    WinInfo(number, title, 0, pid, AppInfo::getBundle(pid), "App " + std::to_string(pid),
            simWindow.frame);
    quorvane::testing::putWindowInPanel(panel, number);
    return number;
}

// Sets the location only. A test that needs a hovered button or tray item sets that in hover()
// itself.
void DesktopLayerTest::pointAt(uint64_t panel, qvnshared::TrackingAreas area) {
    const CGRect rect =
        PanInfo::getPanInfo(panel).getTrackingArea(area).yFlipped(mainScreenHeight());
    hover().location = CGPoint(rect.midX(), rect.midY());
}

// Leaves buttonHit, edgeHit and sliderHit as the test set them.
void DesktopLayerTest::pointAway() {
    hover().location.reset();
    hover().button.reset();
    hover().trayItem.reset();
}

std::shared_ptr<NSView> DesktopLayerTest::view(const std::string& identifier) {
    return window().contentView().subviewWithIdentifier(identifier);
}

bool DesktopLayerTest::shows(const std::string& identifier) {
    const auto found = view(identifier);
    return found && !found->isHidden() && found->alphaValue() > 0;
}

// Uses find() because operator[] would add an empty container for an unknown panel.
std::shared_ptr<CALayer> DesktopLayerTest::containerLayer(uint64_t panel, const std::string& name) {
    const auto container = window().panelContainers.find(static_cast<int64_t>(panel));
    if (container == window().panelContainers.end()) {
        return nullptr;
    }
    return container->second->sublayerNamed(name);
}

QImage DesktopLayerTest::composedScreen() {
    const QImage layer = window().snapshot();
    QImage screen(layer.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto picture = desktop().desktopBackgroundImage()) {
        painter.drawImage(screen.rect(), *picture);
    } else {
        QLinearGradient wallpaper(0, 0, screen.width(), screen.height());
        wallpaper.setColorAt(0, QColor(46, 112, 168));
        wallpaper.setColorAt(1, QColor(150, 86, 140));
        painter.fillRect(screen.rect(), wallpaper);
    }
    // The windows, top-left based like Qt.
    for (const uint64_t key : WinInfo::getAllKeys()) {
        // The keys come from WinInfo, so a number the desktop no longer has is skipped.
        const auto sim = desktop().window(static_cast<uint32_t>(key));
        if (!sim || sim->minimized) {
            continue;
        }
        const QRectF frame(sim->frame.minX(), sim->frame.minY(), sim->frame.width(),
                           sim->frame.height());
        painter.fillRect(frame, QColor(245, 245, 247));
        painter.fillRect(QRectF(frame.x(), frame.y(), frame.width(), 28), QColor(222, 222, 226));
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRectF(frame.x(), frame.y(), frame.width(), 28), Qt::AlignCenter,
                         QString::fromStdString(sim->title));
    }
    // Drawn last, so that the dimming covers the wallpaper and windows and clear parts let them
    // through.
    painter.drawImage(0, 0, layer);
    return screen;
}

void DesktopLayerTest::saveScreenshot(const QImage& image, const std::string& name) {
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(QUORVANE_SCREENSHOT_DIR) + "/" + name + ".png"));
}

} // namespace quorvane::layer
