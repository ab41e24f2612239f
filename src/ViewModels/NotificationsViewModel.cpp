#include "ViewModels/NotificationsViewModel.h"

#include "ExplorerTabs/SidebarItem.h"
#include "QvnShared/QvnNotifications.h"
#include "ViewModels/MessageDisplay.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DockTile.h"
#include "platform/SharedInstances.h"
#include "platform/UserNotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/MessageManager.h"
#include "qvncore/SystemSound.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

// What the core's thread hands to the main queue: the model and whether it still exists. Lives
// as long as the model; the core stops calling before it goes (removeCallback waits).
struct NotificationsViewModel::CallbackContext {
    NotificationsViewModel* model;
    std::weak_ptr<int> alive;
};

namespace {

bool isNotificationsTab(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<SidebarItem>() &&
           value.value<SidebarItem>().kind == SidebarItem::Kind::notifications;
}

// Which tab the Explorer shows: every selection is announced with "explorerTabChanged", so the
// last announcement is the selection.
bool& notificationsTabSelected() {
    static bool selected = false;
    static const bool hooked = [] {
        platform::SharedInstances::addResetHook([] { notificationsTabSelected() = false; });
        return true;
    }();
    (void)hooked;
    return selected;
}

} // namespace

NotificationsViewModel& NotificationsViewModel::shared() {
    return platform::SharedInstances::get<NotificationsViewModel>();
}

NotificationsViewModel::NotificationsViewModel()
    : messageManager_(&qvncore::Core::messages()) {
    requestNotificationPermissions();
    registerCallback();
    registerTabVisibilityCallback();
    loadMessages();
    const std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([this, alive] {
        if (!alive.expired()) {
            updateDockBadge();
        }
    });
}

NotificationsViewModel::~NotificationsViewModel() {
    if (callbackId_ != 0) {
        messageManager_->removeCallback(callbackId_);
    }
}

void NotificationsViewModel::requestNotificationPermissions() {
    platform::UserNotificationCenter::current().requestAuthorization(
        [](bool /*granted*/, const std::optional<std::string>& error) {
            if (error) {
                qvncore::Logger::error("Failed to request notification permissions");
            }
        });
}

void NotificationsViewModel::registerCallback() {
    callbackContext_ = std::make_unique<CallbackContext>(CallbackContext{this, lifetime_});
    callbackId_ = messageManager_->addCallbackC(&NotificationsViewModel::messagesDidChange,
                                                callbackContext_.get());
}

void NotificationsViewModel::messagesDidChange(void* context, int /*unused*/) {
    if (context == nullptr) {
        return;
    }
    const auto* callback = static_cast<const CallbackContext*>(context);
    platform::dispatch::MainQueue::async([model = callback->model, alive = callback->alive] {
        // The model is destroyed on the main thread only: alive here means alive throughout.
        if (!alive.expired()) {
            model->handleUnreadCountChanged();
        }
    });
}

void NotificationsViewModel::registerTabVisibilityCallback() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    observers_.emplace_back(
        center, center.addObserver(
                    qvnshared::notifications::explorerTabChanged, platform::Delivery::mainQueue,
                    [this, alive](const platform::Notification& notification) {
                        const bool selected =
                            isNotificationsTab(notification.userInfo.value(QStringLiteral("tab")));
                        notificationsTabSelected() = selected;
                        if (!selected) {
                            return;
                        }
                        platform::dispatch::MainQueue::async([this, alive] {
                            if (!alive.expired()) {
                                markAllSeen();
                            }
                        });
                    }));
    observers_.emplace_back(
        center,
        center.addObserver(qvnshared::notifications::explorerDidShow, platform::Delivery::mainQueue,
                           [this, alive](const platform::Notification&) {
                               platform::dispatch::MainQueue::async([this, alive] {
                                   if (alive.expired()) {
                                       return;
                                   }
                                   loadMessages();
                                   if (notificationsTabSelected()) {
                                       markAllSeen();
                                   }
                               });
                           }));
    // Kept here rather than in the list screen: a click may arrive before the Explorer has
    // built the screen, and must not be lost.
    observers_.emplace_back(
        center, center.addObserver(
                    qvnshared::notifications::openNotificationMessage,
                    platform::Delivery::mainQueue, [this](const platform::Notification& notice) {
                        const QVariant id = notice.userInfo.value(QStringLiteral("messageId"));
                        if (id.metaType() != QMetaType::fromType<QString>()) {
                            return;
                        }
                        pendingOpenMessageId_ = id.toString();
                        emit openMessageRequested();
                    }));
}

std::optional<QString> NotificationsViewModel::takePendingOpenMessageId() {
    return std::exchange(pendingOpenMessageId_, std::nullopt);
}

void NotificationsViewModel::handleUnreadCountChanged() {
    std::set<std::string> known;
    for (const auto& message : messages_) {
        known.insert(message.id);
    }
    loadMessages();
    // A copy: showing a notification must not depend on the list staying as it is.
    const auto current = messages_;
    for (const auto& message : current) {
        if (!known.contains(message.id) && !message.seen) {
            showSystemNotification(message);
        }
    }
}

