#include "NativeDesktopLayer/CALayer/ForegroundWindow.h"

#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BundleMovies.h"
#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"
#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "platform/AVPlayerItem.h"
#include "platform/Dispatch.h"
#include "platform/LayerRenderer.h"
#include "platform/NSScreen.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/WindowLevels.h"
#include "qvncore/Logger.h"

#include <QPainter>
#include <QVariant>

using platform::CGRect;
using platform::NotificationCenter;
namespace notifications = qvnshared::notifications;

namespace {

// A shared instance, so each reset goes back to the real player.
struct PlayerFactory {
    MoviePlayer::Factory factory;
};

std::unique_ptr<MoviePlayer> makePlayer() {
    const auto& factory = platform::SharedInstances::get<PlayerFactory>().factory;
    return factory ? factory() : std::make_unique<MediaMoviePlayer>();
}

// The screen frame's size rounded outward to whole points, at the origin.
CGRect layerFrame(const CGRect& screen) {
    const CGRect whole = screen.integral();
    return CGRect(0, 0, whole.width(), whole.height());
}

std::optional<CGRect> mainScreenFrame() {
    const auto screen = platform::NSScreen::main();
    return screen ? std::optional<CGRect>(screen->frame) : std::nullopt;
}

} // namespace

// Out of the window manager's hands (override-redirect on X11), so no frame of its own takes
// the presses the empty input shape lets through; it is stacked by its level alone.
ForegroundWindow::ForegroundWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::BypassWindowManagerHint) {
    setObjectName("ForegroundWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    screenFrame_ = mainScreenFrame();
    WindowFrame::setFrame(*this, screenFrame_.value_or(CGRect::zero()));
    contentLayer_ = platform::CALayer::make();
    contentLayer_->name = "contentLayer";
    contentLayer_->frame = screenFrame_ ? layerFrame(*screenFrame_) : CGRect::zero();
    // One level below the Explorer, so the Explorer stays in front of the overlap markers.
    WindowFrame::setLevel(*this, ExplorerPresenter::shared().windowLevel() - 1);
    setupObservers();
    if (!screenFrame_) {
        qvncore::Logger::error("Failed to get screenFrame in ForegroundWindow()");
    }
}

ForegroundWindow::~ForegroundWindow() {
    lifetime_.reset();
    observers_.clear();
    destroyVideoLayer();
}

void ForegroundWindow::setPlayerFactory(MoviePlayer::Factory factory) {
    platform::SharedInstances::get<PlayerFactory>().factory = std::move(factory);
}

void ForegroundWindow::setupObservers() {
    NotificationCenter& workspace = NotificationCenter::workspaceCenter();
    NotificationCenter& defaults = NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    // Each handler hops to the main queue, so a post from any thread is safe.
    auto later = [this, alive](std::function<void(ForegroundWindow&)> work) {
        platform::dispatch::MainQueue::async([this, alive, work] {
            if (!alive.expired()) {
                work(*this);
            }
        });
    };

    observers_.emplace_back(
        workspace,
        workspace.addObserver(
            notifications::playVideoNotification, platform::Delivery::inlineOnPostingThread,
            [later](const platform::Notification& notification) {
                const QVariant name = notification.userInfo.value(notifications::keys::name);
                if (name.metaType() != QMetaType::fromType<QString>()) {
                    qvncore::Logger::warn("ForegroundWindow: a movie request without a name");
                    return;
                }
                later([name = name.toString()](ForegroundWindow& self) { self.play(name); });
            }));
    observers_.emplace_back(
        workspace, workspace.addObserver(notifications::pauseVideoNotification,
                                         platform::Delivery::inlineOnPostingThread,
                                         [later](const platform::Notification&) {
                                             later([](ForegroundWindow& self) { self.pause(); });
                                         }));
    observers_.emplace_back(
        workspace, workspace.addObserver(notifications::cancelVideoNotification,
                                         platform::Delivery::inlineOnPostingThread,
                                         [later](const platform::Notification&) {
                                             later([](ForegroundWindow& self) { self.cancel(); });
                                         }));
    observers_.emplace_back(
        workspace,
        workspace.addObserver(
            notifications::showFGFeedbackNotification, platform::Delivery::inlineOnPostingThread,
            [later](const platform::Notification& notification) {
                const QVariant on = notification.userInfo.value(notifications::keys::on);
                if (on.typeId() != QMetaType::Bool) {
                    return;
                }
                later([on = on.toBool()](ForegroundWindow& self) { self.showFeedback(on); });
            }));
    observers_.emplace_back(
        workspace,
        workspace.addObserver(notifications::redrawFGFeedbackNotification,
                              platform::Delivery::inlineOnPostingThread,
                              [later](const platform::Notification&) {
                                  later([](ForegroundWindow& self) { self.redrawFeedbackLayer(); });
                              }));
    observers_.emplace_back(
        defaults,
        defaults.addObserver(platform::NSApplicationDidChangeScreenParametersNotification,
                             platform::Delivery::mainQueue, [later](const platform::Notification&) {
                                 later([](ForegroundWindow& self) { self.followScreen(); });
                             }));
    // The markers' shape follows the compositor the moment it comes or goes (without one the
    // transparent rest of the window would be opaque black), and the places of the windows of
    // ours that the window system shows behind it though they belong in front.
    for (const char* change : {platform::WindowCompositingDidChangeNotification,
                               platform::WindowCompositingCutoutsDidChangeNotification}) {
        observers_.emplace_back(defaults,
                                defaults.addObserver(change, platform::Delivery::mainQueue,
                                                     [later](const platform::Notification&) {
                                                         later([](ForegroundWindow& self) {
                                                             if (self.isVisible()) {
                                                                 self.updateOnScreen();
                                                             }
                                                         });
                                                     }));
    }
}

void ForegroundWindow::play(const QString& name) {
    const uint64_t item = nextItem_++;
    const std::optional<QUrl> url = BundleMovies::url(name);
    if (!url) {
        // Nothing plays, but the requester still hears the end of its request.
        qvncore::Logger::warn("ForegroundWindow: no movie named \"" + name.toStdString() + "\"");
        postOutcome(platform::AVPlayerItemFailedToPlayToEndTimeNotification, item, name,
                    "no such movie");
        return;
    }
    if (currentItem_) {
        const uint64_t replaced = *currentItem_;
        const QString replacedName = currentName_;
        currentItem_.reset();
        postOutcome(platform::AVPlayerItemFailedToPlayToEndTimeNotification, replaced, replacedName,
                    "replaced by a new movie");
    }
    if (!videoPlayer_ || !videoVisible_) {
        createVideoLayer();
    }
    currentItem_ = item;
    currentName_ = name;
    currentFrame_ = QImage();
    const std::weak_ptr<int> alive = lifetime_;
    videoPlayer_->replaceCurrentItem(*url, {[this, alive, item](const QImage& frame) {
                                                if (!alive.expired() && currentItem_ == item) {
                                                    currentFrame_ = frame;
                                                    update();
                                                }
                                            },
                                            [this, alive, item] {
                                                if (!alive.expired()) {
                                                    itemEnded(item);
                                                }
                                            },
                                            [this, alive, item](const std::string& error) {
                                                if (!alive.expired()) {
                                                    itemFailed(item, error);
                                                }
                                            }});
    videoPlayer_->play();
    update();
}

void ForegroundWindow::pause() {
    if (videoPlayer_) {
        videoPlayer_->pause();
    }
}

void ForegroundWindow::cancel() {
    if (!currentItem_) {
        destroyVideoLayer();
        return;
    }
    const uint64_t item = *currentItem_;
    const QString name = currentName_;
    destroyVideoLayer();
    postOutcome(platform::AVPlayerItemFailedToPlayToEndTimeNotification, item, name, "cancelled");
}

void ForegroundWindow::itemEnded(uint64_t item) {
    if (currentItem_ != item) {
        return;
    }
    const QString name = currentName_;
    destroyVideoLayer();
    postOutcome(platform::AVPlayerItemDidPlayToEndTimeNotification, item, name);
}

void ForegroundWindow::itemFailed(uint64_t item, const std::string& error) {
    if (currentItem_ != item) {
        return;
    }
    const QString name = currentName_;
    qvncore::Logger::error("ForegroundWindow: movie \"" + name.toStdString() +
                           "\" failed: " + error);
    destroyVideoLayer();
    postOutcome(platform::AVPlayerItemFailedToPlayToEndTimeNotification, item, name, error);
}

void ForegroundWindow::postOutcome(const char* notification, uint64_t item, const QString& name,
                                   const std::string& error) {
    QVariantMap userInfo{{notifications::keys::name, name}};
    if (!error.empty()) {
        userInfo.insert(platform::AVPlayerItemErrorKey, QString::fromStdString(error));
    }
    NotificationCenter::defaultCenter().post(notification, QVariant::fromValue<quint64>(item),
                                             userInfo);
}

void ForegroundWindow::createVideoLayer() {
    if (!videoPlayer_) {
        destroyVideoLayer();
        videoPlayer_ = makePlayer();
    }
    videoVisible_ = true;
    updateOnScreen();
}

void ForegroundWindow::destroyVideoLayer() {
    currentItem_.reset();
    currentName_.clear();
    if (videoPlayer_) {
        videoPlayer_->replaceCurrentItem(QUrl(), {});
    }
    videoPlayer_.reset();
    videoVisible_ = false;
    currentFrame_ = QImage();
    updateOnScreen();
}

void ForegroundWindow::createFeedbackLayer() {
    if (feedbackLayer_) {
        return;
    }
    if (!screenFrame_) {
        qvncore::Logger::error("Failed to get screenFrame in createFeedbackLayer()");
        return;
    }
    feedbackLayer_ = platform::CALayer::make();
    feedbackLayer_->name = "feedbackLayer";
    feedbackLayer_->frame = layerFrame(*screenFrame_);
    feedbackLayer_->masksToBounds = false;
}

void ForegroundWindow::destroyFeedbackLayer() {
    if (feedbackLayer_) {
        feedbackLayer_->removeFromSuperlayer();
        feedbackLayer_.reset();
    }
    updateOnScreen();
}

void ForegroundWindow::redrawFeedbackLayer() {
    if (!feedbackLayer_ || !screenFrame_) {
        return;
    }
    for (const auto& marker : feedbackSubLayers_) {
        marker->removeFromSuperlayer();
    }
    feedbackSubLayers_ = foregroundFeedback(*feedbackLayer_, layerFrame(*screenFrame_));
    updateOnScreen();
}

void ForegroundWindow::showFeedback(bool on) {
    if (!on) {
        destroyFeedbackLayer();
        return;
    }
    if (!feedbackLayer_) {
        createFeedbackLayer();
        if (feedbackLayer_) {
            contentLayer_->addSublayer(feedbackLayer_);
        }
    }
}

void ForegroundWindow::updateOnScreen() {
    const bool markers = feedbackLayer_ && feedbackLayer_->superlayer() != nullptr &&
                         !feedbackSubLayers_.empty() && feedbackSubLayers_.front()->superlayer();
    if (!videoVisible_ && !markers) {
        // Without a compositing manager a transparent window covers the screen in black, so the
        // overlay is on screen only while it shows something.
        WindowFrame::orderOut(*this);
        return;
    }
    platform::WindowCompositing& compositing = platform::WindowCompositing::current();
    // Where the window system shows it in front of windows of ours that belong in front of it
    // (the Explorer and its backdrop), it leaves their places to them.
    const QRegion cutouts =
        windowHandle() != nullptr ? compositing.overlayCutouts(*windowHandle()) : QRegion();
    if ((videoVisible_ || compositing.isCompositingManagerRunning()) && cutouts.isEmpty()) {
        // A shape once set is widened to the whole window, not dropped: mutter went on drawing
        // the window to its last shape once it had none.
        if (!mask().isEmpty() && mask() != QRegion(rect())) {
            setMask(QRegion(rect()));
        }
    } else {
        QRegion region =
            videoVisible_ || compositing.isCompositingManagerRunning()
                ? QRegion(rect())
                : platform::LayerRenderer::coveredRegion(*contentLayer_, height(), nullptr);
        region -= cutouts;
        // An empty mask means no shape at all; one pixel off screen stands for "nothing".
        setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }
    if (!isVisible()) {
        WindowFrame::orderFrontRegardless(*this);
    }
    update();
}

void ForegroundWindow::followScreen() {
    const std::optional<CGRect> frame = mainScreenFrame();
    if (!frame) {
        qvncore::Logger::error("ForegroundWindow: no main screen after a screen change");
        return;
    }
    screenFrame_ = frame;
    WindowFrame::setFrame(*this, frame->integral());
    contentLayer_->frame = layerFrame(*frame);
    if (feedbackLayer_) {
        feedbackLayer_->frame = layerFrame(*frame);
        // The markers' lines are placed from the screen's height.
        redrawFeedbackLayer();
    }
    update();
}

QRectF ForegroundWindow::aspectFillSource(QSizeF frame, QSizeF target) {
    if (frame.isEmpty() || target.isEmpty()) {
        return QRectF();
    }
    const double scale = std::max(target.width() / frame.width(), target.height() / frame.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(
        QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
}

void ForegroundWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintContent(painter);
}

QImage ForegroundWindow::snapshot() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintContent(painter);
    return image;
}

void ForegroundWindow::paintContent(QPainter& painter) const {
    platform::LayerRenderer::render(painter, *contentLayer_, height());
    // The movie plays above the markers.
    if (videoVisible_ && !currentFrame_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), currentFrame_,
                          aspectFillSource(currentFrame_.size(), size()));
    }
}
