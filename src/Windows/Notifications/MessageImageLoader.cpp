#include "Windows/Notifications/MessageImageLoader.h"

#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/MessageImageNetwork.h"
#include "platform/Dispatch.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

// A small file may still claim a huge picture; decoding stops short of that.
constexpr int kAllocationLimitMegabytes = 64;

// Runs on the global queue. A picture wider than `largestWidth` (0: any width) is kept at that
// width: a message keeps up to its first twenty pictures for as long as it is shown, and a
// photo at full size would hold many times the memory of what is drawn of it.
QImage decodeImage(const QByteArray& bytes, int largestWidth) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    const QSize size = reader.size();
    if (largestWidth > 0 && size.isValid() && size.width() > largestWidth) {
        // Readers that can decode at a smaller size (JPEG) never hold the full one.
        reader.setScaledSize(
            size.scaled(largestWidth, size.height(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (largestWidth > 0 && image.width() > largestWidth) {
        image = image.scaledToWidth(largestWidth, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

MessageImageLoader::MessageImageLoader(QObject* parent)
    : QObject(parent) {}

MessageImageLoader::~MessageImageLoader() {
    if (timeout_) {
        timeout_->cancel();
    }
    // Whoever listens may be going too (a view closed while its image loads): nothing reaches
    // it from here.
    releaseReply();
}

void MessageImageLoader::load(const QUrl& url) {
    if (state_ != State::idle) {
        return;
    }
    state_ = State::loading;
    switch (MessageContentPolicy::imageSource(url)) {
    case MessageContentPolicy::ImageSource::refused:
        // Reported on the next turn like any other result, so a caller can connect first.
        platform::dispatch::MainQueue::async([self = QPointer(this)] {
            if (self) {
                self->fail();
            }
        });
        return;
    case MessageContentPolicy::ImageSource::inlineData:
        decode(*MessageContentPolicy::inlineImageBytes(url));
        return;
    case MessageContentPolicy::ImageSource::web:
        break;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    reply_ = MessageImageNetwork::shared().get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &MessageImageLoader::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &MessageImageLoader::onFinished);
    timeout_ = platform::dispatch::makeWorkItem([self = QPointer(this)] {
        if (self && self->state_ == State::loading) {
            self->fail();
        }
    });
    platform::dispatch::MainQueue::asyncAfter(MessageContentPolicy::kImageTimeoutSeconds, timeout_);
}

void MessageImageLoader::onReadyRead() {
    if (!reply_ || state_ != State::loading) {
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MessageContentPolicy::kMaxImageBytes) {
        fail();
        return;
    }
    received_ += reply_->readAll();
    if (received_.size() > MessageContentPolicy::kMaxImageBytes) {
        fail();
    }
}

void MessageImageLoader::onFinished() {
    if (!reply_ || state_ != State::loading) {
        return;
    }
    onReadyRead();
    if (state_ != State::loading) {
        return;
    }
    const auto scheme = reply_->url().scheme().toLower();
    if (reply_->error() != QNetworkReply::NoError ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        fail();
        return;
    }
    releaseReply();
    decode(std::exchange(received_, {}));
}

void MessageImageLoader::decode(QByteArray bytes) {
    // A large picture takes a while to decode: off the main thread. It comes back on the main
    // queue, where this loader may have gone meanwhile.
    platform::dispatch::GlobalQueue::async(
        [self = QPointer(this), bytes = std::move(bytes), largestWidth = largestWidth_] {
            QImage image = decodeImage(bytes, largestWidth);
            platform::dispatch::MainQueue::async([self, image = std::move(image)]() mutable {
                if (self) {
                    self->finishDecoding(std::move(image));
                }
            });
        });
}

void MessageImageLoader::finishDecoding(QImage image) {
    if (state_ != State::loading) {
        return;
    }
    if (image.isNull()) {
        fail();
        return;
    }
    if (timeout_) {
        timeout_->cancel();
    }
    state_ = State::loaded;
    image_ = std::move(image);
    emit loaded(image_);
}

void MessageImageLoader::fail() {
    if (state_ != State::loading) {
        return;
    }
    state_ = State::failed;
    if (timeout_) {
        timeout_->cancel();
    }
    received_.clear();
    releaseReply();
    emit failed();
}

void MessageImageLoader::releaseReply() {
    if (!reply_) {
        return;
    }
    QNetworkReply* reply = reply_;
    reply_.clear();
    reply->disconnect(this);
    reply->abort();
    // The shared manager owns its replies: each goes once its loader is done with it.
    reply->deleteLater();
}
