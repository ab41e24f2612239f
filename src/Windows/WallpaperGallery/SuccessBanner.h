#pragma once

// The gallery's transient confirmation: a green capsule with a check mark and a short text.
// Where and when it shows is the gallery screen's choice.

#include <QString>
#include <QWidget>

class SuccessBanner : public QWidget {
    Q_OBJECT
public:
    explicit SuccessBanner(QWidget* parent = nullptr);

    const QString& message() const { return message_; }
    void setMessage(const QString& message);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message_;
};
