#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/DesktopBackend.h"
#include "platform/Dispatch.h"
#include "platform/GlobalMouseDownMonitor.h"
#include "platform/LayerHostWindow.h"
#include "platform/LayerRenderer.h"
#include "platform/NSScreen.h"
#include "platform/WindowCompositing.h"
#include "platform/Workspace.h"
#include "qvncore/Logger.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

using platform::CALayer;
using platform::CGPoint;
using platform::CGRect;
using platform::NSView;
using qvnshared::PanInfo;
namespace bus = qvnshared::notifications;
namespace dispatch = platform::dispatch;

namespace {

// The screen frame's size rounded outward to whole points.
CGRect layerFrame(const CGRect& screen) {
    return CGRect(0, 0, std::ceil(screen.width()), std::ceil(screen.height()));
}

} // namespace

std::shared_ptr<BackgroundWindow> BackgroundWindow::make() {
    auto window = std::make_shared<BackgroundWindow>();
    window->registerObservers();
    return window;
}

BackgroundWindow::BackgroundWindow() {
    const auto screen = platform::NSScreen::main();
    if (screen) {
        screenFrame = screen->frame;
    }
    host_ = std::make_unique<platform::LayerHostWindow>(screen ? screen->frame : CGRect::zero());
    viewRegistry_ = std::make_unique<ViewRegistry>(host_->contentViewPointer());
    createBackgroundLayer();
    createPanelLayer();
    if (!screen) {
        qvncore::Logger::error("Failed to get screenFrame in BackgroundWindow()");
    }
}

BackgroundWindow::~BackgroundWindow() = default;

platform::NSView& BackgroundWindow::contentView() const {
    return host_->contentView();
}

ViewRegistry& BackgroundWindow::viewRegistry() {
    return *viewRegistry_;
}

QImage BackgroundWindow::snapshot() const {
    return host_->snapshot();
}

void BackgroundWindow::setNeedsDisplay() {
    lastDisplayRegion_ = QRegion(QRect(QPoint(0, 0), host_->size()));
    host_->setNeedsDisplay();
    static bool toldNoCompositor = false;
    if (!toldNoCompositor && host_->isVisible() && !host_->isCompositing()) {
        toldNoCompositor = true;
        qvncore::Logger::warn("BackgroundWindow: dimming needs a compositing manager; without "
                              "one only the panel chrome is drawn");
    }
}

void BackgroundWindow::setNeedsDisplay(const QRegion& region) {
    // A panel at the screen's edge paints its antialiased margin past the window.
    lastDisplayRegion_ = region & QRect(QPoint(0, 0), host_->size());
    host_->setNeedsDisplayInRegion(lastDisplayRegion_);
}

QRegion BackgroundWindow::panelPaintedRegion(int64_t panelID) const {
    const double height = host_->height();
    QRegion region;
    if (auto found = panelContainers.find(panelID); found != panelContainers.end()) {
        // The container itself paints nothing.
        for (const auto& part : found->second->sublayers()) {
            region += platform::LayerRenderer::paintedBounds(*part, height);
        }
    }
    for (const auto& view : contentView().subviews()) {
        if (ViewTag::panelID(view->identifier) == panelID) {
            region += platform::LayerRenderer::paintedBounds(*view->layer(), height);
        }
    }
    return region;
}

int BackgroundWindow::dimStep() const {
    return BackgroundLayerController::shared().dimStepper.currentStep();
}

void BackgroundWindow::onMainQueue(std::function<void(BackgroundWindow&)> work, double delay) {
    // Holds the window weakly: work that reaches a window that is gone does nothing.
    std::weak_ptr<int> alive = lifetime_;
    auto block = [this, alive, work = std::move(work)] {
        if (!alive.expired()) {
            work(*this);
        }
    };
    if (delay > 0) {
        dispatch::MainQueue::asyncAfter(delay, std::move(block));
    } else {
        dispatch::MainQueue::async(std::move(block));
    }
}

void BackgroundWindow::observe(
    const char* name, std::function<void(BackgroundWindow&, const platform::Notification&)> work) {
    std::weak_ptr<int> alive = lifetime_;
    auto& center = platform::NotificationCenter::workspaceCenter();
    const platform::ObserverToken token = center.addObserver(
        name, platform::Delivery::mainQueue,
        [this, alive, work](const platform::Notification& note) {
            if (alive.expired()) {
                return;
            }
            // The work runs after the post has returned.
            onMainQueue([work, note](BackgroundWindow& window) { work(window, note); });
        });
    observers_.emplace_back(center, token);
}

