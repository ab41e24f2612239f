#pragma once

// One image of a message body: a spinner 100 points high while it loads, the picture (at most
// 500 points wide, its aspect kept, rounded corners, 8 points above and below) once loaded, and
// nothing at all when it fails.

#include "Windows/Notifications/MessageImageLoader.h"

#include <QUrl>
#include <QWidget>

class CustomProgressView;

class MessageImageView : public QWidget {
    Q_OBJECT
public:
    explicit MessageImageView(const QUrl& url, QWidget* parent = nullptr);
    ~MessageImageView() override;

    MessageImageLoader& loader() { return *loader_; }
    const QUrl& url() const { return url_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF pictureSize(double availableWidth) const;
    void onStateChanged();

    QUrl url_;
    MessageImageLoader* loader_ = nullptr;
    CustomProgressView* spinner_ = nullptr;
};
