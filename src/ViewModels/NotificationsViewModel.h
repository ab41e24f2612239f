#pragma once

// The one model of the message centre. It mirrors the core's active messages (newest first),
// keeps the unseen and unread counts, drives the launcher badge (unseen messages), posts a
// system notification for every new unseen message (its identifier is the message id), and
// carries out the user's actions by calling the core and refreshing its own copy.
//
// The core tells of changes on a thread of its own; the model hops to the main queue and
// reloads there. Selecting the notifications tab, or showing the Explorer with it selected,
// marks every message seen. Main thread only.

#include "platform/NotificationCenter.h"
#include "qvncore/Message.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvncore {
class MessageManager;
}

class NotificationsViewModel : public QObject {
    Q_OBJECT
public:
    static NotificationsViewModel& shared();
    NotificationsViewModel();
    ~NotificationsViewModel() override;

    const std::vector<qvncore::Message>& messages() const { return messages_; }
    int unseenCount() const { return unseenCount_; }
    int unreadCount() const { return unreadCount_; }

    void dismiss(const std::string& messageId, bool playSound);
    void togglePin(const std::string& messageId);
    void markRead(const std::string& messageId);
    void markAllRead();
    void markAllSeen();
    void loadMessages();

    // The message that a click on a system notification asked to open ("openNotificationMessage"
    // with a text "messageId"), until the list screen takes it: at once when one exists, else
    // when the next one is created.
    std::optional<QString> takePendingOpenMessageId();

    // The order of loadMessages: newest first by creation date, unparsable dates last, ties in
    // the given order.
    static void sortNewestFirst(std::vector<qvncore::Message>& messages);

signals:
    void messagesChanged();
    void unseenCountChanged();
    void unreadCountChanged();
    // A message is waiting to be opened (takePendingOpenMessageId).
    void openMessageRequested();

private:
    struct CallbackContext;
    static void messagesDidChange(void* context, int unused);

    void requestNotificationPermissions();
    void registerCallback();
    void registerTabVisibilityCallback();
    void handleUnreadCountChanged();
    void updateUnseenCount();
    void updateDockBadge();
    void showSystemNotification(const qvncore::Message& message);
    void setMessages(std::vector<qvncore::Message> value);
    // Puts the core's current record in place of the entry at `index`; keeps the entry when
    // the core has none.
    void refreshEntry(size_t index);

    unsigned long callbackId_ = 0;
    qvncore::MessageManager* messageManager_ = nullptr;
    std::vector<qvncore::Message> messages_;
    int unseenCount_ = 0;
    int unreadCount_ = 0;
    std::unique_ptr<CallbackContext> callbackContext_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
    std::optional<QString> pendingOpenMessageId_;
};
