#pragma once

// The message list's two filters, in tab order.

#include <QString>

#include <array>

enum class NotificationFilter {
    all,
    pinned,
};

inline constexpr std::array<NotificationFilter, 2> allNotificationFilters{
    NotificationFilter::all, NotificationFilter::pinned};

// The tab label.
QString rawValue(NotificationFilter filter);
QString icon(NotificationFilter filter);
QString emptyStateSymbol(NotificationFilter filter);
QString emptyStateTitle(NotificationFilter filter);
QString emptyStateMessage(NotificationFilter filter);
