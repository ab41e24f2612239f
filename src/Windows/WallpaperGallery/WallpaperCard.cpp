#include "Windows/WallpaperGallery/WallpaperCard.h"

#include "Components/ConditionalTooltip.h"
#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "ExplorerTabs/WallpaperApplier.h"
#include "Managers/ExplorerPresenter.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "Windows/WallpaperGallery/WallpaperPreview.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WallpaperThumbnail.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QUrl>

namespace {

QImage decodeThumbnail(const QString& path) {
    // A ".thumb" is small; a user image without one is decoded at twice the card's size at most.
    QImageReader reader(path);
    const QSize size = reader.size();
    const QSize bound(640, 400);
    if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height())) {
        return qvncore::WallpaperThumbnail::decodeFitting(path, bound);
    }
    return reader.read();
}

} // namespace

WallpaperCard::WallpaperCard(WallpaperItem wallpaper, double cardWidth,
                             std::function<void()> onWallpaperSet, QWidget* parent)
    : QAbstractButton(parent)
    , wallpaper_(std::move(wallpaper))
    , cardWidth_(cardWidth)
    , onWallpaperSet_(std::move(onWallpaperSet)) {
    setCursor(Qt::PointingHandCursor);
    conditionalHelp(this, "Select a wallpaper to apply it.");
    spinner_ = new CustomProgressView(16, std::nullopt, this);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { setAsWallpaper(); });
}

WallpaperCard::~WallpaperCard() {
    if (preview_) {
        delete preview_;
    }
}

QSize WallpaperCard::sizeHint() const {
    return QSizeF(cardWidth_, cardWidth_ / kAspectRatio).toSize();
}

QRectF WallpaperCard::faceRect() const {
    return QRectF(rect()).adjusted(kOverhang, kOverhang, -kOverhang, -kOverhang);
}

bool WallpaperCard::hitButton(const QPoint& pos) const {
    return faceRect().contains(pos);
}

void WallpaperCard::loadThumbnail() {
    loadStarted_ = true;
    platform::startDetached(load(QPointer(this), wallpaper_.thumbnailPath), "wallpaper thumbnail");
}

QCoro::Task<void> WallpaperCard::load(QPointer<WallpaperCard> card, QString path) {
    auto decoding = platform::dispatch::onGlobalQueue([path] { return decodeThumbnail(path); });
    QImage image = co_await decoding;
    if (!card) {
        co_return;
    }
    card->thumbnail_ = image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
    card->isLoading_ = false;
    delete card->spinner_;
    card->spinner_ = nullptr;
    card->update();
}

void WallpaperCard::setAsWallpaper() {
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
    if (!WallpaperApplier::applyToCurrentWorkspace(path)) {
        co_return;
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::wallpaperApplied));
    if (card && card->onWallpaperSet_) {
        card->onWallpaperSet_();
    }
}

QMenu* WallpaperCard::contextMenu() {
    if (!menu_) {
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
    showPreview_ = true;
    ExplorerPresenter::shared().setAutoHideSuspended(true);
    // The full image is decoded off the main thread, at the preview's size.
    struct Decode {
        static QCoro::Task<void> run(QPointer<WallpaperCard> card, QString path) {
            auto decoding = platform::dispatch::onGlobalQueue([path] {
                return qvncore::WallpaperThumbnail::decodeFitting(path,
                                                                  WallpaperPreview::kImageBound);
            });
            const QImage image = co_await decoding;
            if (!card || !card->showPreview_) {
                co_return;
            }
            auto* preview = new WallpaperPreview(
                image.isNull() ? std::nullopt : std::optional<QImage>(image), card);
            card->preview_ = preview;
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
    if (!underMouse()) {
        setHovering(false);
    }
}

void WallpaperCard::revealInFileManager() {
    // The desktop's file manager selects the file when it offers the FileManager1 interface;
    // otherwise the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(wallpaper_.fullImagePath).toString()} << QString();
    if (!QDBusConnection::sessionBus().isConnected() || !QDBusConnection::sessionBus().send(call)) {
        platform::URLOpener::open(
            QUrl::fromLocalFile(QFileInfo(wallpaper_.fullImagePath).absolutePath()));
    }
}

void WallpaperCard::setHovering(bool hovering) {
    if (hovering != isHovering_) {
        isHovering_ = hovering;
        update();
    }
}

void WallpaperCard::enterEvent(QEnterEvent* event) {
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face = faceRect();
    const bool raised = isHovering_ && !showPreview_;
    if (raised) {
        GalleryPainting::scaleAbout(painter, face, 1.03);
    }
    const QPainterPath shape = GalleryPainting::roundedRect(face, 8);
    GalleryPainting::paintShadow(painter, shape, raised ? 0.15 : 0.08, raised ? 6 : 3,
                                 {0, raised ? 3.0 : 1.5});
    painter.save();
    painter.setClipPath(shape);
    const QColor control = SystemColor(SystemColor::Role::controlBackground).resolve(palette());
    if (thumbnail_) {
        // Fills the face, cropped.
        const QSizeF scaled =
            QSizeF(thumbnail_->size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(face.center().x() - scaled.width() / 2,
                            face.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, *thumbnail_);
    } else if (isLoading_) {
        QLinearGradient gradient(face.topLeft(), face.bottomRight());
        QColor faded = control;
        faded.setAlphaF(control.alphaF() * 0.7F);
        gradient.setColorAt(0, control);
        gradient.setColorAt(1, faded);
        painter.fillRect(face, gradient);
    } else {
        painter.fillRect(face, control);
        QColor symbol = DesignSystem::Colors::secondary().resolve(palette());
        symbol.setAlphaF(symbol.alphaF() * 0.5F);
        SymbolImage::paint(painter, QRectF(face.center() - QPointF(10, 10), QSizeF(20, 20)),
                           "photo.slash", symbol);
    }
    if (isHovering_) {
        painter.fillRect(face, QColor(0, 0, 0, 77));
        const QFont font = systemFont(11, QFont::Medium);
        const double textHeight = QFontMetricsF(font).height();
        const double top = face.center().y() - (28 + 6 + textHeight) / 2;
        SymbolImage::paint(painter, QRectF(face.center().x() - 14, top, 28, 28),
                           "photo.circle.fill", Qt::white);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QRectF(face.left(), top + 34, face.width(), textHeight), Qt::AlignCenter,
                         "Set as Wallpaper");
    }
    painter.restore();
    if (isHovering_) {
        QColor accent = DesignSystem::Colors::accent().resolve(palette());
        accent.setAlphaF(0.6F);
        painter.setPen(QPen(accent, 2.5));
        painter.drawPath(GalleryPainting::roundedRect(face.adjusted(1.25, 1.25, -1.25, -1.25), 7));
    } else {
        painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
        painter.drawPath(GalleryPainting::roundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    }
}

void WallpaperCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (spinner_) {
        spinner_->setGeometry(QRectF(faceRect().center() - QPointF(8, 8), QSizeF(16, 16)).toRect());
    }
}
