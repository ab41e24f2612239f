#include "Windows/Notifications/MessageImageLoader.h"

#include "Windows/Notifications/MessageContentPolicy.h"
#include "platform/Dispatch.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A small file may still claim a huge picture; decoding stops short of that.
constexpr int kAllocationLimitMegabytes = 64;

} // namespace

MessageImageLoader::MessageImageLoader(QObject* parent)
    : QObject(parent) {}

MessageImageLoader::~MessageImageLoader() {
    if (timeout_) {
        timeout_->cancel();
    }
    if (reply_) {
        reply_->abort();
    }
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
    case MessageContentPolicy::ImageSource::inlineData: {
        const QByteArray bytes = *MessageContentPolicy::inlineImageBytes(url);
        platform::dispatch::MainQueue::async([self = QPointer(this), bytes] {
            if (self) {
                self->succeed(bytes);
            }
        });
        return;
    }
    case MessageContentPolicy::ImageSource::web:
        break;
    }
    network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    reply_ = network_->get(request);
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
    succeed(received_);
}

void MessageImageLoader::succeed(const QByteArray& bytes) {
    if (state_ != State::loading) {
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        fail();
        return;
    }
    if (timeout_) {
        timeout_->cancel();
    }
    reply_.clear();
    state_ = State::loaded;
    image_ = std::move(decoded);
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
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_.clear();
        reply->abort();
    }
    emit failed();
}
