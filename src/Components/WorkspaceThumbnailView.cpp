#include "Components/WorkspaceThumbnailView.h"

#include "Components/DesignSystem/SystemColor.h"
#include "Components/PlaceholderThumbnailView.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "qvncore/Screenshot.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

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

void WorkspaceThumbnailView::loadThumbnail() {
    hasAttemptedLoad_ = false;
    thumbnailImage_.reset();
    update();
    emit contentChanged();
    platform::startDetached(
        decodeAndPublish(QPointer<WorkspaceThumbnailView>(this), thumbnailData_, ++currentLoad_),
        "WorkspaceThumbnailView.loadThumbnail");
}

QCoro::Task<void> WorkspaceThumbnailView::decodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                                           QByteArray data, uint64_t load) {
    // The decode touches nothing but its own copy of the bytes. The awaiter is a named local:
    // GCC 12 mishandles lambda temporaries inside a co_await expression.
    auto decoding = platform::dispatch::onGlobalQueue([data] { return decode(data); });
    std::optional<QImage> image = co_await decoding;
    // Back on the main thread. A newer load owns the view now: its result is the one wanted.
    if (!view || view->currentLoad_ != load) {
        co_return;
    }
    view->thumbnailImage_ = std::move(image);
    view->hasAttemptedLoad_ = true;
    view->update();
    emit view->contentChanged();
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = thumbnailBox();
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