void BackgroundWindow::registerObservers() {
    using Mode = BackgroundLayerMode;
    observe(bus::dimModeOnNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::rebuildBackgroundLayer(Mode::dim, true);
    });
    observe(bus::dimModeOffNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::rebuildBackgroundLayer(Mode::none, false);
    });
    observe(bus::rebuildBackgroundNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::requestFullRedraw(true);
    });
    observe(bus::panelCreatedNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::requestFullRedraw(true);
    });
    observe(bus::redrawBackgroundNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::requestPanelRedraw();
    });
    // A window that went into or out of a panel changes what its tray shows: the pass redraws
    // the panels whose windows changed, and nothing else.
    observe(bus::panelChangedNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::requestPanelRedraw();
    });
    observe(bus::panelArrangementNotification,
            [](BackgroundWindow& window, const platform::Notification& note) {
                window.handlePanelArrangement(note.userInfo);
            });
    observe(bus::addArrangementPanelNotification,
            [](BackgroundWindow& window, const auto&) { window.handleAddArrangementPanel(); });
    observe(bus::delArrangementPanelNotification,
            [](BackgroundWindow& window, const auto&) { window.handleDelArrangementPanel(); });
    observe(bus::rebuildPanelsNotification,
            [](BackgroundWindow& window, const auto&) { window.handleRebuildPanels(); });
    observe(bus::showBGFeedbackNotification,
            [](BackgroundWindow& window, const platform::Notification& note) {
                const QVariant on = note.userInfo.value("on");
                if (on.typeId() == QMetaType::Bool) {
                    window.BackgroundWindow::backgroundFeedback(on.toBool());
                }
            });
    observe(bus::redrawBGFeedbackNotification,
            [](BackgroundWindow& window, const platform::Notification& note) {
                const auto panelID = userInfoPanelID(note.userInfo, "highlightPanelID");
                if (!panelID) {
                    return;
                }
                window.BackgroundWindow::redrawFeedbackLayer(
                    *panelID == 0 ? std::nullopt : std::optional<uint64_t>(*panelID));
            });
    observe(platform::NSWorkspaceDidActivateApplicationNotification,
            [](BackgroundWindow& window, const platform::Notification& note) {
                if (const auto app = platform::Workspace::application(note.userInfo)) {
                    window.handleAppActivated(app->processIdentifier());
                }
            });
    std::weak_ptr<int> alive = lifetime_;
    focusOrderMonitor =
        platform::GlobalMouseDownMonitor::shared().addMonitor([this, alive](CGPoint location) {
            if (alive.expired()) {
                return;
            }
            onMainQueue(
                [location](BackgroundWindow& window) { window.handleGlobalMouseDown(location); });
        });
    observe(bus::panelResizeNotification, [](BackgroundWindow& window, const auto&) {
        window.BackgroundWindow::requestFullRedraw(true);
    });
    // Without a compositing manager the translucent dimming would be opaque black: the shape
    // follows the compositor the moment it comes or goes.
    auto& defaults = platform::NotificationCenter::defaultCenter();
    const platform::ObserverToken token = defaults.addObserver(
        platform::WindowCompositingDidChangeNotification, platform::Delivery::mainQueue,
        [this, alive](const platform::Notification&) {
            if (!alive.expired()) {
                onMainQueue([](BackgroundWindow& window) { window.setNeedsDisplay(); });
            }
        });
    observers_.emplace_back(defaults, token);
    const platform::ObserverToken pictureToken = defaults.addObserver(
        platform::DesktopBackgroundDidChangeNotification, platform::Delivery::mainQueue,
        [this, alive](const platform::Notification&) {
            if (!alive.expired()) {
                onMainQueue([](BackgroundWindow& window) { window.refreshDesktopPictures(); });
            }
        });
    observers_.emplace_back(defaults, pictureToken);
}

void BackgroundWindow::orderFrontRegardless() {
    host_->orderFrontRegardless();
    BackgroundWindow::enforceBackgroundLayerOrdering();
}

void BackgroundWindow::requestPanelRedraw() {
    onMainQueue([](BackgroundWindow& window) { window.BackgroundWindow::redrawPanelLayer(false); });
}

void BackgroundWindow::requestHoverRedraw() {
    onMainQueue([](BackgroundWindow& window) { window.BackgroundWindow::redrawPanelLayer(true); });
}

