#pragma once

// One message in full: a header with Back and Pin/Unpin, a heading with the type's symbol,
// label and full date, a rule, and the body (its plain preview until the body is loaded, then
// the HTML renderer). The page is given only the message id and looks the message up in the
// model on every change, so it follows the flags; a message that leaves the model shows
// "Message not found" with a Back control. A new id loads that message's body.

#include "qvncore/Message.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class HTMLTextView;
class NotificationsViewModel;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class StyledLabel;

class NotificationDetailView : public QWidget {
    Q_OBJECT
public:
    NotificationDetailView(QString messageId, std::function<void()> onBack,
                           std::function<void()> onTogglePin, QWidget* parent = nullptr);

    const QString& messageId() const { return messageId_; }
    // Another message on the same page: its heading and its own body.
    void setMessageId(QString messageId);

    bool isFound() const { return found_; }
    bool showWebView() const { return showWebView_; }
    const std::optional<QString>& htmlContent() const { return htmlContent_; }
    HTMLTextView* bodyView() const { return htmlView_; }
    // The body shown before, while it fades out under the new one.
    QWidget* leavingBodyView() const { return leavingBody_; }
    QPushButton* backButton() const;
    QPushButton* pinButton() const { return pinButton_; }
    QPushButton* notFoundBackButton() const { return notFoundBack_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<qvncore::Message> lookup() const;
    void refresh();
    void appear();
    void rebuildBody(const qvncore::Message& message);

    QString messageId_;
    std::function<void()> onBack_;
    std::function<void()> onTogglePin_;
    NotificationsViewModel& viewModel_;
    bool showWebView_ = false;
    std::optional<QString> htmlContent_;
    bool found_ = false;

    QStackedLayout* stack_ = nullptr;
    QWidget* foundPage_ = nullptr;
    QWidget* notFoundPage_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* pinButton_ = nullptr;
    QPushButton* notFoundBack_ = nullptr;
    QWidget* icon_ = nullptr;
    StyledLabel* typeLabel_ = nullptr;
    QWidget* dateRow_ = nullptr;
    StyledLabel* dateLabel_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* bodyView_ = nullptr;
    HTMLTextView* htmlView_ = nullptr;
    QPointer<QWidget> leavingBody_;
    // The id the body view was built for.
    QString bodyId_;
};
