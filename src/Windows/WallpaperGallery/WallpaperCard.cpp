/*
 * Shows one wallpaper as a clickable card and runs its slow work in detached coroutines. The first
 * paint starts load(), which decodes and pre-renders the face on a background queue, then swaps
 * the spinner for the result. A click or menu entry goes through setAsWallpaper() to apply(), and
 * Quick Look goes through openPreview() to a popup whose destruction leads back to
 * previewClosed(). The coroutines hold the card through a QPointer and test it after waiting,
 * since the card can be deleted meanwhile. showPreview_ marks the time during which the Explorer's
 * auto-hide is suspended, so setting and clearing it must stay paired with that call.
 */
#include "Windows/WallpaperGallery/WallpaperCard.h"

#include "Components/ConditionalTooltip.h"
#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "ExplorerTabs/WallpaperApplier.h"
#include "Managers/ExplorerPresenter.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "Windows/WallpaperGallery/WallpaperPreview.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "platform/FileViewer.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WallpaperThumbnail.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <functional>

namespace {

constexpr double kCornerRadius = 8;

QImage decodeThumbnail(const QString& path) {
    // A ".thumb" is small; a user image without one is decoded at twice the card's size at most.
    QImageReader reader(path);
    // The size is asked for before decoding, so a large image can take the bounded path: 1920 by
    // 1080 exceeds 640 by 400, while 320 by 200 is read as it is. A format that reports no size is
    // read whole.
    const QSize size = reader.size();
    const QSize bound(640, 400);
    if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height())) {
        return qvncore::WallpaperThumbnail::decodeFitting(path, bound);
    }
    return reader.read();
}

