#pragma once

// Loads one image of a message body: over http(s) with a byte cap and a time limit (on the
// dispatch clock), through the network manager all message images share, or from a small inline
// data: address; anything else fails at once. The bytes are decoded on the global queue. Reports
// exactly once, on the main thread: loaded (with the image) or failed; never once its
// destruction has begun.

#include "platform/DispatchWorkItem.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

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

    // Pictures wider than `pixels` are decoded at that width, their aspect kept; set before
    // load(). By default every picture keeps its own size.
    void setLargestWidth(int pixels) { largestWidth_ = pixels; }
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
    void decode(QByteArray bytes);
    void finishDecoding(QImage image);
    // Lets go of the download, quietly: aborting a reply reports its end at once.
    void releaseReply();

    State state_ = State::idle;
    int largestWidth_ = 0;
    QImage image_;
    QByteArray received_;
    QPointer<QNetworkReply> reply_;
    platform::dispatch::WorkItemPtr timeout_;
};
