#pragma once

// Loads one image of a message body: over http(s) with a byte cap and a time limit (on the
// dispatch clock), or from a small inline data: address; anything else fails at once. Reports
// exactly once, on the main thread: loaded (with the image) or failed.

#include "platform/DispatchWorkItem.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class MessageImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,
        loading,
        loaded,
        failed,
    };

    explicit MessageImageLoader(QObject* parent = nullptr);
    ~MessageImageLoader() override;

    void load(const QUrl& url);
    State state() const { return state_; }
    const QImage& image() const { return image_; }

signals:
    void loaded(const QImage& image);
    void failed();

private:
    void onReadyRead();
    void onFinished();
    void fail();
    void succeed(const QByteArray& bytes);

    State state_ = State::idle;
    QImage image_;
    QByteArray received_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    platform::dispatch::WorkItemPtr timeout_;
};
