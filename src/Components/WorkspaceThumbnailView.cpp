#include "Components/WorkspaceThumbnailView.h"

#include "Components/DesignSystem/SystemColor.h"
#include "Components/PlaceholderThumbnailView.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "qvncore/Screenshot.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>
#include <mutex>
#include <utility>

struct WorkspaceThumbnailView::Layout {
    std::mutex mutex;
    QRectF box;
    qreal ratio = 0;
};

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
    layout_ = std::make_shared<Layout>();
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
    if (thumbnailImage_ || imageDropped_) {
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
        imageDropped_ = false;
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
    imageDropped_ = false;
    ++currentLoad_;
    update();
    emit contentChanged();
}

void WorkspaceThumbnailView::publish(uint64_t load, Loaded loaded) {
    // A newer load owns the view now: its result is the one wanted.
    if (currentLoad_ != load) {
        return;
    }
    thumbnailData_ = std::move(loaded.data);
    thumbnailImage_ = std::move(loaded.image);
    imageDropped_ = false;
    hasAttemptedLoad_ = true;
    if (loaded.picture.content == Content::image) {
        picture_ = std::move(loaded.picture);
        picture_.load = load;
    }
    update();
    emit contentChanged();
    dropImageOncePictured();
    // Laid out anew while the load ran: that box's picture too.
    preparePicture();
}

WorkspaceThumbnailView::Loaded WorkspaceThumbnailView::decodeFor(QByteArray data,
                                                                 const SharedLayout& layout,
                                                                 double cornerRadius) {
    Loaded loaded;
    loaded.image = decode(data);
    loaded.data = std::move(data);
    if (!loaded.image) {
        return loaded;
    }
    // The box as it stands now that the image is there: the view is laid out by this time when
    // it is laid out at all (a view never laid out gets its picture at its first paint).
    QRectF box;
    qreal ratio = 0;
    {
        const std::lock_guard lock(layout->mutex);
        box = layout->box;
        ratio = layout->ratio;
    }
    if (ratio > 0 && !box.toAlignedRect().isEmpty()) {
        // publish() names the load.
        loaded.picture = {roundedPicture(*loaded.image, box, cornerRadius, ratio), Content::image,
                          box, ratio, 0};
    }
    return loaded;
}

QCoro::Task<void> WorkspaceThumbnailView::decodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                                           QByteArray data, uint64_t load) {
    // The decode touches nothing but its own copy of the bytes and the shared layout. The
    // awaiter is a named local: GCC 12 mishandles lambda temporaries inside a co_await
    // expression.
    const SharedLayout layout = view->layout_;
    const double radius = view->cornerRadius_;
    auto decoding = platform::dispatch::onGlobalQueue(
        [data, layout, radius] { return decodeFor(data, layout, radius); });
    Loaded loaded = co_await decoding;
    if (view) {
        view->publish(load, std::move(loaded));
    }
}

QCoro::Task<void>
WorkspaceThumbnailView::encodeDecodeAndPublish(QPointer<WorkspaceThumbnailView> view,
                                               qvncore::Screenshot screenshot, uint64_t load) {
    // A grabbed screenshot is encoded once, by whichever thread first asks for its bytes: here
    // that is the global queue, and every copy of it (a card, a save) finds the bytes made.
    const SharedLayout layout = view->layout_;
    const double radius = view->cornerRadius_;
    auto loading = platform::dispatch::onGlobalQueue(
        [screenshot, layout, radius] { return decodeFor(bytesOf(screenshot), layout, radius); });
    Loaded loaded = co_await loading;
    if (view) {
        view->publish(load, std::move(loaded));
    }
}

void WorkspaceThumbnailView::preparePicture() {
    // Before a layout has placed the view its box means nothing yet.
    if (content() != Content::image || !testAttribute(Qt::WA_Resized)) {
        return;
    }
    const QRectF box = thumbnailBox();
    const qreal ratio = devicePixelRatioF();
    if (box.toAlignedRect().isEmpty() || fits(picture_, box, ratio)) {
        return;
    }
    const PendingPicture wanted{currentLoad_, box, ratio};
    if (picturePending_ == wanted) {
        return;
    }
    picturePending_ = wanted;
    // Without the image (let go once pictured) the bytes are decoded again there.
    platform::startDetached(makePicture(QPointer<WorkspaceThumbnailView>(this),
                                        thumbnailImage_ ? *thumbnailImage_ : QImage(),
                                        thumbnailImage_ ? QByteArray() : thumbnailData_, box, ratio,
                                        cornerRadius_, currentLoad_),
                            "WorkspaceThumbnailView.preparePicture");
}