void BackgroundWindow::requestFullRedraw(bool rebuildCutouts) {
    std::weak_ptr<int> alive = lifetime_;
    rebuildDebouncer.schedule([this, alive, rebuildCutouts] {
        if (alive.expired()) {
            return;
        }
        if (rebuildCutouts) {
            BackgroundWindow::rebuildBackgroundLayer(backgroundMode_, backgroundCutouts_);
        }
        BackgroundWindow::redrawPanelLayer(false);
        ForegroundOverlapIndicator::shared().scheduleRecompute(0.02);
    });
}

void BackgroundWindow::requestFeedbackRedraw(std::optional<uint64_t> highlightPanelID) {
    onMainQueue([highlightPanelID](BackgroundWindow& window) {
        window.BackgroundWindow::redrawFeedbackLayer(highlightPanelID);
    });
}

void BackgroundWindow::backgroundFeedback(bool show) {
    CALayer& root = *contentView().layer();
    if (show) {
        if (!feedbackLayer) {
            BackgroundWindow::createFeedbackLayer();
            if (feedbackLayer) {
                root.addSublayer(feedbackLayer);
            }
        }
    } else if (feedbackLayer) {
        feedbackLayer->removeFromSuperlayer();
        feedbackLayer.reset();
        // The next drag's first outline is news again.
        outlinedPanelID_.reset();
    }
    setNeedsDisplay();
}

void BackgroundWindow::createBackgroundLayer() {
    if (backgroundLayer) {
        return;
    }
    backgroundLayer = CALayer::make();
    backgroundLayer->name = "backgroundLayer";
    if (!screenFrame) {
        BackgroundWindow::destroyBackgroundLayer();
        qvncore::Logger::error("Failed to get screenFrame in createBackgroundLayer()");
        return;
    }
    backgroundLayer->frame = layerFrame(*screenFrame);
    backgroundLayer->zPosition = -1;
    backgroundLayer->opacity = 0;
    contentView().layer()->insertSublayer(backgroundLayer, 0);
    host_->setTranslucentOnlyLayer(backgroundLayer.get());
    onMainQueue([](BackgroundWindow& window) {
        window.BackgroundWindow::rebuildBackgroundLayer(window.backgroundMode_,
                                                        window.backgroundCutouts_);
        window.onMainQueue(
            [](BackgroundWindow& later) {
                later.BackgroundWindow::enforceBackgroundLayerOrdering();
            },
            0.1);
    });
}

void BackgroundWindow::createPanelLayer() {
    if (panelLayer) {
        return;
    }
    auto layer = CALayer::make();
    layer->name = "panelLayer";
    if (!screenFrame) {
        qvncore::Logger::error("Failed to get screenFrame in createPanelLayer()");
        return;
    }
    layer->frame = layerFrame(*screenFrame);
    layer->zPosition = 2;
    contentView().layer()->addSublayer(layer);
    panelLayer = layer;
}

void BackgroundWindow::createFeedbackLayer() {
    if (feedbackLayer) {
        return;
    }
    auto layer = CALayer::make();
    layer->name = "feedbackLayer";
    if (!screenFrame) {
        qvncore::Logger::error("Failed to get screenFrame in createFeedbackLayer()");
        return;
    }
    layer->frame = layerFrame(*screenFrame);
    feedbackLayer = layer;
}

void BackgroundWindow::destroyBackgroundLayer() {
    if (panelLayer) {
        panelLayer->removeFromSuperlayer();
        panelLayer.reset();
    }
    if (backgroundLayer) {
        backgroundLayer->removeFromSuperlayer();
        backgroundLayer.reset();
    }
    host_->setTranslucentOnlyLayer(nullptr);
    setNeedsDisplay();
}

void BackgroundWindow::removeFeedbackAndPanelLayers() {
    if (feedbackLayer) {
        feedbackLayer->removeFromSuperlayer();
        feedbackLayer.reset();
    }
    if (panelLayer) {
        panelLayer->removeFromSuperlayer();
        panelLayer.reset();
    }
    setNeedsDisplay();
}

