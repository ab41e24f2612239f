#include "Windows/Notifications/MessageImageView.h"

#include "Components/CustomProgressView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxWidth = 500;
constexpr double kLoadingHeight = 100;
constexpr double kPadding = 8;
constexpr double kCornerRadius = 8;
} // namespace

MessageImageView::MessageImageView(const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , loader_(new MessageImageLoader(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = new CustomProgressView(32, std::nullopt, this);
    connect(loader_, &MessageImageLoader::loaded, this, &MessageImageView::onStateChanged);
    connect(loader_, &MessageImageLoader::failed, this, &MessageImageView::onStateChanged);
    // Never drawn wider than kMaxWidth, so never kept wider (in the screen's pixels).
    loader_->setLargestWidth(static_cast<int>(std::ceil(kMaxWidth * devicePixelRatioF())));
    loader_->load(url_);
    onStateChanged();
}

MessageImageView::~MessageImageView() {
    // The loader is a child, destroyed after this view has begun to go: it reports nothing here.
    loader_->disconnect(this);
}

QSizeF MessageImageView::pictureSize(double availableWidth) const {
    const QImage& image = loader_->image();
    if (image.isNull() || image.width() == 0) {
        return {};
    }
    const double width = std::min({availableWidth, kMaxWidth, double(image.width())});
    return {width, width * image.height() / image.width()};
}

int MessageImageView::heightForWidth(int width) const {
    switch (loader_->state()) {
    case MessageImageLoader::State::loaded:
        return static_cast<int>(std::ceil(pictureSize(width).height() + 2 * kPadding));
    case MessageImageLoader::State::failed:
        return 0;
    default:
        return static_cast<int>(kLoadingHeight);
    }
}

QSize MessageImageView::sizeHint() const {
    const int width = std::max(this->width(), 100);
    return {width, heightForWidth(width)};
}

void MessageImageView::onStateChanged() {
    const bool loading = loader_->state() == MessageImageLoader::State::loading ||
                         loader_->state() == MessageImageLoader::State::idle;
    spinner_->setVisible(loading);
    setVisible(loader_->state() != MessageImageLoader::State::failed);
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

void MessageImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    const int wanted = heightForWidth(width());
    if (wanted != height()) {
        setFixedHeight(wanted);
    }
}

void MessageImageView::paintEvent(QPaintEvent*) {
    if (loader_->state() != MessageImageLoader::State::loaded) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = pictureSize(width());
    const QRectF target(0, kPadding, size.width(), size.height());
    QPainterPath clip;
    clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, loader_->image());
}
