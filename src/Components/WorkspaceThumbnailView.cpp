#include "Components/WorkspaceThumbnailView.h"

#include "Components/DesignSystem/SystemColor.h"
#include "Components/PlaceholderThumbnailView.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "qvncore/Screenshot.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

WorkspaceThumbnailView::WorkspaceThumbnailView(QByteArray thumbnailData,
                                               std::optional<QUuid> reloadTrigger,
                                               double aspectRatio, double cornerRadius,
                                               QWidget* parent)
    : QWidget(parent)
    , thumbnailData_(std::move(thumbnailData))
    , reloadTrigger_(reloadTrigger)
    , aspectRatio_(aspectRatio)
    , cornerRadius_(cornerRadius)
    , thumbnailImage_(decode(thumbnailData_))
    , hasAttemptedLoad_(true) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WorkspaceThumbnailView::WorkspaceThumbnailView(const qvncore::Screenshot& screenshot,
                                               double aspectRatio, double cornerRadius,
                                               std::optional<QUuid> reloadTrigger, QWidget* parent)
    : WorkspaceThumbnailView(bytesOf(screenshot), reloadTrigger, aspectRatio, cornerRadius,
                             parent) {}

QByteArray WorkspaceThumbnailView::bytesOf(const qvncore::Screenshot& screenshot) {
    const auto [bytes, size] = screenshot.bufferInfo();
    if (bytes == nullptr || size < 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(bytes), size);
}

std::optional<QImage> WorkspaceThumbnailView::decode(const QByteArray& data) {
    if (data.isEmpty()) {
        return std::nullopt;
    }
    QImage image = QImage::fromData(data);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

void WorkspaceThumbnailView::setThumbnailData(QByteArray data) {
    if (data == thumbnailData_) {
        return;
    }
    thumbnailData_ = std::move(data);
    loadThumbnail();
}

void WorkspaceThumbnailView::setReloadTrigger(std::optional<QUuid> trigger) {
    if (trigger == reloadTrigger_) {
        return;
    }
    reloadTrigger_ = trigger;
    loadThumbnail();
}

WorkspaceThumbnailView::Content WorkspaceThumbnailView::content() const {
    if (thumbnailImage_) {
        return Content::image;
    }
    return hasAttemptedLoad_ ? Content::placeholder : Content::loadingOutline;
}

void WorkspaceThumbnailView::setScreenshot(qvncore::Screenshot screenshot,
                                           std::optional<QUuid> reloadTrigger) {
    reloadTrigger_ = reloadTrigger;
    if (screenshot.grabbedImage() == nullptr && screenshot.bufferInfo().second < 1) {
        // Nothing to encode or decode: the placeholder at once, and no load in flight shows.
        ++currentLoad_;
        thumbnailData_.clear();
        thumbnailImage_.reset();
        hasAttemptedLoad_ = true;
        update();
        emit contentChanged();
        return;
    }
    startLoad();
    platform::startDetached(encodeDecodeAndPublish(QPointer<WorkspaceThumbnailView>(this),
                                                   std::move(screenshot), currentLoad_),
                            "WorkspaceThumbnailView.setScreenshot");
}

void WorkspaceThumbnailView::loadThumbnail() {
    startLoad();
    platform::startDetached(
        decodeAndPublish(QPointer<WorkspaceThumbnailView>(this), thumbnailData_, currentLoad_),
        "WorkspaceThumbnailView.loadThumbnail");
}

void WorkspaceThumbnailView::startLoad() {
    hasAttemptedLoad_ = false;
    thumbnailImage_.reset();
    ++currentLoad_;
    update();
    emit contentChanged();
}

void WorkspaceThumbnailView::publish(uint64_t load, QByteArray data, std::optional<QImage> image) {
    // A newer load owns the view now: its result is the one wanted.
    if (currentLoad_ != load) {
        return;
    }
    thumbnailData_ = std::move(data);
    thumbnailImage_ = std::move(image);
    hasAttemptedLoad_ = true;
    update();
    emit contentChanged();
}

QCoro::Task<void> WorkspaceThumbnailView::decodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                                           QByteArray data, uint64_t load) {
    // The decode touches nothing but its own copy of the bytes. The awaiter is a named local:
    // GCC 12 mishandles lambda temporaries inside a co_await expression.
    auto decoding = platform::dispatch::onGlobalQueue([data] { return decode(data); });
    std::optional<QImage> image = co_await decoding;
    if (view) {
        view->publish(load, std::move(data), std::move(image));
    }
}

QCoro::Task<void>
WorkspaceThumbnailView::encodeDecodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                               qvncore::Screenshot screenshot, uint64_t load) {
    // A grabbed screenshot is encoded once, by whichever thread first asks for its bytes: here
    // that is the global queue, and every copy of it (a card, a save) finds the bytes made.
    auto loading = platform::dispatch::onGlobalQueue([screenshot] {
        QByteArray data = bytesOf(screenshot);
        std::optional<QImage> image = decode(data);
        return std::make_pair(std::move(data), std::move(image));
    });
    std::pair<QByteArray, std::optional<QImage>> loaded = co_await loading;
    if (view) {
        view->publish(load, std::move(loaded.first), std::move(loaded.second));
    }
}

QRectF WorkspaceThumbnailView::thumbnailBox() const {
    return PlaceholderThumbnailView::fittedBox(QRectF(rect()), aspectRatio_);
}

QSize WorkspaceThumbnailView::sizeHint() const {
    return {240, heightForWidth(240)};
}

int WorkspaceThumbnailView::heightForWidth(int width) const {
    if (!(aspectRatio_ > 0) || !std::isfinite(aspectRatio_)) {
        return width;
    }
    return static_cast<int>(std::lround(width / aspectRatio_));
}

void WorkspaceThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = thumbnailBox();
    if (content() == Content::loadingOutline) {
        paintContent(painter, box);
        return;
    }
    paintCached(painter, box);
}

void WorkspaceThumbnailView::paintCached(QPainter& painter, const QRectF& box) {
    const qreal ratio = devicePixelRatioF();
    const qint64 image = thumbnailImage_ ? thumbnailImage_->cacheKey() : 0;
    const QRect target = box.toAlignedRect();
    if (target.isEmpty()) {
        return;
    }
    if (drawn_.pixmap.isNull() || drawn_.content != content() || drawn_.box != box ||
        drawn_.ratio != ratio || drawn_.image != image) {
        QPixmap pixmap(target.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // The same drawing as straight into the view, moved to the picture's origin.
        p.translate(-QPointF(target.topLeft()));
        paintContent(p, box);
        p.end();
        drawn_ = {std::move(pixmap), content(), box, ratio, image};
    }
    painter.drawPixmap(target.topLeft(), drawn_.pixmap);
}

void WorkspaceThumbnailView::paintContent(QPainter& painter, const QRectF& box) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (content()) {
    case Content::image: {
        QPainterPath shape;
        shape.addRoundedRect(box, cornerRadius_, cornerRadius_);
        painter.setClipPath(shape);
        const QSizeF fitted =
            QSizeF(thumbnailImage_->size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2,
                            box.center().y() - fitted.height() / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, *thumbnailImage_);
        break;
    }
    case Content::placeholder:
        PlaceholderThumbnailView::paint(painter, box, cornerRadius_);
        break;
    case Content::loadingOutline: {
        const QColor gray =
            SystemColor(SystemColor::Role::systemGray).withAlphaComponent(0.4).resolve(palette());
        painter.setPen(QPen(gray, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
        break;
    }
    }
}