QCoro::Task<void> WorkspaceThumbnailView::makePicture(QPointer<WorkspaceThumbnailView> view,
                                                      QImage image, QByteArray data, QRectF box,
                                                      qreal ratio, double cornerRadius,
                                                      uint64_t load) {
    auto making = platform::dispatch::onGlobalQueue([image, data, box, ratio, cornerRadius] {
        const QImage source = image.isNull() ? decode(data).value_or(QImage()) : image;
        return source.isNull() ? QImage() : roundedPicture(source, box, cornerRadius, ratio);
    });
    QImage pixels = co_await making;
    if (view) {
        view->acceptPicture(load, {std::move(pixels), Content::image, box, ratio, load});
    }
}

void WorkspaceThumbnailView::acceptPicture(uint64_t load, Picture picture) {
    if (picturePending_ == PendingPicture{load, picture.box, picture.ratio}) {
        picturePending_.reset();
    }
    // Kept only while it is still the picture wanted and no paint has made it meanwhile.
    if (load == currentLoad_ && !fits(picture_, thumbnailBox(), devicePixelRatioF()) &&
        fits(picture, thumbnailBox(), devicePixelRatioF())) {
        // The view shows what it shows unless it has been drawing an old picture stretched.
        const bool stretched = imageDropped_;
        picture_ = std::move(picture);
        dropImageOncePictured();
        if (stretched) {
            update();
        }
    }
}

bool WorkspaceThumbnailView::fits(const Picture& picture, const QRectF& box, qreal ratio) const {
    return !picture.pixels.isNull() && picture.content == content() && picture.box == box &&
           picture.ratio == ratio && picture.load == currentLoad_;
}

void WorkspaceThumbnailView::setKeepsDecodedImage(bool keeps) {
    keepsDecodedImage_ = keeps;
    dropImageOncePictured();
}

bool WorkspaceThumbnailView::hasPicture() const {
    return fits(picture_, thumbnailBox(), devicePixelRatioF());
}

void WorkspaceThumbnailView::dropImageOncePictured() {
    if (keepsDecodedImage_ || !thumbnailImage_ || !hasPicture()) {
        return;
    }
    thumbnailImage_.reset();
    imageDropped_ = true;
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

void WorkspaceThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    {
        const std::lock_guard lock(layout_->mutex);
        layout_->box = thumbnailBox();
        layout_->ratio = devicePixelRatioF();
    }
    preparePicture();
}

QImage WorkspaceThumbnailView::roundedPicture(const QImage& image, const QRectF& box,
                                              double cornerRadius, qreal ratio) {
    const QRect target = box.toAlignedRect();
    QImage pixels(target.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    // The same drawing as straight into the view, moved to the picture's origin.
    painter.translate(-QPointF(target.topLeft()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF drawn(box.center().x() - fitted.width() / 2,
                       box.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    painter.drawImage(drawn, image);
    return pixels;
}

void WorkspaceThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = thumbnailBox();
    if (content() == Content::loadingOutline) {
        paintContent(painter, box);
        return;
    }
    const QRect target = box.toAlignedRect();
    if (target.isEmpty()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (!fits(picture_, box, ratio) && imageDropped_) {
        // A new box after the image was let go: its picture is decoded anew off the main thread;
        // meanwhile the old picture (of this same image) stretched.
        preparePicture();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target), picture_.pixels);
        return;
    }
    if (!fits(picture_, box, ratio)) {
        // The placeholder, or an image painted before its picture came from the global queue.
        QImage pixels;
        if (thumbnailImage_) {
            pixels = roundedPicture(*thumbnailImage_, box, cornerRadius_, ratio);
        } else {
            pixels = QImage(target.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            pixels.setDevicePixelRatio(ratio);
            pixels.fill(Qt::transparent);
            QPainter p(&pixels);
            p.translate(-QPointF(target.topLeft()));
            paintContent(p, box);
        }
        picture_ = {std::move(pixels), content(), box, ratio, currentLoad_};
        dropImageOncePictured();
    }
    painter.drawImage(target.topLeft(), picture_.pixels);
}

void WorkspaceThumbnailView::paintContent(QPainter& painter, const QRectF& box) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (content()) {
    case Content::image:
        // Drawn through roundedPicture().
        break;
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