void BackgroundWindow::rebuildBackgroundLayer(BackgroundLayerMode mode, bool cutouts) {
    backgroundMode_ = mode;
    backgroundCutouts_ = cutouts;
    if (!backgroundLayer || !screenFrame) {
        return;
    }
    const CGRect size = layerFrame(*screenFrame);
    const int step = dimStep();
    const float opacity = mode == BackgroundLayerMode::dim ? step / 100.0f : 0.0f;
    const bool opacityChanged = backgroundLayer->opacity != opacity;
    backgroundLayer->opacity = opacity;

    const int width = static_cast<int>(size.width());
    const int height = static_cast<int>(size.height());
    BackgroundBuild build{backgroundLayer.get(), mode, step, cutouts, size, mainScreenHeight(), {}};
    if (mode == BackgroundLayerMode::dim && cutouts) {
        for (int slot = 1; slot <= PanInfo::getArrangementCount(); ++slot) {
            build.cutoutRects.push_back(
                PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot)))
                    .getWindowCGRect());
        }
    }
    // A window closing in a panel asks for the cut-outs again; when they are the same the
    // screen-sized bitmap and its repaint are not made again.
    if (!opacityChanged && lastBackgroundBuild_ == build) {
        return;
    }
    lastBackgroundBuild_.reset();
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        // The layer keeps what it showed.
        setNeedsDisplay();
        return;
    }
    if (mode != BackgroundLayerMode::dim) {
        backgroundLayer->contents = QImage();
        setNeedsDisplay();
        return;
    }
    bitmap.fill(Qt::black);
    if (cutouts) {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        const double screenHeight = build.screenHeight;
        for (const CGRect& r : build.cutoutRects) {
            double x = r.minX();
            double y = screenHeight - r.maxY();
            x -= screenFrame->minX();
            y -= screenFrame->minY();
            // The bitmap is bottom-left based like the layer; QImage rows run top down.
            painter.fillRect(QRectF(x, height - (y + r.height()), r.width(), r.height()),
                             Qt::transparent);
        }
    }
    backgroundLayer->zPosition = -1;
    backgroundLayer->contents = bitmap;
    lastBackgroundBuild_ = std::move(build);
    setNeedsDisplay();
}

void BackgroundWindow::enforceBackgroundLayerOrdering() {
    if (!backgroundLayer) {
        return;
    }
    CALayer& root = *contentView().layer();
    backgroundLayer->zPosition = -1;
    const auto index = backgroundLayer->indexInSuperlayer();
    if (backgroundLayer->superlayer() == &root && index && *index != 0) {
        root.insertSublayer(backgroundLayer, 0);
    }
}

void BackgroundWindow::cleanupAllPanels() {
    if (dimSlider) {
        dimSlider->setHidden(true);
    }
    if (const auto content = viewRegistry().contentView()) {
        const std::vector<std::shared_ptr<NSView>> subviews = content->subviews();
        for (const auto& view : subviews) {
            if (!view->identifier.empty()) {
                viewRegistry().forget(view->identifier);
            }
            view->removeFromSuperview();
        }
    }
    for (const auto& [panelID, container] : panelContainers) {
        container->removeFromSuperlayer();
    }
    panelContainers.clear();
    lastRenderSnapshots.clear();
    trayItemViews.clear();
    trayItemWindowIDs.clear();
    BackgroundWindow::enforceBackgroundLayerOrdering();
    setNeedsDisplay();
}

void BackgroundWindow::handleAppActivated(int32_t activatedPID) {
    if (activatedPID != static_cast<int32_t>(QCoreApplication::applicationPid())) {
        return;
    }
    if (backgroundMode_ == BackgroundLayerMode::dim && dimStep() > 0) {
        BackgroundWindow::orderFrontRegardless();
    }
}

void BackgroundWindow::handleGlobalMouseDown(CGPoint location) {
    if (backgroundMode_ == BackgroundLayerMode::dim && dimStep() > 0 &&
        isQvnInteraction(location)) {
        BackgroundWindow::orderFrontRegardless();
    }
}

bool BackgroundWindow::isQvnInteraction(CGPoint location) const {
    const PanelHoverQueries& handlers = PanelHoverQueries::current();
    if ((handlers.findButton(location) || handlers.findTrayItem(location)) &&
        !DesktopOcclusion::isOccluded(location)) {
        return true;
    }
    if (const auto zone = handlers.findHitZone(location)) {
        if (!DesktopOcclusion::isOccluded(location) && !handlers.isPointInFlyoutArea(location) &&
            PanInfo::isResizable(static_cast<uint64_t>(zone->panelID))) {
            return true;
        }
    }
    return handlers.dimmerSliderCanHandle(location);
}

const char* BackgroundWindow::trayTooltipText() {
    return "Shows minimized panel windows. Select a window to bring it forward.";
}

const char* BackgroundWindow::desktopDimSliderTooltipText() {
    return "Controls brightness of the desktop surrounding the focal region. Drag to adjust "
           "brightness.";
}