void NotificationsViewModel::sortNewestFirst(std::vector<qvncore::Message>& messages) {
    struct Keyed {
        qint64 key;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto date = MessageDisplay::date(messages[i]);
        keys.push_back({date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    std::vector<qvncore::Message> sorted;
    sorted.reserve(messages.size());
    for (const auto& keyed : keys) {
        sorted.push_back(std::move(messages[keyed.index]));
    }
    messages = std::move(sorted);
}

void NotificationsViewModel::loadMessages() {
    auto loaded = messageManager_->active();
    sortNewestFirst(loaded);
    // Compared whole, flags included: a reload that only changed flags must reach the counts,
    // the badge and the rows; an equal list tells nobody.
    setMessages(std::move(loaded));
    updateUnseenCount();
}

void NotificationsViewModel::setMessages(std::vector<qvncore::Message> value) {
    if (value == messages_) {
        return;
    }
    messages_ = std::move(value);
    emit messagesChanged();
}

void NotificationsViewModel::updateUnseenCount() {
    const int unseen = static_cast<int>(
        std::count_if(messages_.begin(), messages_.end(), [](const auto& m) { return !m.seen; }));
    const int unread = static_cast<int>(
        std::count_if(messages_.begin(), messages_.end(), [](const auto& m) { return !m.read; }));
    qvncore::Logger::info("Badge update: " + std::to_string(unseen) + " unseen, " +
                          std::to_string(unread) +
                          " unread (total: " + std::to_string(messages_.size()) + ")");
    if (unseen != unseenCount_) {
        unseenCount_ = unseen;
        emit unseenCountChanged();
    }
    if (unread != unreadCount_) {
        unreadCount_ = unread;
        emit unreadCountChanged();
    }
    updateDockBadge();
}

void NotificationsViewModel::updateDockBadge() {
    std::optional<std::string> label;
    if (unseenCount_ >= 1) {
        label = std::to_string(unseenCount_);
    }
    qvncore::Logger::info("Setting dock badge to: " + label.value_or("nil"));
    platform::DockTile::setBadgeLabel(label);
    platform::DockTile::display();
    platform::UserNotificationCenter::current().setBadgeCount(
        unseenCount_, [](const std::optional<std::string>& error) {
            if (error) {
                qvncore::Logger::error("Failed to set badge count");
            } else {
                qvncore::Logger::info("UNUserNotificationCenter badge set successfully");
            }
        });
}

void NotificationsViewModel::showSystemNotification(const qvncore::Message& message) {
    const QString label = MessageDisplay::typeLabel(message);
    qvncore::Logger::info("Showing system notification for: " + label.toStdString());
    platform::UNNotificationContent content;
    content.title = label.toStdString();
    content.body = MessageDisplay::shortPreview(message).toStdString();
    content.defaultSound = true;
    if (unseenCount_ >= 1) {
        content.badge = unseenCount_;
    }
    platform::UserNotificationCenter::current().add(
        message.id, content, [](const std::optional<std::string>& error) {
            if (error) {
                qvncore::Logger::error("Failed to show notification");
            }
        });
}

void NotificationsViewModel::refreshEntry(size_t index) {
    if (const auto record = qvncore::Message::find(messages_[index].id)) {
        messages_[index] = *record;
    }
}

void NotificationsViewModel::dismiss(const std::string& messageId, bool playSound) {
    messageManager_->dismiss(messageId);
    if (playSound) {
        qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    }
    auto remaining = messages_;
    std::erase_if(remaining, [&](const auto& m) { return m.id == messageId; });
    setMessages(std::move(remaining));
    updateUnseenCount();
    MessageDisplay::clearPlainTextCache();
}

void NotificationsViewModel::togglePin(const std::string& messageId) {
    const auto it = std::find_if(messages_.begin(), messages_.end(),
                                 [&](const auto& m) { return m.id == messageId; });
    if (it == messages_.end()) {
        return;
    }
    if (it->pinned) {
        messageManager_->unpin(messageId);
    } else {
        messageManager_->pin(messageId);
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    const auto before = messages_;
    refreshEntry(static_cast<size_t>(it - messages_.begin()));
    if (messages_ != before) {
        emit messagesChanged();
    }
}

void NotificationsViewModel::markRead(const std::string& messageId) {
    const auto it = std::find_if(messages_.begin(), messages_.end(),
                                 [&](const auto& m) { return m.id == messageId; });
    if (it == messages_.end()) {
        return;
    }
    messageManager_->markRead(messageId);
    const auto before = messages_;
    refreshEntry(static_cast<size_t>(it - messages_.begin()));
    if (messages_ != before) {
        emit messagesChanged();
    }
    updateUnseenCount();
}

void NotificationsViewModel::markAllRead() {
    const auto before = messages_;
    const size_t count = messages_.size();
    for (size_t i = 0; i < count; ++i) {
        if (!messages_[i].read) {
            messageManager_->markRead(messages_[i].id);
            refreshEntry(i);
        }
    }
    if (messages_ != before) {
        emit messagesChanged();
    }
    updateUnseenCount();
}

void NotificationsViewModel::markAllSeen() {
    std::vector<std::string> unseen;
    for (const auto& message : messages_) {
        if (!message.seen) {
            unseen.push_back(message.id);
        }
    }
    if (unseen.empty()) {
        return;
    }
    for (const auto& id : unseen) {
        messageManager_->markSeen(id);
    }
    const auto before = messages_;
    for (size_t i = 0; i < messages_.size(); ++i) {
        refreshEntry(i);
    }
    if (messages_ != before) {
        emit messagesChanged();
    }
    updateUnseenCount();
}