void paintRestingOutline(QPainter& painter, const QRectF& face) {
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen's width keeps the stroke inside the face, and the radius shrinks
    // by the same half so the corners stay parallel.
    painter.drawPath(
        GalleryPainting::roundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

// The thumbnail as the face shows it: filling a face of `face` points, cropped, with the card's
// rounded corners, at the screen's pixel ratio. Made beside the decoding, so painting a card
// on the main thread is one unscaled copy.
QImage renderFace(const QImage& thumbnail, QSize face, qreal pixelRatio) {
    // This is a QImage because it is painted on a background thread, where a QPixmap is not
    // generally usable. Its pixels are the face times the ratio: 160 by 100 at 1.5 gives 240 by
    // 150.
    QImage out(face * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(pixelRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), QSizeF(face));
    painter.setClipPath(GalleryPainting::roundedRect(bounds, kCornerRadius));
    // The larger of the two scale factors wins, so the face has no empty bands. A 640 by 360
    // thumbnail on a 160 by 100 face becomes about 178 by 100, and roughly 9 is cropped from each
    // side.
    const QSizeF scaled =
        QSizeF(thumbnail.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(bounds.center().x() - scaled.width() / 2,
                             bounds.center().y() - scaled.height() / 2, scaled.width(),
                             scaled.height()),
                      thumbnail);
    painter.setClipping(false);
    paintRestingOutline(painter, bounds);
    return out;
}

// Both pictures travel back from the background queue together. A failed decode leaves both null.
struct DecodedThumbnail {
    QImage thumbnail;
    QImage face;
};

// What every card of one size draws alike while it loads is drawn once per size, colour and pixel
// ratio, and copied from then on.
QPixmap cachedPicture(const QString& key, QSize size, qreal pixelRatio,
                      const std::function<void(QPainter&)>& draw) {
    // Whatever else the drawing depends on must be part of `key`, or a card could be given a
    // picture made for another look. The loading face puts its background colour there for this
    // reason.
    const QString fullKey = QString("wallpaper-card-%1-%2x%3-%4")
                                .arg(key)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(pixelRatio);
    QPixmap picture;
    if (QPixmapCache::find(fullKey, &picture)) {
        return picture;
    }
    picture = QPixmap(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter has to let go of the pixmap before the cache takes a copy of it.
    painter.end();
    QPixmapCache::insert(fullKey, picture);
    return picture;
}

void paintCardShadow(QPainter& painter, const QRectF& face, bool raised) {
    GalleryPainting::paintShadow(painter, face, kCornerRadius, raised ? 0.15 : 0.08, raised ? 6 : 3,
                                 {0, raised ? 3.0 : 1.5});
}

} // namespace

WallpaperCard::WallpaperCard(WallpaperItem wallpaper, double cardWidth,
                             std::function<void()> onWallpaperSet, QWidget* parent)
    : QAbstractButton(parent)
    , wallpaper_(std::move(wallpaper))
    , cardWidth_(cardWidth)
    , onWallpaperSet_(std::move(onWallpaperSet)) {
    // Nothing is read from disk here; a card that is never painted costs no decoding unless
    // loadThumbnail() is called directly.
    setCursor(Qt::PointingHandCursor);
    conditionalHelp(this, "Select a wallpaper to apply it.");
    spinner_ = new CustomProgressView(16, std::nullopt, this);
    // The spinner covers the middle of the face, so without this it would swallow clicks meant for
    // the card.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { setAsWallpaper(); });
    hoverAmount_.setChanged([this] { update(); });
}

WallpaperCard::~WallpaperCard() {
    // A preview that goes with its card (its close lifts the suspension), or one whose image
    // is still being decoded, must not leave the Explorer un-hideable.
    if (preview_) {
        // Deleting it here, while the card is still whole, lets the destroyed handler run
        // previewClosed(), which clears showPreview_. The block below then acts only when no popup
        // existed yet.
        delete preview_;
    }
    if (showPreview_) {
        showPreview_ = false;
        ExplorerPresenter::shared().setAutoHideSuspended(false);
    }
}

QSize WallpaperCard::sizeHint() const {
    // For a width of 160 the face is 160 by 100. The owner has to add kOverhang on each side when
    // it sets the geometry, making the widget 176 by 116.
    return QSizeF(cardWidth_, cardWidth_ / kAspectRatio).toSize();
}

QRectF WallpaperCard::faceRect() const {
    return QRectF(rect()).adjusted(kOverhang, kOverhang, -kOverhang, -kOverhang);
}

bool WallpaperCard::hitButton(const QPoint& pos) const {
    // The margin around the face holds only shadow, so a press there does not count as a click.
    return faceRect().contains(pos);
}

void WallpaperCard::loadThumbnail() {
    // Set before the work starts, so further paints during the decoding do not start it again.
    // This method has no guard of its own; paintEvent() does the checking.
    loadStarted_ = true;
    platform::startDetached(
        load(QPointer(this), wallpaper_.thumbnailPath, sizeHint(), devicePixelRatioF()),
        "wallpaper thumbnail");
}

QCoro::Task<void> WallpaperCard::load(QPointer<WallpaperCard> card, QString path, QSize face,
                                      qreal pixelRatio) {
    // The background work captures plain values and never the card, so it can finish after the
    // card has gone.
    auto decoding = platform::dispatch::onGlobalQueue([path, face, pixelRatio] {
        DecodedThumbnail decoded;
        decoded.thumbnail = decodeThumbnail(path);
        if (!decoded.thumbnail.isNull()) {
            decoded.face = renderFace(decoded.thumbnail, face, pixelRatio);
        }
        return decoded;
    });
    DecodedThumbnail decoded = co_await decoding;
    if (!card) {
        co_return;
    }
    if (decoded.thumbnail.isNull()) {
        // A failed decode also ends the loading state. With no thumbnail and isLoading_ false,
        // paintCard() shows the crossed-out photo symbol.
        card->thumbnail_.reset();
    } else {
        card->thumbnail_ = std::move(decoded.thumbnail);
    }
    card->face_ = std::move(decoded.face);
    card->isLoading_ = false;
    delete card->spinner_;
    // resizeEvent() tests this pointer, so it must not be left pointing at the deleted spinner.
    card->spinner_ = nullptr;
    card->update();
}

void WallpaperCard::setAsWallpaper() {
    // The file may have been removed since the gallery listed it. In that case nothing is applied
    // and the callback is not run.
    if (!QFileInfo::exists(wallpaper_.fullImagePath)) {
        qvncore::Logger::error("Wallpaper file not found: " +
                               wallpaper_.fullImagePath.toStdString());
        return;
    }
    platform::startDetached(apply(QPointer(this), wallpaper_.fullImagePath), "wallpaper apply");
}

QCoro::Task<void> WallpaperCard::apply(QPointer<WallpaperCard> card, QString path) {
    co_await platform::dispatch::resumeOnMainQueue();
    // The banner, the sound and the restore memory follow the workspace's answer.
    const WallpaperApplier::Outcome outcome = WallpaperApplier::applyToCurrentWorkspace(path);
    if (outcome == WallpaperApplier::Outcome::notTaken) {
        co_return;
    }
    // No sound of a change where the desktop does not change: the banner tells why.
    if (outcome == WallpaperApplier::Outcome::shown) {
        qvncore::AudioPlayer::playExplorerSound(
            qvncore::toInt(qvncore::SystemSound::wallpaperApplied));
    }
    // The workspace change does not depend on the card: if the card was deleted in the meantime,
    // only the callback is skipped. An outcome other than notTaken and shown still reaches the
    // callback, but silently.
    if (card && card->onWallpaperSet_) {
        card->onWallpaperSet_();
    }
}

QMenu* WallpaperCard::contextMenu() {
    if (!menu_) {
        // Built on first use and then reused. It is the card's child, so the `this` held by its
        // actions cannot outlive the card.
        menu_ = new QMenu(this);
        menu_->addAction("Set as Wallpaper", this, [this] { setAsWallpaper(); });
        menu_->addAction("Quick Look", this, [this] { openPreview(); });
        menu_->addAction("Reveal in File Manager", this, [this] { revealInFileManager(); });
        menu_->addSeparator();
        menu_->addAction("Copy File Path", this, [this] {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(wallpaper_.fullImagePath);
        });
    }
    return menu_;
}

void WallpaperCard::contextMenuEvent(QContextMenuEvent* event) {
    contextMenu()->popup(event->globalPos());
}

void WallpaperCard::openPreview() {
    if (showPreview_) {
        return;
    }
    // Set before the decoding begins, so a second Quick Look in that interval is ignored instead
    // of opening another popup. From here on, either previewClosed() or the destructor has to lift
    // the suspension.
    showPreview_ = true;
    ExplorerPresenter::shared().setAutoHideSuspended(true);
    // The full image is decoded off the main thread, at the preview's size.
    struct Decode {
        // A static function with parameters keeps the card pointer and path in the coroutine's own
        // frame. The captures of a coroutine lambda would die with the lambda object, before the
        // decoding finished.
        static QCoro::Task<void> run(QPointer<WallpaperCard> card, QString path) {
            auto decoding = platform::dispatch::onGlobalQueue([path] {
                return qvncore::WallpaperThumbnail::decodeFitting(path,
                                                                  WallpaperPreview::kImageBound);
            });
            const QImage image = co_await decoding;
            if (!card || !card->showPreview_) {
                co_return;
            }
            // An unreadable file still opens the popup, which then says that the preview is
            // unavailable.
            auto* preview = new WallpaperPreview(
                image.isNull() ? std::nullopt : std::optional<QImage>(image), card);
            card->preview_ = preview;
            // The popup deletes itself on closing, so its destruction is the one signal that
            // covers both a user's dismissal and the card deleting it.
            QObject::connect(preview, &QObject::destroyed, card, [card] {
                if (card) {
                    card->previewClosed();
                }
            });
            preview->showBeside(card);
        }
    };
    platform::startDetached(Decode::run(QPointer(this), wallpaper_.fullImagePath),
                            "wallpaper preview");
}

void WallpaperCard::previewClosed() {
    showPreview_ = false;
    ExplorerPresenter::shared().setAutoHideSuspended(false);
    // A leave event during the preview was ignored, so the hover look may be out of date. It is
    // dropped here if the pointer is no longer over the card.
    if (!underMouse()) {
        setHovering(false);
    }
}

void WallpaperCard::revealInFileManager() {
    platform::FileViewer::activateSelecting(wallpaper_.fullImagePath);
}

void WallpaperCard::setHovering(bool hovering) {
    // Repeated calls with the same state do not restart the animation. Each animation step
    // repaints the card through the callback set in the constructor.
    if (hovering != isHovering_) {
        isHovering_ = hovering;
        hoverAmount_.animateTo(hovering ? 1.0 : 0.0, AnimationCurve::easeInOut(0.12));
    }
}

void WallpaperCard::enterEvent(QEnterEvent* event) {
    // While the preview is requested or open, the hover state is frozen; previewClosed() settles
    // it afterwards.
    if (!showPreview_) {
        setHovering(true);
    }
    QAbstractButton::enterEvent(event);
}

void WallpaperCard::leaveEvent(QEvent* event) {
    if (!showPreview_) {
        setHovering(false);
    }
    QAbstractButton::leaveEvent(event);
}

void WallpaperCard::paintEvent(QPaintEvent*) {
    // Cards come into view lazily: the first paint starts the thumbnail's load.
    if (!loadStarted_) {
        loadThumbnail();
    }
    QPainter painter(this);
    // paintCard() leaves its scaling on the painter, and the focus ring below relies on that to
    // fit a raised face.
    paintCard(painter);
    if (hasFocus()) {
        // Around the face as drawn, raised with it while hovered.
        painter.setOpacity(1.0);
        FocusRing::paint(painter, faceRect(), kCornerRadius, palette());
    }
}

void WallpaperCard::paintCard(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    // The hover face fades in; the raise (scale and shadow) follows it unless the preview is
    // open.
    const double hover = hoverAmount_.value();
    const double raise = showPreview_ ? 0.0 : hover;
    if (raise > 0) {
        // At full raise a 160 wide face grows to 164.8, or 2.4 on each side, which stays well
        // within the overhang of 8.
        GalleryPainting::scaleAbout(painter, face, AnimatedValue::mix(1.0, kHoverScale, raise));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    const qreal ratio = devicePixelRatioF();
    const QPainterPath shape = GalleryPainting::roundedRect(face, kCornerRadius);
    const QColor control = SystemColor(SystemColor::Role::controlBackground).resolve(palette());
    // Once any hover has begun, the card takes the longer route below, since the scale and overlay
    // differ from card to card.
    if (isLoading_ && !thumbnail_ && hover <= 0) {
        // Every loading card looks the same; spinners repaint it many times a second.
        painter.drawPixmap(0, 0,
                           cachedPicture(QString("loading-%1").arg(control.rgba()), size(), ratio,
                                         [face, shape, control](QPainter& p) {
                                             paintCardShadow(p, face, false);
                                             QLinearGradient gradient(face.topLeft(),
                                                                      face.bottomRight());
                                             QColor faded = control;
                                             faded.setAlphaF(control.alphaF() * 0.7F);
                                             gradient.setColorAt(0, control);
                                             gradient.setColorAt(1, faded);
                                             p.fillPath(shape, gradient);
                                             paintRestingOutline(p, face);
                                         }));
        return;
    }
    // The resting shadow gives way to the raised one.
    const auto shadow = [&](bool raised, double opacity) {
        if (opacity <= 0) {
            return;
        }
        painter.setOpacity(opacity);
        paintCardShadow(painter, face, raised);
    };
    // The two shadows cross-fade: at a raise of 0.25 the resting one has opacity 0.75 and the
    // raised one 0.25. At either end just one is drawn.
    shadow(false, 1.0 - raise);
    shadow(true, raise);
    painter.setOpacity(1.0);
    if (thumbnail_ && !face_.isNull()) {
        // Made at this size, corners and resting outline included.
        painter.drawImage(face.topLeft(), face_);
    } else if (isLoading_) {
        QLinearGradient gradient(face.topLeft(), face.bottomRight());
        QColor faded = control;
        faded.setAlphaF(control.alphaF() * 0.7F);
        gradient.setColorAt(0, control);
        gradient.setColorAt(1, faded);
        painter.fillPath(shape, gradient);
    } else {
        painter.fillPath(shape, control);
        QColor symbol = DesignSystem::Colors::secondary().resolve(palette());
        symbol.setAlphaF(symbol.alphaF() * 0.5F);
        SymbolImage::paint(painter, QRectF(face.center() - QPointF(10, 10), QSizeF(20, 20)),
                           "photo.slash", symbol);
    }
    // A pre-rendered face already contains this outline and drawing it again would darken it. For
    // the other faces it fades out as the accent border fades in.
    if (hover < 1 && (!thumbnail_ || face_.isNull())) {
        painter.setOpacity(1.0 - hover);
        paintRestingOutline(painter, face);
    }
    if (hover <= 0) {
        return;
    }
    // The overlay, symbol, label and border that follow all fade together through this one
    // opacity.
    painter.setOpacity(std::min(hover, 1.0));
    painter.fillPath(shape, QColor(0, 0, 0, 77));
    const QFont font = systemFont(11, QFont::Medium);
    const double textHeight = QFontMetricsF(font).height();
    // Symbol, gap and label are centred as one block. With a text height of 14 the block is 48
    // high, so on a face 100 high it starts 26 below the face's top and the label follows at 60.
    const double top = face.center().y() - (28 + 6 + textHeight) / 2;
    SymbolImage::paint(painter, QRectF(face.center().x() - 14, top, 28, 28), "photo.circle.fill",
                       Qt::white);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRectF(face.left(), top + 34, face.width(), textHeight), Qt::AlignCenter,
                     "Set as Wallpaper");
    QColor accent = DesignSystem::Colors::accent().resolve(palette());
    accent.setAlphaF(0.6F);
    painter.setPen(QPen(accent, 2.5));
    painter.setBrush(Qt::NoBrush);
    // Half of the 2.5 wide pen is 1.25, so the border lies wholly inside the face.
    painter.drawPath(
        GalleryPainting::roundedRect(face.adjusted(1.25, 1.25, -1.25, -1.25), kCornerRadius - 1));
}

void WallpaperCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The spinner is gone once loading has ended, and later resizes have nothing to place.
    if (spinner_) {
        spinner_->setGeometry(QRectF(faceRect().center() - QPointF(8, 8), QSizeF(16, 16)).toRect());
    }
}
